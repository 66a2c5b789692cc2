// Recovery files: where they go, what they hold (read back through the one RTF reader), that
// none replaces another, and a folder that cannot be made fails with the folder named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file/fileerror.h"
#include "platform/rtf/rtf.h"
#include "store/recovery.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {
namespace {

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { environment.Set("XDG_DATA_HOME", home.Path().string()); }
  static std::string PlainOf(const std::string& path) {
    std::string plain;
    for (const std::string& line : PlainLines(ReadRtf(ReadFile(path)))) plain += line + "\n";
    return plain;
  }

  TempDir home{"recovery"};
  ScopedEnvironment environment;
};

TEST_F(RecoveryTest, AVersionIsKeptWithItsHeadingTitlesAndFormattedText) {
  const ArticleVersion mine{"25", "Scavi", "3", "Opere", "{\\rtf1\\ansi {\\b citt\\u224  grassetto}\\par seconda}",
                            "testo per Fortes"};
  const std::string path = WriteRecoveryFile(mine, "mie-modifiche", "Le mie modifiche");
  EXPECT_EQ(std::filesystem::path(path).parent_path(), home.Path() / "pattario" / "recupero");
  EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("articolo-25-", 0), 0u) << path;
  EXPECT_EQ(PlainOf(path),
            "Le mie modifiche\n\nArt. 25  Scavi\nCapitolo 3  Opere\n\ncitt\u00e0 grassetto\nseconda\n\n"
            "TestoArti (testo per le stampe):\ntesto per Fortes\n");
  const RichText read = ReadRtf(ReadFile(path));
  bool boldKept = false;
  for (const Paragraph& paragraph : read.Paragraphs)
    for (const TextRun& run : paragraph.Runs)
      if (run.Text.find("grassetto") != std::string::npos) boldKept = (run.Font.Style & fsBold) != 0;
  EXPECT_TRUE(boldKept);

  // The same moment again: a new name, the first file untouched.
  const std::string again = WriteRecoveryFile(mine, "mie-modifiche", "Di nuovo");
  EXPECT_NE(again, path);
  EXPECT_EQ(PlainOf(path).rfind("Le mie modifiche", 0), 0u);
}

TEST_F(RecoveryTest, PlainTextLeavesOutATestoArtiEqualToTheTextAndNamesAMissingNumber) {
  const ArticleVersion version{"", "Senza numero", "", "", "riga uno\nriga due", "riga uno\nriga due"};
  EXPECT_EQ(PlainArticleText(version), "Art. \u2014  Senza numero\n\nriga uno\nriga due\n");
  const std::string path = WriteRecoveryFile(version, "altro-programma", "Versione dell'altro");
  EXPECT_NE(path.find("articolo-senza-numero-"), std::string::npos) << path;
}

TEST_F(RecoveryTest, AFolderThatCannotBeMadeFailsNamingIt) {
  WriteFile(home.Path() / "pattario", "un file, non una cartella");
  try {
    WriteRecoveryFile({"1", "t", "", "", "x", ""}, "mie-modifiche", "h");
    FAIL() << "a recovery file was written under a file";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("recupero"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace pattario::testing
