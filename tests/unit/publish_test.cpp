// The published tender document read back: libqpdf for its structure (catalog, trailer,
// destinations, bookmarks, links, page labels), poppler for its text and fonts.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "platform/data/databaseerror.h"
#include "publish/publication.h"
#include "store/articlestore.h"
#include "tests/support/files.h"
#include "tests/support/tenderfixture.h"
#include "tests/unit/report_pdf.h"

namespace {

namespace fs = std::filesystem;
using namespace pattario;
using namespace pattario::testing;

// The literal is split after \xAB because a hex escape takes every hex digit that follows, and the
// "Ca" of the name would be read as part of it.
const std::string kTitle = "Capitolato speciale d'appalto \xE2\x80\x93 Scuola \xC2\xAB" "Carducci\xC2\xBB";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Turns line breaks and tabs into spaces, drops leading ones and keeps one of each run, so text
// wrapped by the layout can be compared with its source. A trailing blank survives: "\n a\t\tb\n"
// gives "a b ". Form feeds are left alone, so callers that may meet one must strip it.
std::string CollapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    const char shown = c == '\n' || c == '\t' ? ' ' : c;
    if (shown != ' ' || (!out.empty() && out.back() != ' ')) out += shown;
  }
  return out;
}

// The published file, open with libqpdf, with each page's index.
class PublishedPdf {
 public:
  // Pages are keyed by object number and generation, in page order from 0. Destinations and
  // bookmarks refer to page objects, and this map is what turns them into page positions.
  explicit PublishedPdf(const std::string& path) : m_path(path) {
    m_pdf.setAttemptRecovery(false);  // a wrong cross-reference fails instead of being mended
    m_pdf.processFile(path.c_str());
    int index = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(m_pdf).getAllPages())
      m_pageIndex[page.getObjectHandle().getObjGen()] = index++;
  }

  QPDF& Pdf() { return m_pdf; }
  int PageCount() const { return static_cast<int>(m_pageIndex.size()); }
  // A page object outside the page tree gives -1, which equals no expected index and so fails the
  // comparison in the caller.
  int IndexOf(QPDFObjectHandle page) const {
    auto found = m_pageIndex.find(page.getObjGen());
    return found == m_pageIndex.end() ? -1 : found->second;
  }

  // Every named destination and the page (0-based) it points to.
  std::map<std::string, int> Destinations() {
    std::map<std::string, int> destinations;
    QPDFObjectHandle tree = m_pdf.getRoot().getKey("/Names").getKey("/Dests");
    // A document without a name tree gives an empty map, so the tests fail on its size or on a
    // lookup.
    if (!tree.isDictionary()) return destinations;
    for (auto [name, destination] : QPDFNameTreeObjectHelper(tree, m_pdf)) {
      // PDF allows a named destination to be the array itself or a dictionary holding it under /D;
      // in both the first item of the array is the page.
      if (destination.isDictionary()) destination = destination.getKey("/D");
      destinations[name] = IndexOf(destination.getArrayItem(0));
    }
    return destinations;
  }

  // The label of a page as a viewer shows it.
  std::string Label(int index) {
    // qpdf returns the label with its start value already moved on to this page, so no range has
    // to be searched here. The text is the prefix /P, followed by a number for the decimal style
    // only; roman labels are therefore recognised only when they are written out in the prefix.
    QPDFObjectHandle label = QPDFPageLabelDocumentHelper(m_pdf).getLabelForPage(index);
    std::string text = label.getKey("/P").isString() ? label.getKey("/P").getUTF8Value() : "";
    QPDFObjectHandle style = label.getKey("/S");
    // A missing /St means 1, as the PDF format defines it.
    if (style.isName() && style.getName() == "/D")
      text += std::to_string(label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1);
    return text;
  }

  // The text of page `index` (0-based) inside a rectangle given in PDF points (origin below).
  std::string TextIn(int index, const QPDFObjectHandle::Rectangle& box) {
    // The height of an A4 page in points. pdftotext measures from the top and PDF from the bottom,
    // so the upper edge is flipped: ury 800 gives y 41. The conversions to int cut fractions off,
    // and the extra 1 in width and height makes up for that.
    const double height = 841.89;
    std::ostringstream command;
    command << "pdftotext -enc UTF-8 -f " << index + 1 << " -l " << index + 1 << " -x "
            << static_cast<int>(box.llx) << " -y " << static_cast<int>(height - box.ury) << " -W "
            << static_cast<int>(box.urx - box.llx + 1) << " -H "
            << static_cast<int>(box.ury - box.lly + 1) << " " << Quote(m_path) << " -";
    return RunCommand(command.str()).output;
  }

 private:
  std::string m_path;
  QPDF m_pdf;
  std::map<QPDFObjGen, int> m_pageIndex;
};

