// The outline of the articles and "Cerca negli articoli": real article databases in a
// temporary folder, read through the article record set as the main window holds it.
#include "outline/outline.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "outline/fold.h"
#include "outline/search.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"

namespace pattario::testing {
namespace {

std::vector<std::string> Captions(const Outline& outline) {
  std::vector<std::string> captions;
  for (const OutlineArticle& article : outline.Articles) captions.push_back(article.Caption);
  return captions;
}

const SearchHit* HitFor(const std::vector<SearchHit>& hits, std::size_t article) {
  for (const SearchHit& hit : hits)
    if (hit.Article == article) return &hit;
  return nullptr;
}

// Each case's stored text is the text of one article; the query must find that article (at the
// given character offset of its plain text) or must not.
TEST(OutlineSearchTest, MatchesFoldedPlainTextNeverRtfMarkup) {
  struct Case {
    std::string stored;
    std::string query;
    std::optional<std::size_t> offset;  // nullopt: no match
    std::size_t length = 0;
  };
  const std::vector<Case> cases = {
      // Accents and case, both ways, stored as escapes or as UTF-8.
      {"{\\rtf1\\ansi la citt\\u224  di Roma}", "citta", 3, 5},
      {"{\\rtf1\\ansi la citt\\'e0 di Roma}", "CITTA", 3, 5},
      {"{\\rtf1\\ansi Perch\\u233 no}", "perche", 0, 6},
      {"la citt\u00e0 di Roma", "CITT\u00c0", 3, 5},
      {"{\\rtf1\\ansi\\uc0 PERCH\\u201 }", "perch\u00e9", 0, 6},
      {"{\\rtf1\\ansi \\u321 \\u243 d\\u378 }", "lodz", 0, 4},
      {"{\\rtf1\\ansi Via del Cal\\u231 o}", "calco", 8, 5},
      // Typographic apostrophe and guillemets match the typed ones.
      {"{\\rtf1\\ansi dell\\u8217 appalto}", "dell'appalto", 0, 12},
      {"{\\rtf1\\ansi il \\u171 Capitolato\\u187  speciale}", "\"capitolato\"", 3, 12},
      // Letters folding to two: the match covers the whole letter.
      {"{\\rtf1\\ansi Stra\\u223 e}", "strasse", 0, 6},
      {"{\\rtf1\\ansi Stra\\u223 e}", "sse", 4, 2},
      // A combining accent goes with its letter.
      {"caffe\u0301 e latte", "caffe", 0, 6},
      // Braces and backslashes typed as text.
      {"{\\rtf1\\ansi a \\{b\\} c\\\\d}", "{b}", 2, 3},
      {"{\\rtf1\\ansi a \\{b\\} c\\\\d}", "c\\d", 6, 3},
      {"{\\rtf1\\ansi a \\{b\\} c\\\\d}", "\\{", std::nullopt},
      // A word split by a change of formatting is one word.
      {"{\\rtf1\\ansi il {\\b con}tratto}", "contratto", 3, 9},
      {"{\\rtf1\\ansi il \\b con\\b0 tratto}", "contratto", 3, 9},
      // Control words, destinations and font tables are no text.
      {"{\\rtf1\\ansi prima\\par dopo}", "par", std::nullopt},
      {"{\\rtf1\\ansi\\fs20 testo}", "fs20", std::nullopt},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 testo}", "arial", std::nullopt},
      {"{\\rtf1\\ansi{\\*\\generator Writer;}testo}", "writer", std::nullopt},
      // Paragraphs are lines: the offset counts the line break as one character.
      {"{\\rtf1\\ansi prima\\par seconda riga}", "riga", 14, 4},
      {"{\\rtf1\\ansi per che}", "perche", std::nullopt},
  };
  std::vector<ArticleRow> rows;
  for (std::size_t i = 0; i < cases.size(); ++i)
    rows.push_back({static_cast<int>(i + 1), "Articolo", "", cases[i].stored, 1, "Capitolo"});
  TempArticleDb db(rows);
  ArticleStore store(db.Path());
  Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
  const SearchIndex index = SearchIndex::Build(store.ZTable1, outline);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.stored + " / " + c.query);
    const std::vector<SearchHit> hits = index.Find(c.query);
    const SearchHit* hit = HitFor(hits, i);
    if (!c.offset) {
      EXPECT_EQ(hit, nullptr);
      continue;
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Place, MatchPlace::Text);
    EXPECT_EQ(hit->TextOffset, c.offset);
    EXPECT_EQ(hit->TextLength, c.length);
  }
}

