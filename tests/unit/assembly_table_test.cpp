// The assembly over the real article table of a database file, and `pattario-cli assemble`.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "preview/assembly.h"
#include "store/articlestore.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace pattario;
using pattario::testing::RunCommand;

// Assembles one RTF document from the records of an article table and compares it with a reference
// built by a slower route. The fixture creates the database with the command-line program and adds
// rows by plain SQL; an ArticleStore opened afterwards supplies the table. Stepwise builds the
// reference from a store of its own, and Headings picks out the article titles to check order and
// count. The last cases run the program itself and compare its file, exit status and messages.
struct Row {
  std::optional<std::string> numArti;  // as stored: a number, or text that spells none
  std::string desArti;
  std::optional<std::string> testomemo;
};

class AssemblyTableTest : public ::testing::Test {
 protected:
  void SetUp() override { m_db = (m_dir / "datigenerali.sdb").string(); }

  // The path is put in single quotes because the command goes through a shell. With the sample
  // option the database starts with articles; without it the rows come from Insert.
  void Create(bool sample) {
    auto result = RunCommand(std::string(PATTARIO_CLI) + " init '" + m_db + "'" +
                             (sample ? " --sample" : ""));
    ASSERT_EQ(result.status, 0) << result.output;
  }
  // A parameter that is not bound is stored as NULL by SQLite, which is how a missing number or
  // text gets in. A new statement for each row means that no value carries over from the row
  // before.
  void Insert(const std::vector<Row>& rows) {
    SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
    for (const Row& row : rows) {
      SQLite::Statement insert(db, "INSERT INTO pattcga (NumArti, DesArti, testomemo) VALUES (?, ?, ?)");
      if (row.numArti) insert.bind(1, *row.numArti);
      insert.bind(2, row.desArti);
      if (row.testomemo) insert.bind(3, *row.testomemo);
      insert.exec();
    }
  }
  // Opens a connection of its own, so it reports what has been written to the file and not what a
  // table holds in memory.
  std::string Stored(const std::string& column, const std::string& where) const {
    SQLite::Database db(m_db, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT " + column + " FROM pattcga WHERE " + where).getString();
  }
  static std::string Read(const fs::path& path) { return pattario::testing::ReadFile(path); }

  // Members are initialized in the order of their declaration: the temporary folder must come
  // before m_dir, which takes its path.
  pattario::testing::TempDir m_temp{"assembly"};
  const fs::path m_dir = m_temp.Path();
  std::string m_db;
};

// The stepwise road over the records as the table gives them, read on a table of its own.
RichText Stepwise(const std::string& db, const TFontParams& font) {
  ArticleStore store(db);
  Table& table = store.ZTable1;
  RichText document = ClearedDocument(font);
  table.First();
  for (int i = 0; i < table.RecordCount(); ++i) {
    // Each round writes out the document so far, appends one group after it and reads everything
    // back. The heading and the text go in separate rounds, so each one meets a complete document.
    // The cost grows with every article, which is acceptable for a reference.
    document = ReadRtf(WriteRtf(document) + HeadingGroup(table.FieldByName("NumArti").AsInteger(),
                                                         table.FieldByName("DesArti").AsString()),
                       font);
    document = ReadRtf(WriteRtf(document) + TextGroup(table.FieldByName("testomemo").AsString()), font);
    table.Next();
  }
  return document;
}

// A heading is a centred paragraph that begins with "Art. ". Its runs are joined first, since
// formatting may split the words over several of them.
std::vector<std::string> Headings(const RichText& document) {
  std::vector<std::string> headings;
  for (const Paragraph& paragraph : document.Paragraphs) {
    std::string text;
    for (const TextRun& run : paragraph.Runs) text += run.Text;
    if (paragraph.Alignment == paCenter && text.rfind("Art. ", 0) == 0) headings.push_back(text);
  }
  return headings;
}

TEST_F(AssemblyTableTest, SampleDocumentAsTheStepwiseRoadAndTableLeftOnTheLastRecord) {
  Create(true);
  ArticleStore store(m_db);
  Table& table = store.ZTable1;
  // Moves the cursor near the end, so the assembly has to go back to the first record itself to
  // include them all.
  table.Last();
  table.Prior();
  table.Prior();
  RichText document;
  AssembleDocument(table, document);
  // Comparing the written RTF covers formatting as well as words.
  EXPECT_EQ(WriteRtf(document), WriteRtf(Stepwise(m_db, RtfDefaultFont())));
  // The walk ends past the last record, so the cursor rests on it with Eof set, and no record is
  // left in edit state.
  EXPECT_EQ(table.RecNo(), table.RecordCount());
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(Headings(document).size(), static_cast<std::size_t>(table.RecordCount()));
}

TEST_F(AssemblyTableTest, RecordsInTableOrderWithTheirHeadings) {
  Create(false);
  // The rows go in out of order and must come out by number: the missing number reads as 0 and
  // "007" as 7. They also bring titles with braces and a backslash, a NULL text, an empty one, and
  // an RTF text whose outer group is never closed. That last one must not swallow the heading of
  // article 12 after it.
  Insert({{"3", "Terzo {con graffe} e \\barra", "{\\rtf1 testo tre}"},
          {"1", "Qualit\xC3\xA0 \xE2\x82\xAC \xE2\x80\x9C" "citato\xE2\x80\x9D", std::nullopt},
          {std::nullopt, "Senza numero", "{\\rtf1 zero}"},
          {"12", "Oneri", ""},
          {"007", "Zeri davanti", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b aperto"}});
  ArticleStore store(m_db);
  RichText document;
  AssembleDocument(store.ZTable1, document, RtfDefaultFont());
  EXPECT_EQ(Headings(document),
            (std::vector<std::string>{"Art. 0   Senza numero",
                                      "Art. 1   Qualit\xC3\xA0 \xE2\x82\xAC \xE2\x80\x9C" "citato\xE2\x80\x9D",
                                      "Art. 3   Terzo {con graffe} e \\barra", "Art. 7   Zeri davanti",
                                      "Art. 12   Oneri"}));
  EXPECT_EQ(WriteRtf(document), WriteRtf(Stepwise(m_db, RtfDefaultFont())));
  EXPECT_EQ(store.ZTable1.FieldByName("NumArti").AsInteger(), 12);

  // Written out as it is assembled, a piece at a time: the same bytes.
  std::string streamed;
  std::size_t pieces = 0;
  // The return value is the number of articles written, here 5.
  EXPECT_EQ(AssembleDocumentTo(store.ZTable1,
                               [&](std::string_view piece) {
                                 streamed += piece;
                                 ++pieces;
                               }),
            5);
  EXPECT_EQ(streamed, WriteRtf(document));
  // At least two calls show that the document was not handed over whole in a single piece.
  EXPECT_GE(pieces, 2u);
}

// Building moves through the whole table, so a record still being edited has to be settled before
// the first move.
TEST_F(AssemblyTableTest, PendingRecordResolvedFirst) {
  Create(false);
  Insert({{"1", "Uno", "{\\rtf1 uno}"}, {"2", "Due", "{\\rtf1 due}"}});
  ArticleStore store(m_db);
  Table& table = store.ZTable1;

  // A changed record is posted before the document is built.
  table.Last();
  table.Edit();
  table.FieldByName("DesArti").SetAsString("Due {cambiato}");
  RichText document;
  AssembleDocument(table, document);
  EXPECT_EQ(table.State(), dsBrowse);
  // Read through a separate connection, so the title must really have been posted to the file, not
  // just shown in the table.
  EXPECT_EQ(Stored("DesArti", "NumArti = 2"), "Due {cambiato}");
  EXPECT_EQ(Headings(document), (std::vector<std::string>{"Art. 1   Uno", "Art. 2   Due {cambiato}"}));

  // An unchanged record in edit state is dropped; nothing is written.
  table.First();
  table.Edit();
  AssembleDocument(table, document);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.RecNo(), 2);
  EXPECT_EQ(Headings(document).size(), 2u);
}

TEST_F(AssemblyTableTest, EmptyTableLeavesTheEditorEmpty) {
  Create(false);
  ArticleStore store(m_db);
  // Starts with text in the document, to prove that assembling an empty table clears it instead of
  // leaving the old content.
  RichText document = ReadRtf("{\\rtf1 contenuto di prima}");
  AssembleDocument(store.ZTable1, document);
  EXPECT_EQ(document, ClearedDocument());
  EXPECT_EQ(WriteRtf(document), WriteRtf(ReadRtf("")));
}

TEST_F(AssemblyTableTest, FailureOfTheTableKeepsWhatWasBuilt) {
  // A number that spells no integer cannot be read as one: the assembly ends there, with
  // the articles before it (text sorts after every number) in the document.
  Create(false);
  Insert({{"1", "Uno", "{\\rtf1 uno}"}, {"dodici", "Parola", "{\\rtf1 x}"}, {"2", "Due", ""}});
  ArticleStore store(m_db);
  RichText document;
  // The kind of exception is left open; what counts is that the failure reaches the caller and is
  // not swallowed.
  EXPECT_ANY_THROW(AssembleDocument(store.ZTable1, document));
  // The records are read as 1, 2, "dodici", although the word was inserted second. Both numbered
  // articles are therefore in the document when the third one fails, and the caller keeps them.
  EXPECT_EQ(Headings(document), (std::vector<std::string>{"Art. 1   Uno", "Art. 2   Due"}));
}

TEST_F(AssemblyTableTest, CommandWritesTheAssembledDocument) {
  Create(true);
  const fs::path out = m_dir / "documento.rtf";
  auto result = RunCommand(std::string(PATTARIO_CLI) + " --db '" + m_db + "' assemble '" +
                           out.string() + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  ArticleStore store(m_db);
  RichText document;
  AssembleDocument(store.ZTable1, document);
  // The program and the direct call must give the same bytes, so the command may add nothing of
  // its own to the document.
  EXPECT_EQ(Read(out), WriteRtf(document));

  // Replacing an existing file leaves no temporary file behind.
  result = RunCommand(std::string(PATTARIO_CLI) + " --db '" + m_db + "' assemble '" +
                      out.string() + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  // The database and the document are the only entries after two saves to the same name.
  EXPECT_EQ(pattario::testing::EntriesOf(m_dir),
            (std::vector<std::string>{"datigenerali.sdb", "documento.rtf"}));
}

// Status 2 stands for a wrong number of arguments and comes with the usage line; status 1 is for a
// command that was understood but failed.
TEST_F(AssemblyTableTest, CommandFailuresAreReported) {
  Create(true);
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const std::string db = " --db '" + m_db + "'";
  const std::vector<Case> cases = {
      {db + " assemble", 2, "assemble OUT"},
      {db + " assemble a.rtf b.rtf", 2, "assemble OUT"},
      {db + " assemble '" + (m_dir / "manca" / "x.rtf").string() + "'", 1,
       "Il file \u00ab" + (m_dir / "manca" / "x.rtf").string() +
           "\u00bb non pu\u00f2 essere scritto: la cartella non esiste."},
      {" --db '" + (m_dir / "nessuno.sdb").string() + "' assemble '" + (m_dir / "y.rtf").string() + "'",
       1, "nessuno.sdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto result = RunCommand(std::string(PATTARIO_CLI) + c.arguments);
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // A failed command creates nothing: no document when the database is missing, and no new empty
  // database under the mistyped name.
  EXPECT_FALSE(fs::exists(m_dir / "y.rtf"));
  EXPECT_FALSE(fs::exists(m_dir / "nessuno.sdb"));
}

}  // namespace