// Google Test builds a new fixture for each test, so every test has its own database and
// directory, and files written by one cannot be seen by another.
class PublishTest : public ::testing::Test {
 protected:
  PublishTest() : m_db(TenderRows()) {}

  // The store is opened for this one call and closed on return. An empty result means that the
  // progress callback stopped the publication.
  std::optional<PublishResult> Publish(const std::string& path, PublishOptions options = {}) {
    ArticleStore store(m_db.Path());
    return PublishPdf(store.ZConnection1, store.ZTable1, path, options);
  }

  // Properties with a title bring a title page before the contents; default options give a
  // document that starts with the contents.
  PublishOptions Titled() const {
    PublishOptions options;
    options.Properties = {kTitle, "Lavori di manutenzione straordinaria",
                          "Ufficio tecnico comunale", "CIG 1234567890, CUP J12B34000000001"};
    return options;
  }

  // The published file goes beside the database, in the same temporary directory that the test of
  // a stopped publication lists.
  std::string Out(const std::string& name) const { return (m_db.Dir() / name).string(); }

  TempArticleDb m_db;
};

TEST_F(PublishTest, CatalogAndTrailerCarryThePdfAParts) {
  const std::string out = Out("capitolato.pdf");
  ASSERT_TRUE(Publish(out, Titled()));
  PublishedPdf published(out);
  QPDFObjectHandle root = published.Pdf().getRoot();

  QPDFObjectHandle metadata = root.getKey("/Metadata");
  ASSERT_TRUE(metadata.isStream());
  // The empty case is kept apart so that no string is built from the buffer of an empty stream.
  const std::string xmp = metadata.getStreamData()->getSize()
                              ? std::string(reinterpret_cast<const char*>(
                                                metadata.getStreamData()->getBuffer()),
                                            metadata.getStreamData()->getSize())
                              : "";
  EXPECT_TRUE(Contains(xmp, "<pdfaid:part>2</pdfaid:part>")) << xmp;
  EXPECT_TRUE(Contains(xmp, "<pdfaid:conformance>B</pdfaid:conformance>"));
  EXPECT_FALSE(metadata.getDict().hasKey("/Filter")) << "the XMP packet must stay readable";

  QPDFObjectHandle intents = root.getKey("/OutputIntents");
  ASSERT_TRUE(intents.isArray());
  // These are assertions because the lines below index into the array and would otherwise work on
  // a missing item.
  ASSERT_EQ(intents.getArrayNItems(), 1);
  QPDFObjectHandle intent = intents.getArrayItem(0);
  EXPECT_EQ(intent.getKey("/S").getName(), "/GTS_PDFA1");
  QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
  ASSERT_TRUE(profile.isStream());
  // Three colour components, as an RGB profile has.
  EXPECT_EQ(profile.getDict().getKey("/N").getIntValue(), 3);
  // getStreamData gives the decoded bytes, so the size must equal that of the installed profile
  // whether or not the stream is compressed.
  EXPECT_EQ(profile.getStreamData()->getSize(), fs::file_size("/usr/share/color/icc/sRGB.icc"));

  EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "it-IT");
  EXPECT_TRUE(root.getKey("/StructTreeRoot").isDictionary());
  EXPECT_TRUE(root.getKey("/MarkInfo").getKey("/Marked").getBoolValue());
  QPDFObjectHandle id = published.Pdf().getTrailer().getKey("/ID");
  ASSERT_TRUE(id.isArray());
  EXPECT_EQ(id.getArrayNItems(), 2);
  // getStringValue returns raw bytes, so this is 16 bytes and not 16 hex digits.
  EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
  // Every object of the file and of its update is where the cross-references say.
  std::vector<QPDFObjectHandle> objects = published.Pdf().getAllObjects();
  EXPECT_GT(objects.size(), 10u);
  for (QPDFObjectHandle& object : objects) EXPECT_FALSE(object.isNull()) << object.unparse();
  // qpdf gathers warnings as it reads objects, so this check has to come after getAllObjects has
  // gone through them.
  EXPECT_FALSE(published.Pdf().anyWarnings());

  // The Info dictionary and the XMP packet say the same.
  QPDFObjectHandle info = published.Pdf().getTrailer().getKey("/Info");
  // Binding a reference to a member of the temporary keeps the whole options object alive until
  // the end of the test.
  const DocumentProperties& properties = Titled().Properties;
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), properties.Title);
  EXPECT_EQ(info.getKey("/Subject").getUTF8Value(), properties.Subject);
  EXPECT_EQ(info.getKey("/Author").getUTF8Value(), properties.Author);
  EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), properties.Keywords);
  // With the brackets around it the value must be the entire content of an element, not a part of
  // one. The search is literal, so the apostrophe in the title must stand unescaped in the packet.
  for (const std::string& value : {properties.Title, properties.Subject, properties.Author,
                                   properties.Keywords, info.getKey("/Producer").getUTF8Value()})
    EXPECT_TRUE(Contains(xmp, ">" + value + "<")) << value;
  // Two characters "D:", fourteen digits and "Z" make 17. The pieces cut below start after the
  // prefix: year at 2, month at 6, day at 8, then hour, minute and second at 10, 12 and 14.
  const std::string created = info.getKey("/CreationDate").getUTF8Value();  // D:YYYYMMDDHHMMSSZ
  ASSERT_EQ(created.size(), 17u);
  EXPECT_TRUE(Contains(xmp, "<xmp:CreateDate>" + created.substr(2, 4) + "-" + created.substr(6, 2) +
                                "-" + created.substr(8, 2) + "T" + created.substr(10, 2) + ":" +
                                created.substr(12, 2) + ":" + created.substr(14, 2) + "Z<"));

  // Every annotation prints; every font is embedded and maps to Unicode.
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(published.Pdf()).getAllPages())
    for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations())
      EXPECT_EQ(annotation.getFlags() & 4, 4);
  std::istringstream fonts(Fonts(out));
  int fontLines = 0;
  for (std::string line; std::getline(fonts, line);) {
    // Skips the two heading rows of the font table and blank lines, so only rows for real fonts
    // are counted and matched.
    if (line.empty() || line.rfind("name", 0) == 0 || line.rfind("---", 0) == 0) continue;
    ++fontLines;
    // The three "yes" columns are embedded, subset and mapped to Unicode; the two numbers that end
    // the row are the font's object number and generation.
    EXPECT_TRUE(std::regex_search(line, std::regex(" yes yes yes +[0-9]+ +[0-9]+$"))) << line;
  }
  // Without this an empty font listing would pass, since the loop would have checked nothing.
  EXPECT_GT(fontLines, 0);
}