// Where the snippet comes from and how it is cut.
TEST(OutlineSearchTest, SnippetsAroundTheFirstMatch) {
  const std::string longText =
      "{\\rtf1\\ansi L\\u8217 appaltatore \\u232  tenuto a eseguire le opere a regola d\\u8217 "
      "arte "
      "con materiali di qualit\\u224  certificata\\par e conformi al capitolato speciale d\\u8217 "
      "appalto, per un importo di dodicimila euro oltre agli oneri per la sicurezza.}";
  TempArticleDb db({
      {1, "Scavi e rinterri", "", longText, 1, "Opere edili"},
      {2, "Qualit\u00e0 dei materiali", "", "{\\rtf1\\ansi breve}", 1, "Opere edili"},
      {3, "Quadri", "", "", 2, "Impianti elettrici"},
  });
  ArticleStore store(db.Path());
  Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
  const SearchIndex index = SearchIndex::Build(store.ZTable1, outline);

  const std::vector<SearchHit> inText = index.Find("CERTIFICATA E CONFORMI");
  ASSERT_EQ(inText.size(), 1u);
  EXPECT_EQ(inText[0].Place, MatchPlace::Text);
  const std::string& snippet = inText[0].Snippet;
  EXPECT_EQ(snippet.rfind("\u2026", 0), 0u) << snippet;
  EXPECT_EQ(snippet.substr(snippet.size() - 3), "\u2026") << snippet;
  EXPECT_NE(snippet.find("qualit\u00e0 certificata e conformi al"), std::string::npos) << snippet;
  EXPECT_EQ(snippet.find('\n'), std::string::npos);
  EXPECT_LE(snippet.size(), 90u) << snippet;
  EXPECT_EQ(index.PlainText(0).rfind("L\u2019appaltatore \u00e8 tenuto", 0), 0u);

  // Title and chapter title match too; the snippet then shows them.
  std::vector<SearchHit> hits = index.Find("qualita");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].Article, 0u);
  EXPECT_EQ(hits[0].Place, MatchPlace::Text);
  EXPECT_EQ(hits[1].Article, 1u);
  EXPECT_EQ(hits[1].Place, MatchPlace::Title);
  EXPECT_EQ(hits[1].Snippet, "Qualit\u00e0 dei materiali");
  EXPECT_FALSE(hits[1].TextOffset);
  hits = index.Find("ELETTRICI");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Article, 2u);
  EXPECT_EQ(hits[0].Place, MatchPlace::Chapter);
  EXPECT_EQ(hits[0].Snippet, "Impianti elettrici");

  EXPECT_TRUE(index.Find("").empty());
  EXPECT_TRUE(index.Find("   ").empty());
  EXPECT_TRUE(index.Find("nessuna parola simile").empty());
}

TEST(OutlineSearchTest, SnippetCutsAtBlanksAndShowsOneLine) {
  struct Case {
    std::string text;
    std::string match;
    std::string snippet;
  };
  const std::string words =
      "uno due tre quattro cinque sei sette otto nove dieci undici dodici tredici quattordici "
      "quindici sedici diciassette diciotto diciannove venti";
  for (const Case& c : std::vector<Case>{
           {"breve testo", "testo", "breve testo"},
           {"riga uno\n\triga  due", "due", "riga uno riga due"},
           {words, "uno", "uno due tre quattro cinque sei sette otto nove dieci undici\u2026"},
           {words, "dodici",
            "\u2026nove dieci undici dodici tredici quattordici quindici sedici\u2026"},
           {words, "venti", "\u2026quindici sedici diciassette diciotto diciannove venti"},
       }) {
    SCOPED_TRACE(c.text + " / " + c.match);
    const std::size_t start = c.text.find(c.match);
    EXPECT_EQ(Snippet(c.text, start, start + c.match.size()), c.snippet);
  }
}

