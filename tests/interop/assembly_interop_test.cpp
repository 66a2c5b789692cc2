// The assembled document as other word processors read it: `pattario-cli assemble` writes the
// file, LibreOffice and pandoc turn it into text, and every heading and every line of every
// article's text comes out letter for letter, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tests/support/articledb.h"
#include "tests/support/exportedtext.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace pattario;
using pattario::testing::RunCommand;

// Each paragraph of an article opens with a bold word.
std::string ExportedText(const std::vector<std::string>& lines) {
  return pattario::testing::ExportedText(lines, fsBold);
}

// One article as the test puts it in and expects it back: `title` goes into the heading, and each
// entry of `lines` must come out as a line of its own.
struct Article {
  int number;
  std::string title;
  std::vector<std::string> lines;  // the text's paragraphs
};

// Serves both as the rows put into the database and as the text expected from it, so the two
// cannot drift apart. The texts hold accented letters, typographic signs, and the braces and
// backslashes that are syntax in RTF. Number 10 follows 3, which sorting the numbers as text would
// get wrong. Some literals are split after a hex escape because the escape takes in every hex
// digit that follows: the "c" of "campioni" would become part of it.
const std::vector<Article>& Articles() {
  static const std::vector<Article> articles = {
      {1, "Oggetto dell'appalto",
       {"L'appalto riguarda la citt\xC3\xA0 di Forl\xC3\xAC e i comuni limitrofi.",
        "Perch\xC3\xA9 l'opera sia eseguita \xC3\xA8 richiesta la qualit\xC3\xA0 pi\xC3\xB9 alta, "
        "cos\xC3\xAC com'\xC3\xA8 detto; per\xC3\xB2 non oltre."}},
      {2, "Importo: \xE2\x82\xAC 486.250,00",
       {"Ammonta a \xE2\x82\xAC 461.900,00 \xE2\x80\x94 oneri esclusi.",
        "\xC3\x88 vietato l\xE2\x80\x99uso di \xE2\x80\x9C" "materiali non certificati\xE2\x80\x9D "
        "e di \xC2\xAB" "campioni\xC2\xBB non approvati."}},
      {3, "Simboli {graffe} e \\barre\\",
       {"Il percorso C:\\Lavori\\{2026} resta com'\xC3\xA8.", "Graffe { aperte e } chiuse: {}."}},
      {10, "Citt\xC3\xA0, \xC3\xB3, \xC3\xBA e \xC3\x89",
       {"Jos\xC3\xA9 Mar\xC3\xAD" "a, S\xC3\xA3o Paulo, na\xC3\xAFve, \xC3\x9F, \xC5\x93, \xE2\x80\xA6 fine."}},
  };
  return articles;
}

// Three blanks stand between number and title, as in "Art. 1   Oggetto dell'appalto". They are why
// the readers' handling of runs of blanks matters below.
std::string Heading(const Article& article) {
  return "Art. " + std::to_string(article.number) + "   " + article.title;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed, so a carriage return from a CRLF ending has to be taken
    // off here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // LibreOffice's text export writes each blank of a run of blanks as U+2006 and a blank.
    for (std::size_t at; (at = line.find("\xE2\x80\x86 ")) != std::string::npos;) line.erase(at, 3);
    lines.push_back(line);
  }
  // A UTF-8 byte order mark can stand only at the start of the text; left in place, it would keep
  // the first heading from matching.
  if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) lines.front().erase(0, 3);
  return lines;
}

// Drops a blank when the last character kept is a blank too, so "Art. 1   Oggetto" becomes "Art. 1
// Oggetto". A run at the start shrinks to one blank and does not vanish.
std::string CollapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// Every expected line appears as a whole line, in order.
void ExpectLinesInOrder(const std::vector<std::string>& got, const std::vector<std::string>& expected,
                        bool collapse) {
  // The search for a line starts behind the match before it, so order counts and a repeated line
  // needs a second match. Other lines in between, such as empty ones, are passed over. After a
  // miss the position stays, so one lost line does not make the following ones fail as well.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::string want = collapse ? CollapseBlanks(line) : line;
    std::size_t found = at;
    while (found < got.size() && (collapse ? CollapseBlanks(got[found]) : got[found]) != want) ++found;
    EXPECT_LT(found, got.size()) << "missing or out of order: " << want;
    if (found < got.size()) at = found + 1;
  }
}