// The contents page, the bookmarks and the links are three views of the same headings. The page
// numbers printed in the contents are checked against the text of the pages first, then serve as
// the reference for the other two.
TEST_F(PublishTest, ContentsLinesBookmarksAndLinksLandOnTheirHeadings) {
  const std::string out = Out("capitolato.pdf");
  const std::optional<PublishResult> result = Publish(out, Titled());
  ASSERT_TRUE(result);
  PublishedPdf published(out);
  ASSERT_EQ(published.PageCount(), result->Pages);
  // Body pages count from 1 after the front pages. With front 2, body page 3 is page 5 for the
  // text tools, which count from 1, and index 4 for PublishedPdf, which counts from 0.
  const int front = result->Pages - result->BodyPages;
  ASSERT_EQ(front, 2) << "a title page and one page of contents";
  EXPECT_GE(result->BodyPages, 3) << "the long article crosses pages";

  // The contents: one line per chapter and article, each with the page of its heading.
  std::vector<std::pair<std::string, int>> lines;
  // Takes a caption, at least three leader dots and a page number: "Capo 1 ..... 3" gives "Capo 1"
  // and 3. The lazy first group leaves the blanks before the dots out of the caption. Lines
  // without leaders and a number, such as a footer, do not match and are skipped.
  const std::regex entry(R"(^\s*(.*?)\s*\.{3,}\s*(\d+)\s*$)");
  for (const std::string& line : TrimmedLines(PdfPageText(out, 2, true))) {
    std::smatch match;
    if (std::regex_match(line, match, entry)) lines.emplace_back(match[1], std::stoi(match[2]));
  }
  std::vector<std::string> expected;
  int chapter = 0;
  for (const TenderArticle& article : TenderArticles()) {
    // Chapter headings are expected once per change of number, placed before their first article,
    // which is the order of the contents.
    if (article.Chapter != chapter) {
      chapter = article.Chapter;
      expected.push_back("Capo " + std::to_string(chapter) + " \xE2\x80\x93 " + article.ChapterTitle);
    }
    expected.push_back("Art. " + std::to_string(article.Number) + " \xE2\x80\x93 " + article.Title);
  }
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].first, expected[i]);
    EXPECT_TRUE(Contains(PdfPageText(out, front + lines[i].second), expected[i]))
        << expected[i] << " is not on body page " << lines[i].second;
  }
  // Guards against contents that name one and the same page for every heading.
  EXPECT_GT(lines.back().second, lines.front().second);

  // Bookmarks: chapters open, their articles beneath, each on its heading's page.
  const std::map<std::string, int> destinations = published.Destinations();
  EXPECT_EQ(destinations.size(), expected.size()) << "one destination per heading, also for "
                                                     "two articles with the same number";
  std::vector<std::pair<std::string, int>> bookmarks;
  QPDFOutlineDocumentHelper outlines(published.Pdf());  // its items refer to it
  for (QPDFOutlineObjectHelper& top : outlines.getTopLevelOutlines()) {
    // In a PDF outline a positive count means that the item is shown open; a closed one has a
    // negative count.
    EXPECT_GT(top.getCount(), 0) << top.getTitle() << " is open";
    // Each chapter is added before its own articles, so this flat list has the order of the
    // contents and can be compared by index. Only two levels are walked; a deeper bookmark would
    // not be seen.
    bookmarks.emplace_back(top.getTitle(), published.IndexOf(top.getDestPage()));
    for (QPDFOutlineObjectHelper& kid : top.getKids())
      bookmarks.emplace_back(kid.getTitle(), published.IndexOf(kid.getDestPage()));
  }
  ASSERT_EQ(bookmarks.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(bookmarks[i].first, expected[i]);
    // The printed number is a body page from 1 and the bookmark an index from 0: with front 2,
    // printed page 3 is index 4.
    EXPECT_EQ(bookmarks[i].second, front + lines[i].second - 1) << expected[i];
  }

  // Every line of the contents is a link to the page of the heading it names.
  std::size_t links = 0;
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(published.Pdf()).getAllPages();
  // The contents are at index 1 because the assertion above fixed the front at two pages: a title
  // page, then these.
  for (QPDFAnnotationObjectHelper& link : pages[1].getAnnotations("/Link")) {
    QPDFObjectHandle dest = link.getObjectHandle().getKey("/Dest");
    ASSERT_TRUE(dest.isString());
    // Has to come before at(), which throws on a name that is not in the map.
    ASSERT_TRUE(destinations.count(dest.getUTF8Value()));
    const int target = destinations.at(dest.getUTF8Value());
    // The text under the link: a caption with its leaders, or a page number.
    std::string named = CollapseBlanks(published.TextIn(1, link.getRect()));
    // Cuts leader dots, blanks and the form feed off the end. If nothing else is there,
    // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole string is erased. A caption
    // that itself ended in a full stop would lose it here and no longer match, so the fixture's
    // titles must not end in one.
    named.erase(named.find_last_not_of(". \f") + 1);
    // Text made only of digits is the page number's link; anything else is taken for a caption and
    // looked up among the lines of the contents.
    if (!named.empty() && named.find_first_not_of("0123456789") == std::string::npos) {
      EXPECT_EQ(target, front + std::stoi(named) - 1) << named;
    } else {
      const auto line = std::find_if(lines.begin(), lines.end(),
                                     [&](const auto& l) { return l.first == named; });
      ASSERT_NE(line, lines.end()) << named;
      EXPECT_EQ(target, front + line->second - 1) << named;
    }
    ++links;
  }
  EXPECT_EQ(links, 2 * expected.size()) << "the caption and the page number of each line";
}

