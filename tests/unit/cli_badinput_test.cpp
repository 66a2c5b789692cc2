// Bad rows and bad files through the batch tool: every refusal names the article or the file
// and its cause, exits 1, and leaves the database and any existing output as they were.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using pattario::testing::ReadFile;
using pattario::testing::RunCommand;

class CliBadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand("cd '" + m_dir.string() + "' && " + PATTARIO_CLI + " init db.sdb").status, 0);
    std::ofstream(m_dir / "old.out") << "vecchio";
  }
  pattario::testing::CommandResult Run(const std::string& arguments) const {
    return RunCommand("cd '" + m_dir.string() + "' && " + PATTARIO_CLI + " --db db.sdb " + arguments);
  }
  // Three articles; the middle one (the second in NumArti order) gets `numArti`, `desArti`
  // and `testomemo` as SQL expressions.
  void Articles(const std::string& numArti, const std::string& desArti = "'Oggetto'",
                const std::string& testomemo = "'{\\rtf1 testo}'") const {
    SQLite::Database db((m_dir / "db.sdb").string(), SQLite::OPEN_READWRITE);
    db.exec("DELETE FROM pattcga;"
            "INSERT INTO pattcga (NumArti, DesArti, testomemo) VALUES (1, 'Primo', '{\\rtf1 uno}');"
            "INSERT INTO pattcga (NumArti, DesArti, testomemo) VALUES (" + numArti + ", " +
            desArti + ", " + testomemo + ");"
            "INSERT INTO pattcga (NumArti, DesArti, testomemo) VALUES (1000, 'Ultimo', '{\\rtf1 tre}');");
  }
  pattario::testing::TempDir m_folder{"cli-bad"};
  const fs::path m_dir = m_folder.Path();
};

// A value that cannot be read stops the command and names its article by number and row.
TEST_F(CliBadInputTest, ABadRowNamesItsArticleAndNothingIsWritten) {
  struct Case {
    std::string numArti;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"3.5", {"Articolo alla riga 2", "il valore \u00ab3.5\u00bb del campo \u00abNumArti\u00bb non \u00e8 un numero intero"}},
      {"'dieci'", {"Articolo alla riga 3", "il valore \u00abdieci\u00bb del campo \u00abNumArti\u00bb non \u00e8 un numero intero"}},
      {"X'00FF0102'", {"Articolo alla riga 3", "il campo \u00abNumArti\u00bb contiene un dato binario di 4 byte"}},
      {"5000000000", {"Articolo n. 5000000000 (riga 3)", "numero intero a 32 bit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numArti);
    Articles(c.numArti);
    const std::string database = ReadFile(m_dir / "db.sdb");
    for (const std::string& command :
         {std::string("assemble old.out"), std::string("report --layout StCap --pdf old.out"),
          std::string("report --layout Repo --rtf old.out"), std::string("report --layout Repo2 --pdf old.out")}) {
      SCOPED_TRACE(command);
      const auto result = Run(command);
      EXPECT_EQ(result.status, 1) << result.output;
      for (const std::string& words : c.said) EXPECT_NE(result.output.find(words), std::string::npos) << result.output;
      EXPECT_TRUE(ReadFile(m_dir / "old.out") == "vecchio");
      EXPECT_TRUE(ReadFile(m_dir / "db.sdb") == database);
    }
  }
}

// Stored bytes that are not UTF-8 print as code page 1252, in every field a report shows.
TEST_F(CliBadInputTest, BytesThatAreNotUtf8PrintAsCodePage1252) {
  // "Città" and "perché" in code page 1252; the raw text is shown by the StCap memo.
  Articles("2", "X'43697474E0'", "X'7065726368E9'");
  const std::string database = ReadFile(m_dir / "db.sdb");
  for (const std::string layout : {"StCap", "Repo", "Repo2"}) {
    SCOPED_TRACE(layout);
    const auto result = Run("report --layout " + layout + " --pdf out.pdf");
    ASSERT_EQ(result.status, 0) << result.output;
    const auto text = RunCommand("pdftotext '" + (m_dir / "out.pdf").string() + "' -");
    EXPECT_NE(text.output.find("Citt\u00e0"), std::string::npos) << text.output;
    if (layout == "StCap") {
      EXPECT_NE(text.output.find("perch\u00e9"), std::string::npos) << text.output;
    }
  }
  const auto assembled = Run("assemble out.rtf");
  EXPECT_EQ(assembled.status, 0) << assembled.output;
  EXPECT_NE(Run("rtf-text out.rtf").output.find("Citt\u00e0"), std::string::npos);
  EXPECT_TRUE(ReadFile(m_dir / "db.sdb") == database);
}

// A user column named rowid does not hide the row id: texts read and changes land in their row.
TEST_F(CliBadInputTest, AColumnNamedRowidDoesNotHideTheRows) {
  {
    SQLite::Database db((m_dir / "db.sdb").string(), SQLite::OPEN_READWRITE);
    db.exec("ALTER TABLE pattcga ADD COLUMN rowid TEXT;"
            "INSERT INTO pattcga (NumArti, DesArti, testomemo, rowid) VALUES (1, 'Uno', '{\\rtf1 primo testo}', '7');"
            "INSERT INTO pattcga (NumArti, DesArti, testomemo, rowid) VALUES (2, 'Due', '{\\rtf1 secondo testo}', 'x');");
  }
  ASSERT_EQ(Run("assemble out.rtf").status, 0);
  const std::string text = Run("rtf-text out.rtf").output;
  EXPECT_NE(text.find("primo testo"), std::string::npos) << text;
  EXPECT_NE(text.find("secondo testo"), std::string::npos) << text;

  // All three spellings shadowed: refused with a message, nothing written.
  {
    SQLite::Database db((m_dir / "db.sdb").string(), SQLite::OPEN_READWRITE);
    db.exec("ALTER TABLE pattcga ADD COLUMN _rowid_ TEXT; ALTER TABLE pattcga ADD COLUMN oid TEXT;");
  }
  const auto refused = Run("assemble old.out");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("rowid, _rowid_ e oid"), std::string::npos) << refused.output;
  EXPECT_TRUE(ReadFile(m_dir / "old.out") == "vecchio");
}