TEST(OutlineFoldTest, FoldsLatinLettersQuotesAndCase) {
  EXPECT_EQ(
      Folded("\u00c0 \u00e0 \u00c8 \u00e8 \u00e9 \u00cc \u00f2 \u00d9 \u00e7 \u00d1 \u00fc \u00ff"),
      "a a e e e i o u c n u y");
  EXPECT_EQ(Folded("\u0104\u0107\u010c\u0111\u0118\u011f\u0130\u0142\u0144\u0151\u0159\u015a\u0165"
                   "\u016f\u017e\u017f"),
            "accdegilnorstuzs");
  EXPECT_EQ(Folded("\u00c6\u00e6 \u0152\u0153 \u00df \u0132"), "aeae oeoe ss ij");
  EXPECT_EQ(Folded("\u2019\u2018\u00b4 \u201c\u201d\u00ab\u00bb \u2013\u2014 \u2026 a\u00a0b"),
            "''' \"\"\"\" -- ... a b");
  EXPECT_EQ(Folded("\u0391\u0398\u03a9 \u0416\u0401"), "\u03b1\u03b8\u03c9 \u0436\u0451");
  EXPECT_EQ(Folded("caf\u00e9\xff"), "cafe\ufffd");
}

// The fixture shows every kind of grouping and mark; the record set sorts a missing number
// first and numbers that cannot be read after all numbers.
TEST(OutlineTest, GroupsChaptersInRecordOrderAndMarksArticles) {
  TempArticleDb db({
      {std::nullopt, "Senza numero", "", "{\\rtf1\\ansi testo}", 3, "Finiture"},
      {1, "Scavi", "", "{\\rtf1\\ansi scavo}", 1, "Opere edili"},
      {2, "Murature", "", "muro", 1, "Opere edili"},
      {3, "", "", "{\\rtf1\\ansi quadro}", 2, "Impianti"},
      // No text, in more bytes than the outline reads: only the index finds it empty.
      {4, "Quadri", "", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator " + std::string(kShortText, 'g') + "}\\par \\par }", 2, "Impianti"},
      {5, "Intonaci", "", "intonaco", 1, "Opere edili"},
      {5, "Intonaci\r\nesterni", "", "", 1, "Opere edili"},
      {6, "Pitture", "", "pittura", 3, "Finiture"},
      {7, "Infissi", "", "infisso", 4, "Serramenti"},
  });
  db.Exec(
      "UPDATE pattcga SET NumArti = 'dieci' WHERE NumArti = 6;"
      "UPDATE pattcga SET NumCap = 'IV' WHERE NumArti = 7;");
  ArticleStore store(db.Path());
  Table& table = store.ZTable1;
  table.First();
  table.Next();
  table.Next();  // "Murature"
  Outline outline = ReadOutline(store.ZConnection1, table);
  EXPECT_EQ(table.RecNo(), 3);
  EXPECT_EQ(table.FieldByName("DesArti").AsString(), "Murature");

  EXPECT_EQ(Captions(outline),
            (std::vector<std::string>{"Art. \u2014  Senza numero", "Art. 1  Scavi",
                                      "Art. 2  Murature", "Art. 3", "Art. 4  Quadri",
                                      "Art. 5  Intonaci", "Art. 5  Intonaci esterni",
                                      "Art. 7  Infissi", "Art. dieci  Pitture"}));
  struct ChapterSeen {
    std::string caption;
    std::size_t first, count;
    ChapterMarks marks;
  };
  std::vector<ChapterSeen> chapters;
  for (const OutlineChapter& chapter : outline.Chapters)
    chapters.push_back(
        {chapter.Caption, chapter.FirstArticle, chapter.ArticleCount, chapter.Marks});
  const auto resumed = static_cast<ChapterMarks>(ChapterMark::Resumed);
  const auto unreadableChapter = static_cast<ChapterMarks>(ChapterMark::UnreadableNumber);
  const std::vector<ChapterSeen> expected = {
      {"Cap. 3  Finiture", 0, 1, 0},
      {"Cap. 1  Opere edili", 1, 2, 0},
      {"Cap. 2  Impianti", 3, 2, 0},
      {"Cap. 1  Opere edili", 5, 2, resumed},
      {"Cap. IV  Serramenti", 7, 1, unreadableChapter},
      {"Cap. 3  Finiture", 8, 1, resumed},
  };
  ASSERT_EQ(chapters.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chapters[i].caption, expected[i].caption);
    EXPECT_EQ(chapters[i].first, expected[i].first);
    EXPECT_EQ(chapters[i].count, expected[i].count);
    EXPECT_EQ(chapters[i].marks, expected[i].marks);
  }

  // Every article knows its place in the record set, and its row.
  for (std::size_t i = 0; i < outline.Articles.size(); ++i) {
    const OutlineArticle& article = outline.Articles[i];
    EXPECT_EQ(article.RecNo, static_cast<int>(i + 1));
    EXPECT_EQ(outline.Chapters[article.Chapter].FirstArticle <= i, true);
  }
  table.Last();
  EXPECT_EQ(outline.Articles.back().RowId, table.CurrentRowId());
  EXPECT_EQ(outline.Articles.back().NumberText, "dieci");
  EXPECT_FALSE(outline.Articles.back().Number);

  // The empty-text mark of a short text comes with the outline; a long one's when the index
  // reads every text.
  const auto mark = [](ArticleMark m) { return static_cast<ArticleMarks>(m); };
  const std::vector<ArticleMarks> marksBeforeTexts = {
      mark(ArticleMark::MissingNumber),  0, 0,
      mark(ArticleMark::EmptyTitle),     0, mark(ArticleMark::RepeatedNumber),
      mark(ArticleMark::RepeatedNumber) | mark(ArticleMark::EmptyText), 0,
      mark(ArticleMark::UnreadableNumber)};
  for (std::size_t i = 0; i < outline.Articles.size(); ++i)
    EXPECT_EQ(outline.Articles[i].Marks, marksBeforeTexts[i]) << outline.Articles[i].Caption;
  SearchIndex::Build(table, outline);
  EXPECT_EQ(outline.Articles[4].Marks, mark(ArticleMark::EmptyText));
  EXPECT_EQ(outline.Articles[6].Marks,
            mark(ArticleMark::RepeatedNumber) | mark(ArticleMark::EmptyText));
  EXPECT_EQ(outline.Articles[5].Marks, mark(ArticleMark::RepeatedNumber));
  EXPECT_EQ(ArticleMarkNotes(outline.Articles[6].Marks),
            (std::vector<std::string>{"Numero di articolo ripetuto", "Testo vuoto"}));
}