// Works on the body alone, since the contents repeat every heading and would satisfy the search
// for it too early.
TEST_F(PublishTest, EveryArticleComesOutLetterForLetterUnderItsHeading) {
  const std::string out = Out("capitolato.pdf");
  const std::optional<PublishResult> result = Publish(out, Titled());
  ASSERT_TRUE(result);
  const int front = result->Pages - result->BodyPages;
  // The body's text without the running header and the footers.
  std::string body;
  for (int page = front + 1; page <= result->Pages; ++page) {
    const std::vector<std::string> pageLines = TrimmedLines(PdfPageText(out, page));
    ASSERT_FALSE(pageLines.empty());
    EXPECT_EQ(pageLines.front(), kTitle) << "page " << page;
    // The footer counts body pages only, both in its number and in its total.
    EXPECT_EQ(pageLines.back(), "Pagina " + std::to_string(page - front) + " di " +
                                    std::to_string(result->BodyPages));
    // Leaves out the first and last line, checked just above as header and footer. Otherwise they
    // would stand in the middle of a paragraph that crosses pages and break the match. Writing i +
    // 1 < size avoids size - 1, which would wrap for an unsigned zero.
    for (std::size_t i = 1; i + 1 < pageLines.size(); ++i) body += pageLines[i] + "\n";
  }
  // Line breaks made by the layout become blanks, so a line of an article is found even where it
  // was wrapped or carried over to the next page.
  const std::string flowing = CollapseBlanks(body);
  std::size_t at = 0;
  for (const TenderArticle& article : TenderArticles()) {
    const std::string heading =
        "Art. " + std::to_string(article.Number) + " \xE2\x80\x93 " + article.Title;
    // Each search begins at the previous hit, so no heading or line may be found before the one
    // ahead of it.
    at = flowing.find(heading, at);
    ASSERT_NE(at, std::string::npos) << heading;
    for (const std::string& line : article.Lines) {
      at = flowing.find(CollapseBlanks(line), at);
      ASSERT_NE(at, std::string::npos) << line;
    }
  }
}

