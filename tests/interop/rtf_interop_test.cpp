// Files the RTF writer produces, read back by LibreOffice, AbiWord and pandoc: the text must
// come out letter for letter (accents, euro, curly quotes, braces, backslashes, paragraphs
// with their own alignment, so that "\pard" occurs between them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/rtf/rtf.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

using namespace pattario;
using pattario::testing::RunCommand;

// Lines of a converter's text output, without byte-order mark, carriage returns and the empty
// lines that some converters put between paragraphs.
std::vector<std::string> NonEmptyLines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

using pattario::testing::ReadFile;

bool Installed(const std::string& program) { return RunCommand("command -v " + program).status == 0; }

RichText DocumentOf(const std::vector<std::pair<std::string, TParaAlignment>>& paragraphs) {
  RichText document;
  TFontStyles style = 0;
  for (const auto& [text, alignment] : paragraphs) {
    Paragraph& paragraph = document.Paragraphs.emplace_back();
    paragraph.Alignment = alignment;
    style = style == fsBold ? fsItalic : style == fsItalic ? 0 : fsBold;  // \b, \i, \b0... between runs
    paragraph.Runs.push_back(TextRun{text, TFontParams{"FreeSans", 11, style == fsBold ? TColor{0x0000FF} : TColor{0}, style}});
    paragraph.BreakFont = TFontParams{"FreeSans", 11};
  }
  return document;
}

const std::vector<std::pair<std::string, TParaAlignment>> kLetters = {
    {"Capitolato speciale d\u2019appalto", paCenter},
    {"La citt\u00e0 \u00e8 gi\u00e0 pi\u00f9 bella, perch\u00e9 costa 5 \u20ac e \u201ccos\u00ec\u201d sia.", paJustify},
    {"Graffe {come queste} e barre \\ doppie \\\\ restano.", paRight},
    {"\u00c8 \u00d2 \u00f3 \u00f9 \u00ec \u2014 \u00ab\u00bb \u2018x\u2019 \u00b0 \u00a7 fine.", paLeft},
    {"Ultimo paragrafo.", paCenter},
};

// Many short paragraphs full of escapes, as a whole document of articles is: a reader that
// skipped a character after an escape, or forgot "\uc0" at a "\pard" or "\plain", shows here.
std::vector<std::pair<std::string, TParaAlignment>> ManyParagraphs() {
  std::vector<std::pair<std::string, TParaAlignment>> paragraphs;
  const TParaAlignment alignments[] = {paLeft, paJustify, paCenter, paRight};
  for (int i = 0; i < 120; ++i)
    paragraphs.emplace_back("Art. " + std::to_string(i) + " citt\u00e0 di Bari, perch\u00e9. Fine \u00e8 cos\u00ec: " +
                                "pi\u00f9 \u20ac " + std::to_string(i * 7) + " \u201cvirgolette\u201d {x} \\",
                            alignments[i % 4]);
  return paragraphs;
}

class RtfInteropTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_temp.emplace("rtf-interop");
    s_dir = s_temp->Path();
    pattario::testing::WriteFile(s_dir / "letters.rtf", WriteRtf(DocumentOf(kLetters)));
    pattario::testing::WriteFile(s_dir / "many.rtf", WriteRtf(DocumentOf(ManyParagraphs())));
    pattario::testing::WriteFile(s_dir / "astral.rtf",
                                 WriteRtf(DocumentOf({{"Faccina \U0001F600 e \U0001D11E chiave.", paLeft}})));
  }
  static void TearDownTestSuite() { s_temp.reset(); }

  static std::vector<std::string> Expected(const std::vector<std::pair<std::string, TParaAlignment>>& paragraphs) {
    std::vector<std::string> lines;
    for (const auto& paragraph : paragraphs) lines.push_back(paragraph.first);
    return lines;
  }

  static std::optional<pattario::testing::TempDir> s_temp;  // the written files, shared by the readers
  static std::filesystem::path s_dir;
};

std::optional<pattario::testing::TempDir> RtfInteropTest::s_temp;
std::filesystem::path RtfInteropTest::s_dir;

TEST_F(RtfInteropTest, LibreOfficeReadsEveryLetter) {
  if (!Installed("soffice")) GTEST_SKIP() << "soffice is not installed";
  const auto out = s_dir / "libreoffice";
  const std::string profile = "file://" + (s_dir / "lo-profile").string();
  const auto result = RunCommand("soffice --headless -env:UserInstallation=" + profile +
                                 " --convert-to 'txt:Text (encoded):UTF8' --outdir " + out.string() + " " +
                                 (s_dir / "letters.rtf").string() + " " + (s_dir / "many.rtf").string() + " " +
                                 (s_dir / "astral.rtf").string());
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(NonEmptyLines(ReadFile(out / "letters.txt")), Expected(kLetters));
  EXPECT_EQ(NonEmptyLines(ReadFile(out / "many.txt")), Expected(ManyParagraphs()));
  EXPECT_EQ(NonEmptyLines(ReadFile(out / "astral.txt")),
            std::vector<std::string>{"Faccina \U0001F600 e \U0001D11E chiave."});
}

TEST_F(RtfInteropTest, AbiWordReadsEveryLetter) {
  if (!Installed("abiword")) GTEST_SKIP() << "abiword is not installed";
  for (const char* name : {"letters", "many", "astral"}) {
    const auto out = s_dir / (std::string(name) + "-abiword.txt");
    const auto result = RunCommand("abiword --to=txt --to-name=" + out.string() + " " +
                                   (s_dir / (std::string(name) + ".rtf")).string());
    ASSERT_EQ(result.status, 0) << result.output;
    const auto lines = NonEmptyLines(ReadFile(out));
    if (std::string(name) == "letters") {
      EXPECT_EQ(lines, Expected(kLetters));
    }
    if (std::string(name) == "many") {
      EXPECT_EQ(lines, Expected(ManyParagraphs()));
    }
    if (std::string(name) == "astral") {
      EXPECT_EQ(lines, std::vector<std::string>{"Faccina \U0001F600 e \U0001D11E chiave."});
    }
  }
}

// pandoc 2.17 decodes each half of a surrogate pair on its own, so characters beyond the
// Basic Multilingual Plane are not checked with it.
TEST_F(RtfInteropTest, PandocReadsEveryLetter) {
  if (!Installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const auto letters = RunCommand("pandoc -f rtf -t plain --wrap=none " + (s_dir / "letters.rtf").string());
  ASSERT_EQ(letters.status, 0) << letters.output;
  EXPECT_EQ(NonEmptyLines(letters.output), Expected(kLetters));
  const auto many = RunCommand("pandoc -f rtf -t plain --wrap=none " + (s_dir / "many.rtf").string());
  ASSERT_EQ(many.status, 0) << many.output;
  EXPECT_EQ(NonEmptyLines(many.output), Expected(ManyParagraphs()));
}

}  // namespace