// Outline and index follow the record set: a pending change is posted first, and an index
// built after a change reads the outline again.
TEST(OutlineTest, FollowsTheRecordSetsChanges) {
  TempArticleDb db({
      {1, "Scavi", "", "scavo a sezione", 1, "Opere edili"},
      {2, "Murature", "", "muro in mattoni", 1, "Opere edili"},
  });
  ArticleStore store(db.Path());
  Table& table = store.ZTable1;
  table.Edit();
  table.FieldByName("DesArti").SetAsString("Scavi di sbancamento");
  Outline outline = ReadOutline(store.ZConnection1, table);
  EXPECT_EQ(outline.Articles[0].Title, "Scavi di sbancamento");
  EXPECT_EQ(db.Column(1, "DesArti"), "Scavi di sbancamento");
  EXPECT_EQ(table.State(), dsBrowse);

  table.Last();
  table.Edit();
  table.FieldByName("NumArti").SetAsInteger(1);
  table.FieldByName("DesCap").SetAsString("Demolizioni");
  table.Post();
  SearchIndex index = SearchIndex::Build(table, outline);
  EXPECT_EQ(outline.Articles[1].Caption, "Art. 1  Murature");
  EXPECT_EQ(outline.Chapters.size(), 2u);
  EXPECT_EQ(outline.Articles[1].Marks, static_cast<ArticleMarks>(ArticleMark::RepeatedNumber));
  const std::vector<SearchHit> hits = index.Find("demolizioni");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Article, 1u);
  EXPECT_EQ(table.RecNo(), 2);
}