// Without a title there is no title page, so the front shrinks from two pages to one; labels and
// footers must follow in both cases.
TEST_F(PublishTest, FrontPagesCarryRomanLabelsAndTheBodyCountsFromOne) {
  for (bool titled : {true, false}) {
    const std::string out = Out(titled ? "con-titolo.pdf" : "senza-titolo.pdf");
    const std::optional<PublishResult> result = Publish(out, titled ? Titled() : PublishOptions{});
    ASSERT_TRUE(result);
    PublishedPdf published(out);
    const int front = result->Pages - result->BodyPages;
    EXPECT_EQ(front, titled ? 2 : 1);
    for (int i = 0; i < result->Pages; ++i)
      EXPECT_EQ(published.Label(i), i < front ? RomanPageLabel(i + 1) : std::to_string(i - front + 1))
          << "page " << i;
    // Page `front`, counted from 1, is the last one before the body, and its footer must show the
    // same roman number as its label.
    EXPECT_EQ(TrimmedLines(PdfPageText(out, front, true)).back(), "Pagina " + RomanPageLabel(front));
    if (titled) {
      // rfind from position 0 can only match at the start, so the title must be the first text on
      // the page.
      EXPECT_EQ(CollapseBlanks(PdfPageText(out, 1)).rfind(kTitle, 0), 0u);
    }
  }
  // The samples cover the subtractive forms: 4 is iv, 14 is x and iv, and 1999 is m, cm, xc, ix.
  EXPECT_EQ(RomanPageLabel(4), "iv");
  EXPECT_EQ(RomanPageLabel(14), "xiv");
  EXPECT_EQ(RomanPageLabel(1999), "mcmxcix");
}