bool Installed(const std::string& program) {
  return RunCommand("command -v " + program + " >/dev/null").status == 0;
}

// Builds the document once for each test through the command-line program: init creates the
// database, the articles are inserted directly, and assemble writes the RTF file. The expected
// lines are laid out in the same order, each heading followed by its paragraphs.
class AssemblyInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string db = (m_dir / "datigenerali.sdb").string();
    auto init = RunCommand(std::string(PATTARIO_CLI) + " init '" + db + "'");
    ASSERT_EQ(init.status, 0) << init.output;
    {
      // Opened without the flag to create, so this throws if init left no file. The block closes
      // the database again before the assemble command opens it.
      SQLite::Database file(db, SQLite::OPEN_READWRITE);
      std::vector<pattario::testing::ArticleRow> rows;
      for (const Article& article : Articles())
        rows.push_back({article.number, article.title, "", ExportedText(article.lines), {}, ""});
      pattario::testing::InsertArticles(file, rows);
    }
    m_rtf = m_dir / "documento.rtf";
    auto assemble = RunCommand(std::string(PATTARIO_CLI) + " --db '" + db + "' assemble '" +
                               m_rtf.string() + "'");
    ASSERT_EQ(assemble.status, 0) << assemble.output;
    for (const Article& article : Articles()) {
      m_expected.push_back(Heading(article));
      m_expected.insert(m_expected.end(), article.lines.begin(), article.lines.end());
    }
  }
  static std::string Read(const fs::path& path) { return pattario::testing::ReadFile(path); }

  // Declared before m_dir, which is initialized from it; members are initialized in the order of
  // their declaration.
  pattario::testing::TempDir m_temp{"interop"};
  const fs::path m_dir = m_temp.Path();
  fs::path m_rtf;
  std::vector<std::string> m_expected;
};

TEST_F(AssemblyInteropTest, FileIsAsciiRtf) {
  // LibreOffice reads raw bytes beyond ASCII as code page 1252: the file must hold none.
  const std::string rtf = Read(m_rtf);
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // Read as unsigned char, since a plain char may be signed and bytes from 0x80 up would then be
  // negative and pass the test.
  for (unsigned char c : rtf) ASSERT_LT(c, 0x80);
}

TEST_F(AssemblyInteropTest, LibreOfficeReadsEveryHeadingAndLine) {
  if (!Installed("soffice")) GTEST_SKIP() << "soffice is not installed";
  // A profile of its own keeps the conversion apart from the user's settings and from a
  // LibreOffice that is already running.
  const fs::path profile = m_dir / "lo-profile";
  auto result = RunCommand("timeout 300 soffice --headless -env:UserInstallation=file://" +
                           profile.string() +
                           " --convert-to 'txt:Text (encoded):UTF8' --outdir '" + m_dir.string() +
                           "' '" + m_rtf.string() + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  // LibreOffice names its output after the input file, so documento.rtf becomes documento.txt in
  // the output directory.
  const std::vector<std::string> lines = SplitLines(Read(m_dir / "documento.txt"));
  ExpectLinesInOrder(lines, m_expected, /*collapse=*/false);
}

TEST_F(AssemblyInteropTest, PandocReadsEveryHeadingAndLine) {
  if (!Installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  // Without --wrap=none pandoc would break long paragraphs over several lines, and none of them
  // would match a whole expected line.
  auto result = RunCommand("timeout 300 pandoc -f rtf -t plain --wrap=none '" + m_rtf.string() +
                           "' -o '" + (m_dir / "pandoc.txt").string() + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  // Plain output joins runs of blanks; the letters must all be there.
  const std::vector<std::string> lines = SplitLines(Read(m_dir / "pandoc.txt"));
  ExpectLinesInOrder(lines, m_expected, /*collapse=*/true);
}

}  // namespace
