// pattario-cli init and recordfile: the batch companion's database commands.
#include <fstream>
#include <set>

#include "store/articlestore.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class CliDataTest : public DataTest {
 protected:
  // The arguments go in one command string, so paths inside it must be quoted with Q.
  CommandResult Cli(const std::string& arguments) {
    return RunCommand(std::string(PATTARIO_CLI) + " " + arguments);
  }
  // Single quotes keep the path one shell word, provided that it holds no single quote itself.
  static std::string Q(const std::string& path) { return "'" + path + "'"; }
};

TEST_F(CliDataTest, InitCreatesBothTablesWithTheFieldTableTypes) {
  auto result = Cli("init " + Q(DbPath()));
  ASSERT_EQ(result.status, 0) << result.output;
  SQLite::Database db(DbPath(), SQLite::OPEN_READONLY);
  std::vector<std::string> columns;
  SQLite::Statement info(db, "SELECT name || ' ' || type FROM pragma_table_info('pattcga')");
  while (info.executeStep()) columns.push_back(info.getColumn(0).getString());
  EXPECT_EQ(columns,
            (std::vector<std::string>{"idx INTEGER", "NumArti INTEGER", "DesArti VARCHAR(510)",
                                      "abile VARCHAR(510)", "TestoArti TEXT", "usato BOOLEAN",
                                      "NumCap INTEGER", "DesCap VARCHAR(510)", "testomemo TEXT"}));
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM pattcga").getInt(), 0);
  EXPECT_EQ(db.execAndGet("SELECT count(*) FROM testo").getInt(), 0);
  EXPECT_EQ(db.execAndGet("PRAGMA encoding").getString(), "UTF-8");
  // Opening the file through the store shows that the program itself accepts it as an empty
  // tender, not just SQLite.
  ArticleStore store(DbPath());
  EXPECT_TRUE(store.ZTable1.IsEmpty());
}

TEST_F(CliDataTest, InitRefusesToTouchAnExistingFile) {
  // SQLite takes a zero-length file for a valid empty database, so the refusal must rest on the
  // file's existence and not on whether it opens.
  for (const std::string content : {"", "dati preziosi"}) {
    WriteFile(DbPath(), content);
    auto result = Cli("init " + Q(DbPath()) + " --sample");
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "esiste gi\u00e0"));
    EXPECT_EQ(ReadFile(DbPath()), content);
  }
}

TEST_F(CliDataTest, InitWithoutPathUsesTheDbOption) {
  auto result = Cli("--db " + Q(DbPath()) + " init");
  ASSERT_EQ(result.status, 0) << result.output;
  // The store can open this path only if init created the database where --db points.
  EXPECT_NO_THROW(ArticleStore{DbPath()});
}

// Missing folders are created and named, so that a mistyped folder does not pass unseen.
TEST_F(CliDataTest, InitCreatesMissingFoldersSaysWhichAndFailsCleanlyWhereItCannot) {
  const auto nested = Folder() / "a" / "b" / "datigenerali.sdb";
  const auto created = Cli("init " + Q(nested.string()));
  EXPECT_EQ(created.status, 0);
  // Folders are reported from the outermost inwards, one line for each one made, and the database
  // last.
  EXPECT_EQ(created.output, "Creata la cartella \u00ab" + (Folder() / "a").string() +
                                "\u00bb\nCreata la cartella \u00ab" + (Folder() / "a" / "b").string() +
                                "\u00bb\nCreato il database \u00ab" + nested.string() + "\u00bb\n");
  EXPECT_TRUE(std::filesystem::exists(nested));
  // Folder "a" exists by now, so only the database line may appear.
  const auto beside = Cli("init " + Q((Folder() / "a" / "altro.sdb").string()));
  EXPECT_EQ(beside.output, "Creato il database \u00ab" + (Folder() / "a" / "altro.sdb").string() +
                               "\u00bb\n");
  // No user can make folders in /proc, root included, so this fails whatever account runs the
  // tests.
  auto result = Cli("init /proc/pattario/datigenerali.sdb");
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(Contains(result.output, "errore"));
}