// A body too long to keep its layouts is laid out a second time: the same pages come out,
// footers counting the same pages.
TEST_F(PublishTest, ALongBodyLaidOutTwiceGivesTheSamePages) {
  const std::string once = Out("una-volta.pdf");
  const std::string twice = Out("due-volte.pdf");
  const std::optional<PublishResult> kept = Publish(once, Titled());
  PublishOptions small = Titled();
  // With a budget of zero no layout is kept from the first pass, which forces the second one even
  // for this short fixture.
  small.KeptLayoutBudget = 0;
  const std::optional<PublishResult> walkedAgain = Publish(twice, small);
  // Both results are dereferenced below, so neither may be empty.
  ASSERT_TRUE(kept && walkedAgain);
  EXPECT_EQ(kept->Pages, walkedAgain->Pages);
  EXPECT_EQ(kept->BodyPages, walkedAgain->BodyPages);
  // With a single body page the comparison would say nothing about where pages break.
  EXPECT_GT(kept->BodyPages, 1);
  for (int page = 1; page <= kept->Pages; ++page)
    EXPECT_EQ(PdfPageText(once, page, true), PdfPageText(twice, page, true)) << "page " << page;
}

TEST_F(PublishTest, StoppedPublicationLeavesNoFile) {
  const int count = static_cast<int>(TenderArticles().size());
  // Runs once with the default budget and once with zero, so that the stop is tried on both ways
  // of producing the body.
  for (std::size_t budget : {PublishOptions{}.KeptLayoutBudget, std::size_t{0}}) {
    SCOPED_TRACE(budget == 0 ? "laid out twice" : "laid out once");
    int heard = 0;
    int last = 0;
    PublishOptions options = Titled();
    options.KeptLayoutBudget = budget;
    // The total is two steps per article. With the fixture's seven articles it is 14: calls up to
    // step 7 return true, and the first one beyond, the eighth call, returns false and stops the
    // publication.
    options.OnProgress = [&](int done, int total) {
      ++heard;
      EXPECT_EQ(total, 2 * count);
      EXPECT_GE(done, last);
      last = done;
      return done <= count;  // stops once the body's pages are being written
    };
    EXPECT_FALSE(Publish(Out("fermato.pdf"), options));
    EXPECT_EQ(heard, count + 1) << "one step an article, then the one that stopped";
    // The directory may hold the database and nothing else, so a partly written or temporary file
    // left behind fails as well.
    EXPECT_EQ(EntriesOf(m_db.Dir()), std::vector<std::string>{"datigenerali.sdb"});
  }
}