// Another program changed the file after the window read its records: the outline is still
// the window's record set, positions and all, until the record set is read again.
TEST(OutlineTest, FollowsTheRecordSetWhenTheFileChangedUnderIt) {
  const std::vector<std::string> windowOrder = {"Art. 1  Scavi", "Art. 3  Murature"};
  struct Case {
    std::string change;
    std::vector<std::string> fileOrder;
  };
  for (const Case& c : std::vector<Case>{
           {"INSERT INTO pattcga (NumArti, DesArti, NumCap, DesCap) VALUES (2, 'Vespai', 1, "
            "'Opere')",
            {"Art. 1  Scavi", "Art. 2  Vespai", "Art. 3  Murature"}},
           {"UPDATE pattcga SET NumArti = 5 WHERE NumArti = 1",
            {"Art. 3  Murature", "Art. 5  Scavi"}},
       }) {
    SCOPED_TRACE(c.change);
    TempArticleDb db({{1, "Scavi", "", "", 1, "Opere"}, {3, "Murature", "", "", 1, "Opere"}});
    ArticleStore store(db.Path());
    store.ZTable1.Next();
    db.Exec(c.change);
    const Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
    EXPECT_EQ(Captions(outline), windowOrder);
    EXPECT_EQ(store.ZTable1.RecNo(), 2);
    EXPECT_EQ(outline.Articles[1].RowId, store.ZTable1.CurrentRowId());
    store.ZTable1.Refresh();
    EXPECT_EQ(Captions(ReadOutline(store.ZConnection1, store.ZTable1)), c.fileOrder);
  }
}

// Everything the outline shows of each article and chapter, in order.
std::vector<std::string> Described(const Outline& outline) {
  std::vector<std::string> lines;
  for (const OutlineChapter& chapter : outline.Chapters)
    lines.push_back(chapter.Caption + " marks " + std::to_string(chapter.Marks) + " from " +
                    std::to_string(chapter.FirstArticle) + " count " +
                    std::to_string(chapter.ArticleCount));
  for (const OutlineArticle& article : outline.Articles)
    lines.push_back(std::to_string(article.RecNo) + " rowid " + std::to_string(article.RowId) +
                    " " + article.Caption + " marks " + std::to_string(article.Marks) +
                    " chapter " + std::to_string(article.Chapter));
  return lines;
}