TEST_F(CliDataTest, SampleIsARealisticTenderDocumentInTheEditorsRtfForm) {
  auto result = Cli("init " + Q(DbPath()) + " --sample");
  ASSERT_EQ(result.status, 0) << result.output;
  ArticleStore store(DbPath());
  Table& articles = store.ZTable1;
  EXPECT_GE(articles.RecordCount(), 20);
  EXPECT_LE(articles.RecordCount(), 30);
  std::set<std::string> chapters;
  int previous = 0;
  std::string allText;
  for (articles.First(); !articles.Eof(); articles.Next()) {
    const std::string testoArti = articles.FieldByName("TestoArti").AsString();
    const std::string testomemo = articles.FieldByName("testomemo").AsString();
    const int number = articles.FieldByName("NumArti").AsInteger();
    // Starting from 0, a strict comparison demands positive numbers in rising order with no
    // repeats.
    EXPECT_GT(number, previous);
    previous = number;
    // Number and title together form the key, so one chapter number with two titles would count as
    // two and break the total of 4.
    chapters.insert(articles.FieldByName("NumCap").AsString() + " " +
                    articles.FieldByName("DesCap").AsString());
    EXPECT_FALSE(articles.FieldByName("DesArti").AsString().empty());
    EXPECT_EQ(testoArti, testomemo);
    // One complete document in the export form, nothing outside ASCII, no substitutes.
    EXPECT_TRUE(testomemo.starts_with("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0"));
    EXPECT_TRUE(testomemo.ends_with("}"));
    EXPECT_TRUE(Contains(testomemo, "{\\fonttbl"));
    EXPECT_TRUE(Contains(testomemo, "{\\colortbl"));
    EXPECT_TRUE(Contains(testomemo, "\\par "));
    EXPECT_TRUE(Contains(testomemo, "\\f0\\fs22"));
    // The loop variable must be unsigned: as a signed char, a byte from 0x80 up would be negative
    // and pass.
    for (unsigned char c : testomemo) EXPECT_LT(c, 0x80);
    allText += testomemo;
  }
  EXPECT_EQ(chapters.size(), 4u);
  for (const char* expected : {"\\u224 ", "\\u232 ", "\\u249 ", "\\u8364 ", "\\b ", "\\i ", "\\ul ",
                               "\\qc ", "\\qj ", "\\f1\\fs20  \\f0\\fs22 \\par "})
    EXPECT_TRUE(Contains(allText, expected)) << expected;
  EXPECT_EQ(allText.find("\\u224?"), std::string::npos);
  // Titles are plain UTF-8 text.
  articles.First();
  // First and two Next calls put the cursor on the third record, whose accented title is stored as
  // it reads, without RTF escapes.
  articles.Next();
  articles.Next();
  EXPECT_EQ(articles.FieldByName("DesArti").AsString(),
            "Modalit\u00e0 di stipulazione del contratto");
}

TEST_F(CliDataTest, RecordFileCommandWritesTheBlocksThroughTheStore) {
  CreateDb();
  // The articles are added as 2, 1, 3, so the order of the blocks shows that they follow the
  // article number and not the insertion.
  AddArticle(2, "due", "secondo");
  AddArticle(1, "uno", "primo");
  AddArticle(3, "tre", std::string(700, 'x'));
  const auto out = Folder() / "record.dat";
  auto result = Cli("--db " + Q(DbPath()) + " recordfile " + Q(out.string()));
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string file = ReadFile(out);
  // Three blocks of 600 bytes, starting at 0, 600 and 1200.
  ASSERT_EQ(file.size(), 1800u);
  // The explicit length keeps the NUL in the expected string; built from the literal alone it
  // would stop after "primo".
  EXPECT_EQ(file.substr(0, 6), std::string("primo\0", 6));
  EXPECT_EQ(file.substr(600, 8), std::string("secondo\0", 8));
  // A text of 700 bytes is cut to 600 and fills its block to the end, leaving no room for a NUL.
  EXPECT_EQ(file.substr(1200), std::string(600, 'x'));
}

TEST_F(CliDataTest, CommandsReportAMissingDatabaseAndCreateNothing) {
  auto result = Cli("--db " + Q(DbPath()) + " recordfile " + Q((Folder() / "r.dat").string()));
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(Contains(result.output, "non esiste"));
  // SQLite can create a file merely by opening it, so a failed command must be shown to leave none
  // behind.
  EXPECT_FALSE(std::filesystem::exists(DbPath()));
  auto help = Cli("--help");
  EXPECT_TRUE(Contains(help.output, "init [PATH|URI] [--sample]"));
  EXPECT_TRUE(Contains(help.output, "copy DA A"));
  EXPECT_TRUE(Contains(help.output, "recordfile OUT"));
}

}  // namespace
}  // namespace pattario::testing