// Whatever an article holds, it is published, shown as the outline shows it.
TEST(PublishFaults, EveryArticleIsPublishedWhateverItHolds) {
  // Each row has its own trouble: no number, no title, no text, bytes that are not UTF-8, and RTF
  // whose groups are never closed. The last two also lack a chapter.
  TempArticleDb db({
      {std::nullopt, "Senza numero", "", ExportedText({"Testo senza numero."}, fsBold), 1, "Capo"},
      {2, "", "", ExportedText({"Titolo mancante."}, fsBold), 1, "Capo"},
      {3, "Vuoto", "", "", 1, "Capo"},
      {4, "Codifica \xE8", "", "Testo non UTF-8: citt\xE0 \x80 fine.", std::nullopt, ""},
      {5, "Numero non leggibile", "", "{\\rtf1 Testo {\\b grassetto", std::nullopt, ""},
  });
  // Puts a word into the number column, which the typed fixture row cannot do. It runs before the
  // store opens the database.
  db.Exec("UPDATE pattcga SET NumArti = 'dieci' WHERE NumArti = 5");
  const std::string out = (db.Dir() / "guasti.pdf").string();
  ArticleStore store(db.Path());
  const std::optional<PublishResult> result =
      PublishPdf(store.ZConnection1, store.ZTable1, out, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Articles, 5);
  std::string text;
  for (int page = 1; page <= PdfPageCount(out); ++page) text += PdfPageText(out, page) + "\n";
  const std::string flowing = CollapseBlanks(text);
  // A missing number is shown as a dash and a missing chapter as "Senza capitolo", while the word
  // in the number column is printed as it stands. The bytes \xE0 and \x80 are read as
  // Windows-1252, giving an accented a and the euro sign.
  for (const char* expected :
       {"Art. \xE2\x80\x94 \xE2\x80\x93 Senza numero", "Testo senza numero.", "Art. 2 ",
        "Titolo mancante.", "Art. 3 \xE2\x80\x93 Vuoto", "Senza capitolo",
        "Art. 4 \xE2\x80\x93 Codifica \xC3\xA8", "Testo non UTF-8: citt\xC3\xA0 \xE2\x82\xAC fine.",
        "Art. dieci \xE2\x80\x93 Numero non leggibile", "Testo grassetto"})
    EXPECT_TRUE(Contains(flowing, expected)) << expected << "\n" << flowing;
}

// Follows the properties through their life: defaults with no table, first save, second save over
// the first, and then the merge with the options of one run.
TEST(PublishProperties, StoredInATableMadeOnTheFirstSave) {
  TempArticleDb db;
  ArticleStore store(db.Path());
  EXPECT_EQ(ReadDocumentProperties(store.ZConnection1), DocumentProperties{});
  EXPECT_FALSE(store.ZConnection1.TableExists(kPropertiesTable)) << "reading makes no table";
  const DocumentProperties stored{"Capitolato \xE2\x82\xAC", "Lavori \xC2\xAB" "scuola\xC2\xBB",
                                  "Ufficio tecnico", "CIG 1; CUP 2"};
  WriteDocumentProperties(store.ZConnection1, stored);
  EXPECT_EQ(ReadDocumentProperties(store.ZConnection1), stored);
  DocumentProperties changed = stored;
  // An emptied field must replace the stored one when saved. In OverriddenProperties below, by
  // contrast, an empty field means "not given" and keeps the stored value.
  changed.Keywords.clear();
  WriteDocumentProperties(store.ZConnection1, changed);
  EXPECT_EQ(ReadDocumentProperties(store.ZConnection1), changed);
  EXPECT_EQ(db.Count(), 0) << "the articles are untouched";

  const DocumentProperties overrides{"", "", "Altro ufficio", ""};
  const DocumentProperties run = OverriddenProperties(stored, overrides);
  EXPECT_EQ(run.Title, stored.Title);
  EXPECT_EQ(run.Author, "Altro ufficio");
}