// The window's own changes (a post, a post that moves the article, a delete, an insert): the
// outline taken from the record set's rows is the outline of the file as another program
// opening it reads it.
TEST(OutlineTest, AfterTheRecordSetsOwnChangesItsRowsGiveTheFilesOutline) {
  TempArticleDb db({{1, "Scavi", "", "{\\rtf1 testo\\par}", 1, "Opere"},
                    {2, "Murature", "", "{\\rtf1 \\par}", 1, "Opere"},
                    {3, "Intonaci", "", "{\\rtf1 testo\\par}", 2, "Finiture"},
                    {3, "Tinte", "", "{\\rtf1 testo\\par}", 2, "Finiture"}});
  ArticleStore store(db.Path());
  Table& table = store.ZTable1;
  struct Case {
    std::string what;
    int recNo;
    std::function<void()> change;
  };
  const auto post = [&](const char* field, const std::string& text) {
    return [&table, field, text] {
      table.Edit();
      table.FieldByName(field).SetAsString(text);
      table.Post();
    };
  };
  for (const Case& c : std::vector<Case>{
           {"nothing changed", 1, [] {}},
           {"a title emptied", 1, post("DesArti", "")},
           {"an empty text written", 2, post("testomemo", "{\\rtf1 scritto\\par}")},
           {"an article renumbered past the others", 1, post("NumArti", "9")},
           {"a delete", 2, [&] { table.Delete(); }},
           {"an insert",
            1,
            [&] {
              table.Insert();
              table.FieldByName("NumArti").SetAsString("2");
              table.FieldByName("NumCap").SetAsString("2");
              table.FieldByName("DesCap").SetAsString("Finiture");
              table.Post();
            }},
       }) {
    SCOPED_TRACE(c.what);
    table.MoveTo(c.recNo);
    c.change();
    ASSERT_TRUE(table.RowsAsInFile());
    const int recNo = table.RecNo();
    const Outline outline = ReadOutline(store.ZConnection1, table);
    EXPECT_EQ(table.RecNo(), recNo);
    ArticleStore other(db.Path());
    EXPECT_EQ(Described(outline), Described(ReadOutline(other.ZConnection1, other.ZTable1)));
  }
  // Another program's commit: the rows held are no longer taken for the file's.
  db.Exec("UPDATE pattcga SET DesArti = 'Altro' WHERE NumArti = 3");
  EXPECT_FALSE(table.RowsAsInFile());
}

// A search that details only the first hits finds the same articles in the same places, the
// first ones with the same snippets and offsets.
TEST(OutlineSearchTest, HitsBeyondTheDetailedOnesAreTheSameArticlesAndPlaces) {
  TempArticleDb db({{1, "Scavi", "", "{\\rtf1 scavo in citt\\'e0\\par}", 1, "Opere"},
                    {2, "Citt\xc3\xa0 alta", "", "{\\rtf1 altro\\par}", 1, "Opere"},
                    {3, "Murature", "", "{\\rtf1 muro\\par}", 2, "Citta bassa"},
                    {4, "Tinte", "", "{\\rtf1 nessuna\\par}", 3, "Finiture"},
                    {5, "Intonaci", "", "{\\rtf1 la {\\b cit}t\\u224  nuova\\par}", 3,
                     "Finiture"}});
  ArticleStore store(db.Path());
  Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
  const SearchIndex index = SearchIndex::Build(store.ZTable1, outline);
  for (const std::string query : {"citta", "CITT\xc3\x80", "o", "nessuna", "zzz"}) {
    SCOPED_TRACE(query);
    const std::vector<SearchHit> whole = index.Find(query);
    for (std::size_t detailed : {std::size_t{0}, std::size_t{1}, std::size_t{2}, whole.size()}) {
      const std::vector<SearchHit> hits = index.Find(query, detailed);
      ASSERT_EQ(hits.size(), whole.size()) << detailed;
      for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].Article, whole[i].Article);
        EXPECT_EQ(hits[i].Place, whole[i].Place);
        if (i >= detailed) continue;
        EXPECT_EQ(hits[i].Snippet, whole[i].Snippet);
        EXPECT_EQ(hits[i].TextOffset, whole[i].TextOffset);
        EXPECT_EQ(hits[i].TextLength, whole[i].TextLength);
      }
    }
  }
  EXPECT_EQ(index.Find("citta").size(), 4u);
}

TEST(OutlineTest, EmptyRecordSetHasAnEmptyOutline) {
  TempArticleDb db;
  ArticleStore store(db.Path());
  Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
  EXPECT_TRUE(outline.Articles.empty());
  EXPECT_TRUE(outline.Chapters.empty());
  EXPECT_TRUE(SearchIndex::Build(store.ZTable1, outline).Find("a").empty());
}

}  // namespace
}  // namespace pattario::testing
