// pattario-cli init and copy with a PostgreSQL server: the same schema as a file's, and a tender
// moved between file and server either way, byte for byte, the tool run as a process.
#include <map>

#include "store/articlestore.h"
#include "tests/support/files.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class CopyTest : public DataTest {
 protected:
  // Passes the arguments as separate strings, so paths and server URIs need no quoting here.
  static CommandResult Cli(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {PATTARIO_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunArgv(argv);
  }
  std::string File(const std::string& name) const { return (Folder() / name).string(); }

  // Every row of a table of a SQLite file, each value with its storage class: "integer 5",
  // "text Art. 1", "null".
  static std::vector<std::vector<std::string>> FileRows(const std::string& path, const std::string& table,
                                                        const std::string& columns) {
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    // The rowid gives both files a fixed order, even for testo, which has no key column of its
    // own.
    SQLite::Statement query(db, "SELECT " + columns + " FROM " + table + " ORDER BY rowid");
    std::vector<std::vector<std::string>> rows;
    while (query.executeStep()) {
      std::vector<std::string> row;
      for (int i = 0; i < query.getColumnCount(); ++i) {
        const SQLite::Column column = query.getColumn(i);
        // SQLite types each value and not just its column, so a blob in a TEXT column is told
        // apart from text. The type is read before getBlob, because fetching a value in another
        // form can convert it and make its type unreliable.
        const std::string type = column.isNull() ? "null" : column.isInteger() ? "integer"
                                                         : column.isFloat()   ? "real"
                                                         : column.isBlob()    ? "blob"
                                                                              : "text";
        // The explicit byte count keeps NUL bytes, and an integer arrives as its decimal text.
        // Null takes the other branch, as it has no bytes to build a string from.
        row.push_back(type == "null" ? type
                                     : type + " " + std::string(static_cast<const char*>(column.getBlob()),
                                                                static_cast<std::size_t>(column.getBytes())));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // idx is among the compared columns, so a copy that renumbered the rows would fail.
  static constexpr const char* kArticleColumns = "idx, NumArti, DesArti, abile, TestoArti, usato, NumCap, DesCap, testomemo";
};

TEST_F(CopyTest, InitOnAServerMakesTheSameTablesWithTheSameColumnsAndTypes) {
  PgDatabase server;
  const CommandResult file = Cli({"init", File("datigenerali.sdb")});
  ASSERT_EQ(file.status, 0) << file.output;
  const CommandResult made = Cli({"init", server.Uri(), "--sample"});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_TRUE(Contains(made.output, "Creato il database \u00ab" + server.Uri() + "\u00bb con il capitolato d'esempio"));

  // Translates PostgreSQL's type names into those the file declares. The lookup uses at(), so a
  // type not listed here throws and fails the test.
  const std::map<std::string, std::string> serverTypes = {
      {"integer", "INTEGER"}, {"character varying(510)", "VARCHAR(510)"}, {"text", "TEXT"}, {"boolean", "BOOLEAN"}};
  for (const char* table : {"pattcga", "testo"}) {
    SCOPED_TRACE(table);
    std::vector<std::string> onFile, onServer;
    SQLite::Database db(File("datigenerali.sdb"), SQLite::OPEN_READONLY);
    // PostgreSQL folds unquoted names to lower case, so the file's names are lowered to match.
    SQLite::Statement info(db, "SELECT lower(name), type FROM pragma_table_info(?)");
    info.bind(1, table);
    while (info.executeStep()) onFile.push_back(info.getColumn(0).getString() + " " + info.getColumn(1).getString());
    for (const auto& row :
         server.Client().Query("SELECT column_name, format_type(atttypid, atttypmod) FROM information_schema.columns c "
                               "JOIN pg_attribute a ON a.attrelid = to_regclass(c.table_name) AND a.attname = c.column_name "
                               "WHERE table_name = $1 ORDER BY ordinal_position",
                               {table}))
      onServer.push_back(*row[0] + " " + serverTypes.at(*row[1]));
    // PostgreSQL has no implicit rowid, so testo has one column more there than in the file; it
    // comes first and is dropped before comparing.
    if (std::string(table) == "testo") onServer.erase(onServer.begin());  // the server's key: idx
    EXPECT_EQ(onServer, onFile);
  }
  SQLite::Database db(File("datigenerali.sdb"), SQLite::OPEN_READWRITE);
  db.exec("DROP TABLE pattcga; DROP TABLE testo");
  ASSERT_EQ(Cli({"init", File("esempio.sdb"), "--sample"}).status, 0);
  // The sample must hold as many articles on the server as in a file.
  EXPECT_EQ(server.Client().Value("SELECT count(*) FROM pattcga"),
            std::to_string(ArticleStore(File("esempio.sdb")).ZTable1.RecordCount()));

  // Once made, never touched again.
  server.Client().Exec("UPDATE pattcga SET DesArti = 'mio' WHERE NumArti = 1");
  // The refusal does not depend on --sample: a plain init must leave the edited title alone too.
  const CommandResult again = Cli({"init", server.Uri()});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(Contains(again.output, "ha gi\u00e0 la tabella \u00abpattcga\u00bb: init non lo modifica"));
  EXPECT_EQ(server.Client().Value("SELECT count(*) FROM pattcga WHERE DesArti = 'mio'"), "1");
}

// A tender with accents, braces, emoji, empty and null texts, repeated numbers, a long text and
// gaps in idx goes to a server and back: every value of every row the same, type and bytes.
TEST_F(CopyTest, ATenderGoesToAServerAndBackByteForByte) {
  const std::string source = File("partenza.sdb");
  CreateArticleDb(source);
  {
    // The connection lives in a block of its own, so it is closed before the tool opens the file.
    SQLite::Database db(source, SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db, "INSERT INTO pattcga (idx, NumArti, DesArti, TestoArti, usato, NumCap, DesCap, "
                                 "testomemo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    struct Row {
      int idx;
      // An empty optional is left unbound below, which stores NULL.
      std::optional<int> number;
      std::string title, text;
      std::optional<int> used;
      std::string memo;
    };
    const std::string rtf = "{\\rtf1\\ansi\\uc0{\\fonttbl{\\f0 FreeSans;}}\\f0\\fs22 citt\\u224 {\\b  grassetto}\\par }";
    // The idx values jump from 8 to 20 and number 2 occurs twice, so neither can be rebuilt by
    // counting rows. The last text is 1 MiB of x and one è.
    const std::vector<Row> rows = {
        {3, 1, "Oggetto dell'appalto \u00e0\u00e8\u00ec\u00f2\u00f9 \u20ac", rtf, 1, rtf},
        {7, 2, "Parentesi {graffe} e \\barre\\", "{\\rtf1 {{{}}}}", 0, ""},
        {8, 2, "Numero ripetuto \U0001F3D7\U0001F9F1", "emoji \U0001F600 e \u00a7", std::nullopt, "\U0001F600"},
        {20, std::nullopt, "", "", std::nullopt, ""},
        {21, 3, "Testo lungo", std::string(1 << 20, 'x') + "\u00e8", 1, std::string(70000, '{')},
    };
    for (const Row& row : rows) {
      insert.reset();
      // reset keeps the earlier bindings. Without this call row 8, which binds no value for usato,
      // would inherit the 0 of row 7, and row 20 the article number 2.
      insert.clearBindings();
      insert.bind(1, row.idx);
      if (row.number) insert.bind(2, *row.number);
      insert.bind(3, row.title);
      insert.bind(4, row.text);
      if (row.used) insert.bind(5, *row.used);
      insert.bind(6, 1);
      insert.bind(7, "Capitolo \u00abuno\u00bb");
      insert.bind(8, row.memo);
      insert.exec();
    }
    // Row 20 now has an empty TestoArti beside a NULL testomemo, so a copy that merged the two
    // would be caught. The extra table shows that document properties travel with the articles.
    db.exec("UPDATE pattcga SET testomemo = NULL, DesCap = NULL WHERE idx = 20;"
            "INSERT INTO testo VALUES ('una riga'), (NULL);"
            "CREATE TABLE proprieta_documento (chiave TEXT PRIMARY KEY, valore TEXT);"
            "INSERT INTO proprieta_documento VALUES ('titolo', 'Capitolato \u00e8 {speciale}')");
  }
  PgDatabase server;
  const CommandResult there = Cli({"copy", source, server.Uri()});
  ASSERT_EQ(there.status, 0) << there.output;
  // The whole output is compared, so a note about converted texts would fail here; every text in
  // this tender is UTF-8.
  EXPECT_EQ(there.output, "Copiati 5 articoli da \u00ab" + source + "\u00bb a \u00ab" + server.Uri() + "\u00bb\n");
  EXPECT_EQ(server.Client().Value("SELECT TestoArti FROM pattcga WHERE idx = 8"), "emoji \U0001F600 e \u00a7");
  // octet_length counts bytes: 1048576 for the x's and 2 for the è, 1048578 in all.
  EXPECT_EQ(server.Client().Value("SELECT octet_length(TestoArti) FROM pattcga WHERE idx = 21"), std::to_string((1 << 20) + 2));

  const std::string back = File("ritorno.sdb");
  const CommandResult home = Cli({"copy", server.Uri(), back});
  ASSERT_EQ(home.status, 0) << home.output;
  // FileRows carries storage classes, so a number that came back as text would differ even with
  // the same digits.
  EXPECT_EQ(FileRows(back, "pattcga", kArticleColumns), FileRows(source, "pattcga", kArticleColumns));
  EXPECT_EQ(FileRows(back, "testo", "testo"), FileRows(source, "testo", "testo"));
  EXPECT_EQ(FileRows(back, "proprieta_documento", "chiave, valore"), FileRows(source, "proprieta_documento", "chiave, valore"));

  // The program reads the three alike, in the same order; a new article on the server takes
  // the idx after the largest copied.
  std::vector<std::vector<std::string>> readings;
  // Reads through the store, as the program does, so this also compares the order given to
  // repeated and null article numbers.
  for (const std::string& database : {source, server.Uri(), back}) {
    ArticleStore store(database);
    std::vector<std::string> reading;
    for (store.ZTable1.First(); !store.ZTable1.Eof(); store.ZTable1.Next())
      for (Field& field : store.ZTable1.Fields()) reading.push_back(field.AsString());
    readings.push_back(std::move(reading));
  }
  EXPECT_EQ(readings[1], readings[0]);
  EXPECT_EQ(readings[2], readings[0]);
  ArticleStore onServer(server.Uri());
  onServer.ZTable1.Insert();
  onServer.ZTable1.Post();
  // The largest idx copied is 21, so the next is 22 although there are only five rows. The
  // server's numbering must therefore move past the copied values, or new articles could collide
  // with them.
  EXPECT_EQ(onServer.ZTable1.CurrentRowId(), 22);
}

// A server stores UTF-8 only: texts of another encoding are read through code page 1252 on the
// way and counted; they come back from the server as the UTF-8 they became.
TEST_F(CopyTest, TextsThatAreNotUtf8AreConvertedForAServerAndCounted) {
  const std::string source = File("latino.sdb");
  CreateArticleDb(source);
  {
    SQLite::Database db(source, SQLite::OPEN_READWRITE);
    // CAST stores the bytes as text without checking them, so DesArti holds a lone E0 that is not
    // valid UTF-8. testomemo gets a blob, whose bytes 80 and 61 become "€a" through code page
    // 1252.
    db.exec("INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo) VALUES "
            "(1, CAST(X'63697474E0' AS TEXT), 'gi\u00e0 UTF-8', X'8061'),"
            "(2, 'pulito', 'pulito', 'pulito')");
  }
  PgDatabase server;
  const CommandResult there = Cli({"copy", source, server.Uri()});
  ASSERT_EQ(there.status, 0) << there.output;
  EXPECT_TRUE(Contains(there.output, "Copiati 2 articoli"));
  // Both counted texts belong to article 1. Its TestoArti is already UTF-8 and is neither counted
  // nor converted, so the decision is made for each value and not for the row.
  EXPECT_TRUE(Contains(there.output, "; 2 testi non UTF-8 convertiti dalla codifica Windows-1252"));
  EXPECT_EQ(server.Client().Value("SELECT DesArti FROM pattcga WHERE NumArti = 1"), "citt\u00e0");
  EXPECT_EQ(server.Client().Value("SELECT testomemo FROM pattcga WHERE NumArti = 1"), "\u20aca");
  EXPECT_EQ(server.Client().Value("SELECT TestoArti FROM pattcga WHERE NumArti = 1"), "gi\u00e0 UTF-8");
  // Between files nothing is converted.
  const CommandResult file = Cli({"copy", source, File("copia.sdb")});
  ASSERT_EQ(file.status, 0) << file.output;
  // The stem matches the singular and the plural of the message.
  EXPECT_FALSE(Contains(file.output, "convertit"));
  // Storage classes are compared too, so the blob must still be a blob in the copy.
  EXPECT_EQ(FileRows(File("copia.sdb"), "pattcga", kArticleColumns), FileRows(source, "pattcga", kArticleColumns));
}

// A target is never mixed with another tender, and a failed copy leaves nothing behind.
TEST_F(CopyTest, ACopyNeverTouchesWhatIsThereAndLeavesNothingWhenItFails) {
  const std::string source = File("partenza.sdb");
  CreateArticleDb(source, {{1, "uno", "testo", "", 1, ""}});
  // The occupied target is not even a database, so the refusal cannot come from finding tables in
  // it.
  WriteFile(File("occupato.sdb"), "dati preziosi");
  const CommandResult onFile = Cli({"copy", source, File("occupato.sdb")});
  EXPECT_EQ(onFile.status, 1);
  EXPECT_TRUE(Contains(onFile.output, "esiste gi\u00e0: copy non lo modifica"));
  EXPECT_EQ(ReadFile(File("occupato.sdb")), "dati preziosi");

  PgDatabase server;
  ASSERT_EQ(Cli({"copy", source, server.Uri()}).status, 0);
  const CommandResult twice = Cli({"copy", source, server.Uri()});
  EXPECT_EQ(twice.status, 1);
  EXPECT_TRUE(Contains(twice.output, "ha gi\u00e0 la tabella \u00abpattcga\u00bb: copy non lo modifica"));
  // One article, not two: the second copy added nothing.
  EXPECT_EQ(server.Client().Value("SELECT count(*) FROM pattcga"), "1");

  // A NUL byte cannot go to a server: the copy fails naming the article, the server database
  // is as it was, with no table.
  SQLite::Database(source, SQLite::OPEN_READWRITE)
      .exec("INSERT INTO pattcga (NumArti, DesArti, TestoArti) VALUES (7, 'nullo', X'610062')");
  // PostgreSQL text cannot hold a zero byte, and the blob just inserted has one between a and b.
  // Article 1 in the same source is copyable, so this shows that one bad article undoes the whole
  // copy.
  PgDatabase empty;
  const CommandResult nul = Cli({"copy", source, empty.Uri()});
  EXPECT_EQ(nul.status, 1);
  EXPECT_TRUE(Contains(nul.output, "l'articolo n. 7"));
  EXPECT_TRUE(Contains(nul.output, "byte 0"));
  // to_regclass gives NULL for a table that does not exist, so "t" means that even the table
  // creation was undone.
  EXPECT_EQ(empty.Client().Value("SELECT to_regclass('pattcga') IS NULL"), "t");
  // Nor a file: what a failed copy made is removed.
  const CommandResult missing = Cli({"copy", PgServer::Shared().Uri("manca"), File("nuovo.sdb")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.output, "il database non esiste sul server"));
  EXPECT_FALSE(std::filesystem::exists(File("nuovo.sdb")));
}

// Every command of the tool works on a server's database named by --db.
TEST_F(CopyTest, TheToolsCommandsWorkOnAServer) {
  PgDatabase server;
  // The same sample goes to a server and to a file, and each command runs on both. The outputs
  // must be equal byte for byte, so the file's result serves as the expected value for the
  // server's.
  ASSERT_EQ(Cli({"init", server.Uri(), "--sample"}).status, 0);
  const CommandResult records = Cli({"--db", server.Uri(), "recordfile", File("record.dat")});
  ASSERT_EQ(records.status, 0) << records.output;
  ASSERT_EQ(Cli({"init", File("esempio.sdb"), "--sample"}).status, 0);
  ASSERT_EQ(Cli({"--db", File("esempio.sdb"), "recordfile", File("record-file.dat")}).status, 0);
  EXPECT_EQ(ReadFile(File("record.dat")), ReadFile(File("record-file.dat")));
  // assemble reads the articles in order and writes one document, so a difference in order or text
  // between the two stores would show in the comparison below.
  const CommandResult assembled = Cli({"--db", server.Uri(), "assemble", File("documento.rtf")});
  ASSERT_EQ(assembled.status, 0) << assembled.output;
  ASSERT_EQ(Cli({"--db", File("esempio.sdb"), "assemble", File("documento-file.rtf")}).status, 0);
  EXPECT_EQ(ReadFile(File("documento.rtf")), ReadFile(File("documento-file.rtf")));
}

}  // namespace
}  // namespace pattario::testing