// An immutable file is read-only even for root.
class ImmutableFile {
 public:
  // Setting the flag needs privileges and a file system that supports it, so the outcome is kept:
  // the test asks Done() and the destructor undoes only what was really set.
  explicit ImmutableFile(std::string path) : m_path(std::move(path)) {
    m_done = RunCommand("chattr +i " + Quote(m_path)).status == 0;
  }
  // The flag must be cleared, since an immutable file can be neither changed nor deleted, not even
  // when the temporary directory is removed.
  ~ImmutableFile() {
    if (m_done) RunCommand("chattr -i " + Quote(m_path));
  }
  bool Done() const { return m_done; }

 private:
  std::string m_path;
  bool m_done = false;
};

TEST(PublishProperties, AReadOnlyDatabaseKeepsThemAndSaysWhy) {
  TempArticleDb db;
  // Declared after the database so that it is destroyed before it: the flag is gone by the time
  // the database's own clean-up runs.
  ImmutableFile readOnly(db.Path());
  if (!readOnly.Done()) GTEST_SKIP() << "cannot make the file read-only here";
  ArticleStore store(db.Path());
  try {
    WriteDocumentProperties(store.ZConnection1, {"Titolo", "", "", ""});
    FAIL() << "stored into a read-only file";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "sola lettura")) << e.what();
  }
  // The failed save must leave no empty table behind, and reading must still work and give the
  // defaults.
  EXPECT_FALSE(store.ZConnection1.TableExists(kPropertiesTable));
  EXPECT_EQ(ReadDocumentProperties(store.ZConnection1), DocumentProperties{});
}

// The batch tool: the same publication, its options over the stored properties, the database
// refused as the target, the exit statuses of the other commands.
TEST(PublishCli, PublishesRefusesTheDatabaseAndSaysWhy) {
  TempArticleDb db(TenderRows());
  {
    // The inner block closes the store before the tool, a separate process, opens the same
    // database.
    ArticleStore store(db.Path());
    WriteDocumentProperties(store.ZConnection1, {"Titolo salvato", "Oggetto salvato", "", ""});
  }
  const std::string cli = std::string(PATTARIO_CLI) + " --db " + Quote(db.Path()) + " publish ";
  const std::string out = (db.Dir() / "uscita.pdf").string();
  // Only the title is given for this run. The title in the file must therefore be the run's own,
  // while the subject must come from the stored properties.
  const CommandResult published = RunCommand(cli + Quote(out) + " --title 'Titolo del run'");
  ASSERT_EQ(published.status, 0) << published.output;
  EXPECT_TRUE(Contains(published.output, "Pubblicati 7 articoli")) << published.output;
  const std::string info = RunCommand("pdfinfo " + Quote(out)).output;
  EXPECT_TRUE(Contains(info, "Titolo del run")) << info;
  EXPECT_TRUE(Contains(info, "Oggetto salvato")) << info;

  // The bytes are kept to show that the refused run did not touch the database.
  const std::string before = ReadFile(db.Path());
  // The link has a .pdf name, so its extension is acceptable and the refusal can only come from
  // noticing that it leads to the database in use.
  const fs::path link = db.Dir() / "collegamento.pdf";
  fs::create_symlink(db.Path(), link);
  const CommandResult refused = RunCommand(cli + Quote(link.string()));
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_TRUE(Contains(refused.output, "database in uso")) << refused.output;
  EXPECT_EQ(ReadFile(db.Path()), before);

  // An unsupported extension ends with status 2, apart from the status 1 of the refused target,
  // and must not leave a file.
  const CommandResult wrongKind = RunCommand(cli + Quote((db.Dir() / "uscita.odt").string()));
  EXPECT_EQ(wrongKind.status, 2) << wrongKind.output;
  EXPECT_FALSE(fs::exists(db.Dir() / "uscita.odt"));
}

}  // namespace