// Inputs that are no RTF file to read: the cause, not a crash or an exhausted memory.
TEST_F(CliBadInputTest, RtfToolsNameWhatIsWrongWithTheirInput) {
  fs::create_directory(m_dir / "cartella");
  {
    std::ofstream huge(m_dir / "enorme.rtf");
  }
  fs::resize_file(m_dir / "enorme.rtf", std::uintmax_t{101} << 20);  // sparse: nothing is written
  struct Case {
    std::string input;
    std::string cause;
  };
  for (const Case& c : std::vector<Case>{{"cartella", "\u00e8 una cartella"},
                                         {"/dev/zero", "non \u00e8 un file"},
                                         {"enorme.rtf", "pi\u00f9 grande di 100 MB"},
                                         {"manca.rtf", "il file non esiste"}}) {
    SCOPED_TRACE(c.input);
    for (const std::string& command : {"rtf-text " + c.input, "rtf-normalize " + c.input + " old.out"}) {
      const auto result = Run(command);
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_NE(result.output.find(c.cause), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find("bad_alloc"), std::string::npos);
      EXPECT_TRUE(ReadFile(m_dir / "old.out") == "vecchio");
    }
  }
}

// Texts whose model would pass the tools' limit are refused as they are read, with their size
// and the limit; a reading that runs out of memory says so with the file it was reading; a
// flood of empty paragraphs, cheap in the model, is read.
TEST_F(CliBadInputTest, RtfToolsRefuseATextTooLargeToHold) {
  auto write = [&](const std::string& name, const std::string& body, int times) {
    std::ofstream file(m_dir / name, std::ios::binary);
    file << "{\\rtf1 ";
    for (int i = 0; i < times; ++i) file << body;
    file << "}";
  };
  write("formati.rtf", "\\b a\\b0 b", 3'800'000);       // 7,600,000 runs in one paragraph: 859 MB
  write("molti.rtf", "{\\b a}{\\b0 b}\\par", 900'000);  // within the limits, not within 150 MB
  struct Case {
    std::string command;
    std::string said;
    std::string memoryCap;  // ulimit -v, in KB
  };
  for (const Case& c : std::vector<Case>{
           {"rtf-normalize formati.rtf old.out",
            "\u00abformati.rtf\u00bb: il testo \u00e8 troppo grande (1 paragrafi, 7.600.000 cambi di formato e "
            "7.600.000 caratteri, circa 859 MB; il limite \u00e8 850 MB)", "unlimited"},
           {"rtf-text molti.rtf", "\u00abmolti.rtf\u00bb: memoria insufficiente per completare il comando", "150000"}}) {
    SCOPED_TRACE(c.command);
    const auto result = RunCommand("cd '" + m_dir.string() + "' && ulimit -v " + c.memoryCap + " && " + PATTARIO_CLI + " " +
                                   c.command);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("pattario-cli: errore: " + c.said), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("bad_alloc"), std::string::npos);
    EXPECT_TRUE(ReadFile(m_dir / "old.out") == "vecchio");
  }

  write("paragrafi.rtf", "\\par", 4'000'000);  // 4,000,001 paragraphs, the last one empty
  const auto lines = RunCommand("cd '" + m_dir.string() + "' && ulimit -v 400000 && " + PATTARIO_CLI +
                                " rtf-text paragrafi.rtf > righe.txt && wc -l < righe.txt");
  EXPECT_EQ(lines.status, 0) << lines.output;
  EXPECT_NE(lines.output.find("4000000"), std::string::npos) << lines.output;
}

}  // namespace
