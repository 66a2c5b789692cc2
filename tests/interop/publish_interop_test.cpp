// The published exchange form as LibreOffice reads it: converted to ODT, the chapter and
// article titles are real headings (text:h at outline levels 1 and 2), the page is A4 and the
// language Italian.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tenderfixture.h"

namespace {

using namespace pattario::testing;

// Publishes a tender through the command-line program, has LibreOffice convert the RTF to ODT, and
// searches the XML inside with regular expressions. The expected headings are derived from the
// same articles that fill the database and are compared as one list, so a missing, extra or
// misplaced heading fails. Page size and language are then read from the styles. Paths go into the
// shell commands in single quotes, so a path must not contain one itself.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The headings of an ODT's content, each with its outline level, tags inside them removed.
std::vector<std::pair<int, std::string>> Headings(const std::string& content) {
  std::vector<std::pair<int, std::string>> headings;
  // The lazy group ends at the first closing tag; a greedy one would run on and join several
  // headings into one.
  const std::regex heading(R"re(<text:h[^>]*text:outline-level="(\d+)"[^>]*>(.*?)</text:h>)re");
  const std::regex tag("<[^>]*>");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), heading);
       it != std::sregex_iterator(); ++it) {
    std::string text = std::regex_replace((*it)[2].str(), tag, "");
    // The ampersand comes last, so that "&amp;quot;" ends as the literal "&quot;" and is not
    // decoded a second time into a quotation mark.
    for (auto [entity, character] : {std::pair{"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}})
      for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at))
        text.replace(at, std::string(entity).size(), character);
    headings.emplace_back(std::stoi((*it)[1]), text);
  }
  return headings;
}

TEST(PublishInterop, LibreOfficeSeesHeadingsAnA4PageAndItalian) {
  if (RunCommand("command -v soffice >/dev/null").status != 0)
    GTEST_SKIP() << "soffice is not installed";
  TempArticleDb db(TenderRows());
  const std::string dir = db.Dir().string();
  const std::string rtf = dir + "/capitolato.rtf";
  const CommandResult published = RunCommand(std::string(PATTARIO_CLI) + " --db " +
                                             Quote(db.Path()) + " publish " + Quote(rtf) +
                                             " --title 'Capitolato speciale'");
  ASSERT_EQ(published.status, 0) << published.output;
  const CommandResult converted =
      RunCommand("timeout 300 soffice --headless -env:UserInstallation=file://" + dir +
                 "/lo-profile --convert-to odt --outdir " + Quote(dir) + " " + Quote(rtf));
  ASSERT_EQ(converted.status, 0) << converted.output;
  const std::string odt = dir + "/capitolato.odt";
  const std::string content = RunCommand("unzip -p " + Quote(odt) + " content.xml").output;
  const std::string styles = RunCommand("unzip -p " + Quote(odt) + " styles.xml").output;

  std::vector<std::pair<int, std::string>> expected;
  // Chapter 0 stands for "none yet". A chapter heading is expected only where the number changes
  // from one article to the next, so the articles must come grouped by chapter.
  int chapter = 0;
  for (const TenderArticle& article : TenderArticles()) {
    if (article.Chapter != chapter) {
      chapter = article.Chapter;
      expected.emplace_back(1, "Capo " + std::to_string(chapter) + " \xE2\x80\x93 " +
                                   article.ChapterTitle);
    }
    expected.emplace_back(2, "Art. " + std::to_string(article.Number) + " \xE2\x80\x93 " +
                                 article.Title);
  }
  EXPECT_EQ(Headings(content), expected);

  // A4 in whatever unit LibreOffice writes.
  std::smatch page;
  ASSERT_TRUE(std::regex_search(
      styles, page,
      std::regex(R"re(fo:page-width="([0-9.]+)(cm|in)" fo:page-height="([0-9.]+)(cm|in)")re")));
  // The lengths are compared in the unit found: a width of 21 cm is 21 / 2.54, about 8.27 in.
  const double perCentimetre = page[2] == "in" ? 1 / 2.54 : 1;
  EXPECT_NEAR(std::stod(page[1]), 21.0 * perCentimetre, 0.01);
  EXPECT_NEAR(std::stod(page[3]), 29.7 * perCentimetre, 0.01);
  // Italian: the Normal style ("Standard"), which the text keeps.
  std::smatch standard;
  // The pattern uses [\\s\\S] because a dot does not match line breaks, and it stops at the first
  // closing tag so that it takes in this style alone.
  ASSERT_TRUE(std::regex_search(styles, standard,
                                std::regex(R"re(<style:style style:name="Standard"[\s\S]*?</style:style>)re")));
  EXPECT_TRUE(std::regex_search(standard.str(), std::regex(R"(fo:language="it" fo:country="IT")")))
      << standard.str();
  // The lookahead matches a language that does not begin with "it", so one such attribute in the
  // content is enough to fail.
  EXPECT_FALSE(std::regex_search(content, std::regex(R"(fo:language="(?!it"))")))
      << "no text in another language";
}

}  // namespace
