// Replacing a text in every article: matching (case, accents, whole words), the formatted
// model (a replacement keeps the format of what it replaces), and the database (each text field
// on its own, one transaction, the copy kept first, nothing changed by a cancel or a failure).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adapt/bulkchange.h"
#include "adapt/replace.h"
#include "platform/data/connection.h"
#include "platform/rtf/rtf.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/cases.h"
#include "tests/support/files.h"
#include "tests/support/readonlyfile.h"

namespace pattario::testing {
namespace {

// --- Matching ---

struct MatchCase {
  const char* name;
  const char* find;
  MatchOptions options;
  const char* text;
  std::vector<std::string> found;  // the texts matched, in order
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class TextPatternTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TextPatternTest, FindsWhatTheOptionsAllow) {
  const MatchCase& c = GetParam();
  std::vector<std::string> found;
  const std::string text = c.text;
  for (const TextSpan& span : TextPattern(c.find, c.options).FindIn(text))
    found.push_back(text.substr(span.Begin, span.End - span.Begin));
  EXPECT_EQ(found, c.found);
}

// The defaults, as the cases below show: case is ignored, accents count, and a hit may be part of
// a longer word. Each of the other constants names just the options it turns on.
constexpr MatchOptions kPlain{};
constexpr MatchOptions kCase{.MatchCase = true};
constexpr MatchOptions kWord{.WholeWord = true};
constexpr MatchOptions kAccents{.IgnoreAccents = true};
constexpr MatchOptions kAccentsCase{.MatchCase = true, .IgnoreAccents = true};

// Some less obvious rows. "aa" in "aaaaa" is found at 0 and 2, and the single letter left is too
// short for a third hit. A combining accent belongs to the hit, or a replacement would leave it to
// settle on another letter. With whole words, "art." may be followed directly by "12" because the
// pattern ends in punctuation, but its beginning is still checked, so "cart." is no hit. A byte
// that is not valid UTF-8 matches only itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextPatternTest,
    ::testing::Values(
        MatchCase{"CaseIgnoredByDefault", "d.lgs. 50/2016", kPlain, "D.Lgs. 50/2016 e d.lgs. 50/2016",
                  {"D.Lgs. 50/2016", "d.lgs. 50/2016"}},
        MatchCase{"CaseOfAccentedCapitals", "citt\u00e0", kPlain, "CITT\u00c0 e citt\u00e0", {"CITT\u00c0", "citt\u00e0"}},
        MatchCase{"MatchCase", "Comune", kCase, "comune, Comune, COMUNE", {"Comune"}},
        MatchCase{"AccentsCountByDefault", "citta", kPlain, "citt\u00e0 e citta", {"citta"}},
        MatchCase{"AccentBlind", "citta", kAccents, "Citt\u00e0 e citta", {"Citt\u00e0", "citta"}},
        MatchCase{"AccentBlindWithCase", "Citta", kAccentsCase, "citt\u00e0, Citt\u00e0", {"Citt\u00e0"}},
        MatchCase{"TypographicApostropheWhenAccentBlind", "dell'art", kAccents, "dell\u2019articolo",
                  {"dell\u2019art"}},
        MatchCase{"CombiningAccentGoesWithItsLetter", "perche", kAccents, "perche\u0301 no", {"perche\u0301"}},
        MatchCase{"NeverHalfACharacter", "s", kAccents, "\u00df", {}},
        MatchCase{"WholeWord", "art", kWord, "arte, art. 5, dell'art, Art", {"art", "art", "Art"}},
        MatchCase{"WholeWordEndingInPunctuation", "art.", kWord, "art.12 e cart.", {"art."}},
        MatchCase{"AccentedLettersAreLetters", "citt", kWord, "citt\u00e0 citt", {"citt"}},
        MatchCase{"NoOverlaps", "aa", kPlain, "aaaaa", {"aa", "aa"}},
        MatchCase{"BracesAndBackslashesAreText", "{\\b", kPlain, "a {\\b b}", {"{\\b"}},
        MatchCase{"InvalidBytesMatchThemselves", "a\xe0", kPlain, "xa\xe0y", {"a\xe0"}}),
    CaseName<MatchCase>);

// --- The formatted model ---

struct ModelCase {
  const char* name;
  const char* stored;  // RTF as the program stores it, or plain text
  const char* find;
  MatchOptions options;
  // Plain text, even when the stored text is RTF: braces and backslashes in it have to appear as
  // characters, not act as formatting.
  const char* replacement;
  const char* expected;  // read by the RTF reader and compared as models; plain text compared as is
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class StoredTextTest : public ::testing::TestWithParam<ModelCase> {};

// Follows the path of a real replacement: find the spans in the stored text, pair each with its
// new text, and build the result from all the pairs in one call.
TEST_P(StoredTextTest, ReplacesEveryHitKeepingTheFormat) {
  const ModelCase& c = GetParam();
  const StoredText text(c.stored, true);
  std::vector<StoredText::Edit> edits;
  // All the spans refer to the text as it was before any change. They go in together, so a
  // replacement of another length, such as "Pisa" for "Prato", needs no shifting of the later
  // spans here.
  for (const TextSpan& span : text.Find(TextPattern(c.find, c.options))) edits.push_back({span, c.replacement});
  const std::string replaced = text.Replaced(edits);
  // RTF is compared by what it means, plain text by its exact bytes, including the \r\n between
  // its lines.
  if (IsRtf(c.stored)) {
    EXPECT_EQ(ReadRtf(replaced), ReadRtf(c.expected)) << replaced;
    // Reading the result and writing it again must give the same bytes, which proves that it is
    // already in the form WriteRtf produces.
    EXPECT_EQ(replaced, WriteRtf(ReadRtf(replaced))) << "written by the program's writer";
  } else {
    EXPECT_EQ(replaced, c.expected);
  }
}

// A hit that runs from bold into italic becomes bold throughout, after its first character.
// Searches see only the visible text: an escaped accent counts as its letter, while "b0" is not
// found in the control word. A deletion may cross formats, as "bb " covers the bold run and the
// plain blank after it. A blank in the pattern does not match a paragraph break, so no replacement
// can join two paragraphs.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredTextTest,
    ::testing::Values(
        ModelCase{"FormatOfTheFirstCharacterAcrossRuns",
                  "{\\rtf1\\ansi Visto il {\\b D.Lgs.} {\\i 50/2016} e}", "D.Lgs. 50/2016", kPlain,
                  "D.Lgs. 36/2023", "{\\rtf1\\ansi Visto il {\\b D.Lgs. 36/2023} e}"},
        ModelCase{"ItalicWordInsidePlainText", "{\\rtf1\\ansi Il comune di {\\i Prato} e Prato}", "prato",
                  kPlain, "Firenze", "{\\rtf1\\ansi Il comune di {\\i Firenze} e Firenze}"},
        ModelCase{"EveryParagraph", "{\\rtf1\\ansi\\qj Prato\\par\\pard\\qc {\\b Prato}\\par Prato}", "Prato",
                  kPlain, "Pisa", "{\\rtf1\\ansi\\qj Pisa\\par\\pard\\qc {\\b Pisa}\\par Pisa}"},
        ModelCase{"AccentsEscapedInTheText", "{\\rtf1\\ansi la citt\\'e0 di Prato}", "citta", kAccents,
                  "citt\u00e0 metropolitana", "{\\rtf1\\ansi la citt\\u224  metropolitana di Prato}"},
        ModelCase{"BracesInTheReplacementStayText", "{\\rtf1\\ansi vedi X}", "X", kPlain, "{\\b Y}\\par",
                  "{\\rtf1\\ansi vedi \\{\\\\b Y\\}\\\\par}"},
        ModelCase{"ControlWordsAreNeverFound", "{\\rtf1\\ansi\\b grassetto\\b0  testo}", "b0", kPlain, "X",
                  "{\\rtf1\\ansi\\b grassetto\\b0  testo}"},
        ModelCase{"WholeWordOnly", "{\\rtf1\\ansi arte e art. 3}", "art", kWord, "articolo",
                  "{\\rtf1\\ansi arte e articolo. 3}"},
        ModelCase{"EmptyReplacementDeletes", "{\\rtf1\\ansi a {\\b bb} c}", "bb ", kPlain, "",
                  "{\\rtf1\\ansi a c}"},
        ModelCase{"PlainTextStaysPlain", "Visto il D.Lgs. 50/2016\r\nD.Lgs. 50/2016", "d.lgs. 50/2016", kPlain,
                  "D.Lgs. 36/2023", "Visto il D.Lgs. 36/2023\r\nD.Lgs. 36/2023"},
        ModelCase{"NeverOverALineBreak", "{\\rtf1\\ansi fine\\par riga}", "fine riga", kAccents, "X",
                  "{\\rtf1\\ansi fine\\par riga}"}),
    CaseName<ModelCase>);

// Find reports three hits, but only an edit for the bold one is passed on. The two equal words
// around it have to stay, and the new word has to be bold.
TEST(StoredTextTest, OnlyTheChosenHitsChange) {
  const StoredText text("{\\rtf1\\ansi uno {\\b uno} uno}", true);
  const std::vector<TextSpan> spans = text.Find(TextPattern("uno", kPlain));
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(ReadRtf(text.Replaced({{spans[1], "due"}})), ReadRtf("{\\rtf1\\ansi uno {\\b due} uno}"));
}

// --- The database ---

constexpr const char* kBoldLaw = "{\\rtf1\\ansi Ai sensi del {\\b D.Lgs. 50/2016} e del D.Lgs. 50/2016.}";
// One mention and no bold, where the other text has two with the first in bold. Text copied from
// one field to the other would therefore show up in the comparisons.
constexpr const char* kPreparedLaw = "{\\rtf1\\ansi Ai sensi del D.Lgs. 50/2016 (stampa).}";

// Articles 1 and 2 carry the same chapter title, each in its own row, so it counts as a hit in
// both. Article 2 has no hit in its texts, and article 3 has an empty TestoArti and a chapter
// without the law.
std::vector<ArticleRow> Tender() {
  return {
      {1, "Oggetto (D.Lgs. 50/2016)", kPreparedLaw, kBoldLaw, 1, "Norme del D.Lgs. 50/2016"},
      {2, "Consegna", "{\\rtf1\\ansi Nessun rinvio.}", "{\\rtf1\\ansi Nessun rinvio.}", 1,
       "Norme del D.Lgs. 50/2016"},
      {3, "Pagamenti", "", "{\\rtf1\\ansi Come da D.Lgs. 50/2016.}", 2, "Contabilit\u00e0"},
  };
}

// Options and scope stay at their defaults, which search both texts, the title and the chapter
// title.
ReplaceRequest LawRequest() {
  ReplaceRequest request;
  request.Find = "D.Lgs. 50/2016";
  request.Replacement = "D.Lgs. 36/2023";
  return request;
}

TEST(ReplaceInDatabaseTest, EachFieldIsReplacedOnItsOwnTextAndTheCopyKeptFirst) {
  TempArticleDb db(Tender());
  const std::string before = ReadFile(db.Path());
  ArticleStore store(db.Path());
  // Puts the cursor away from the first record, so that a search which did not restore it would be
  // noticed.
  store.ZTable1.Last();
  const ReplacePlan plan = FindReplacements(store.ZTable1, LawRequest());
  EXPECT_EQ(store.ZTable1.RecNo(), 3) << "the walk goes back to the record it found";
  // Art. 1: its two texts (1 + 2), its title, its chapter; Art. 2: its chapter; Art. 3: its text.
  ASSERT_EQ(plan.Hits.size(), 7u);
  // Hits come record by record, and within a record TestoArti comes before testomemo. The choice
  // of hits by index, here and in the next case, relies on this order.
  EXPECT_EQ(plan.Hits[0].Field, ReplaceField::TestoArti);
  // Before and After are readable text without RTF codes, even though the field holds RTF.
  EXPECT_EQ(plan.Hits[0].Before, "Ai sensi del D.Lgs. 50/2016 (stampa).");
  EXPECT_EQ(plan.Hits[0].After, "Ai sensi del D.Lgs. 36/2023 (stampa).");
  EXPECT_EQ(plan.Hits[6].ArticleNumber, "3");

  const ReplaceOutcome outcome = ReplaceAll(store.ZTable1, store.ZConnection1, plan);
  EXPECT_EQ(outcome.Hits, 7u);
  EXPECT_EQ(outcome.Articles, 3u);
  EXPECT_EQ(outcome.BackupPath, db.Path() + ".prima-della-sostituzione");
  // The copy holds the bytes from before the first write, so it can stand in for the whole file.
  EXPECT_TRUE(ReadFile(outcome.BackupPath) == before);

  EXPECT_EQ(ReadRtf(*db.Column(1, "testomemo")),
            ReadRtf("{\\rtf1\\ansi Ai sensi del {\\b D.Lgs. 36/2023} e del D.Lgs. 36/2023.}"));
  EXPECT_EQ(ReadRtf(*db.Column(1, "TestoArti")), ReadRtf("{\\rtf1\\ansi Ai sensi del D.Lgs. 36/2023 (stampa).}"));
  EXPECT_EQ(*db.Column(1, "DesArti"), "Oggetto (D.Lgs. 36/2023)");
  EXPECT_EQ(*db.Column(2, "DesCap"), "Norme del D.Lgs. 36/2023");
  EXPECT_EQ(*db.Column(2, "testomemo"), "{\\rtf1\\ansi Nessun rinvio.}") << "an article without hits is not written";
  EXPECT_EQ(*db.Column(3, "TestoArti"), "") << "an empty field stays empty";
  // The cursor is still on article 3, and the record set already gives the new text without being
  // reopened.
  EXPECT_EQ(store.ZTable1.FieldByName("testomemo").AsString(), *db.Column(3, "testomemo"));
}

TEST(ReplaceInDatabaseTest, UntickedHitsAndPlacesLeftOutStayAsTheyWere) {
  TempArticleDb db(Tender());
  ArticleStore store(db.Path());
  ReplaceRequest request = LawRequest();
  // Takes away the chapter hits of articles 1 and 2, so 7 becomes 5. The hits in the texts of
  // article 1 keep their places 0 to 2.
  request.Scope.ChapterTitles = false;
  const ReplacePlan plan = FindReplacements(store.ZTable1, request);
  ASSERT_EQ(plan.Hits.size(), 5u);
  // One flag per hit, matched by index, so the vector must be as long as plan.Hits.
  std::vector<bool> chosen(plan.Hits.size(), true);
  chosen[2] = false;  // Art. 1, testomemo, the second hit
  const ReplaceOutcome outcome = ApplyReplacements(store.ZTable1, store.ZConnection1, plan, chosen);
  EXPECT_EQ(outcome.Hits, 4u);
  // Two hits in the same field are decided separately: the first, in bold, is changed and the
  // second keeps the old law.
  EXPECT_EQ(ReadRtf(*db.Column(1, "testomemo")),
            ReadRtf("{\\rtf1\\ansi Ai sensi del {\\b D.Lgs. 36/2023} e del D.Lgs. 50/2016.}"));
  EXPECT_EQ(*db.Column(1, "DesCap"), "Norme del D.Lgs. 50/2016");
}

// What must leave the file byte for byte as it was.
TEST(ReplaceInDatabaseTest, ACancelOrAFailureMidWayLeavesTheFileAsItWas) {
  TempArticleDb db(Tender());
  // Article 3 cannot be written: the schema refuses it, after articles 1 and 2 were.
  db.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON pattcga WHEN OLD.NumArti = 3 "
          "BEGIN SELECT RAISE(ABORT, 'articolo protetto'); END");
  // Read after the trigger is created, because that statement changes the file as well.
  const std::string before = ReadFile(db.Path());
  ArticleStore store(db.Path());
  const ReplacePlan plan = FindReplacements(store.ZTable1, LawRequest());

  int seen = 0;
  const ReplaceOutcome cancelled = ApplyReplacements(
      store.ZTable1, store.ZConnection1, plan, std::vector<bool>(plan.Hits.size(), true),
      [&](int done, int count) {
        // Progress counts articles, not hits: 3 for the 7 hits here. Returning false at 2 stops
        // the run before article 3, so this part ends by the cancel and not by the trigger.
        seen = done;
        EXPECT_EQ(count, 3);
        return done < 2;
      });
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_EQ(seen, 2);
  // Articles were already being processed when the cancel came. Equal bytes mean that none of that
  // work reached the file.
  EXPECT_TRUE(ReadFile(db.Path()) == before);
  store.ZTable1.First();
  EXPECT_EQ(store.ZTable1.FieldByName("testomemo").AsString(), kBoldLaw) << "the record set reads the file again";

  // The same table is searched again, so the cancelled run must have left it usable and showing
  // the old texts.
  const ReplacePlan again = FindReplacements(store.ZTable1, LawRequest());
  // Written as try and catch because the message matters too: the text raised by the schema has to
  // reach the caller. FAIL ends the case if nothing is thrown.
  try {
    ReplaceAll(store.ZTable1, store.ZConnection1, again);
    FAIL() << "replaced over a refusing schema";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("articolo protetto"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(ReadFile(db.Path()) == before);
  store.ZTable1.First();
  EXPECT_EQ(store.ZTable1.FieldByName("DesArti").AsString(), "Oggetto (D.Lgs. 50/2016)");
  // A failed write must not leave the record in edit state, or the change that was refused would
  // still be pending.
  EXPECT_EQ(store.ZTable1.State(), dsBrowse);
}

TEST(ReplaceInDatabaseTest, AFileLockedByAnotherProgramAtTheCommitChangesNothing) {
  TempArticleDb db(Tender());
  const std::string before = ReadFile(db.Path());
  Connection connection(db.Path(), 200);
  Table articles(connection, "pattcga", ArticleFieldDefs(), "NumArti");
  articles.Open();
  const ReplacePlan plan = FindReplacements(articles, LawRequest());
  // Another program starts reading halfway through: the commit cannot take the file.
  std::optional<SQLite::Database> reader;
  EXPECT_THROW(ApplyReplacements(articles, connection, plan, std::vector<bool>(plan.Hits.size(), true),
                                 [&](int done, int) {
                                   // The second connection starts while the replacement is under
                                   // way, so the articles are processed normally and the conflict
                                   // comes at the commit.
                                   if (done == 2) {
                                     reader.emplace(db.Path(), SQLite::OPEN_READONLY);
                                     reader->exec("BEGIN");
                                     // In SQLite a plain BEGIN takes no lock; the first read does.
                                     // The transaction then holds its shared lock until its
                                     // COMMIT, which keeps the writer from finishing.
                                     reader->execAndGet("SELECT count(*) FROM pattcga");
                                   }
                                   // Going on is essential: false would cancel the run, and the
                                   // commit would never be tried.
                                   return true;
                                 }),
               DatabaseError);
  // Makes sure that the callback got as far as opening the reader, since the next line uses it.
  ASSERT_TRUE(reader);
  // Ends the read transaction and with it the lock, before the file is compared and the records
  // are read again.
  reader->exec("COMMIT");
  EXPECT_TRUE(ReadFile(db.Path()) == before);
  articles.First();
  EXPECT_EQ(articles.FieldByName("testomemo").AsString(), kBoldLaw);
}

// An empty search text and a line break in the replacement are refused by the search, so no plan
// comes into being. A plan that has gone stale is refused when it is applied.
TEST(ReplaceInDatabaseTest, RefusedWithAMessageAndNothingChanged) {
  TempArticleDb db(Tender());
  ArticleStore store(db.Path());
  ReplaceRequest empty = LawRequest();
  empty.Find = "";
  EXPECT_THROW(FindReplacements(store.ZTable1, empty), std::invalid_argument);
  ReplaceRequest lineBreak = LawRequest();
  lineBreak.Replacement = "a\nb";
  EXPECT_THROW(FindReplacements(store.ZTable1, lineBreak), std::invalid_argument);

  // The records changed after the hits were found.
  const ReplacePlan plan = FindReplacements(store.ZTable1, LawRequest());
  // Changes the title of a record after the plan was made. The hits in the plan describe the old
  // text, and applying them would overwrite this newer value.
  store.ZTable1.Edit();
  store.ZTable1.FieldByName("DesArti").SetAsString("Altro");
  store.ZTable1.Post();
  // Taken after the edit was posted, so the comparison is with the file that holds "Altro".
  const std::string before = ReadFile(db.Path());
  EXPECT_THROW(ReplaceAll(store.ZTable1, store.ZConnection1, plan), std::runtime_error);
  EXPECT_TRUE(ReadFile(db.Path()) == before);
  // The refusal has to come before the backup is made, or a run that did nothing would leave a
  // copy behind.
  EXPECT_FALSE(std::filesystem::exists(BackupPathOf(db.Path())));
}

TEST(ReplaceInDatabaseTest, AReadOnlyFileIsRefusedBeforeAnything) {
  TempArticleDb db(Tender());
  ReadOnlyFile readOnly(db.Path());
  // Where the file stays writable despite the attempt, the refusal cannot be provoked, so the case
  // is skipped instead of failing.
  if (!readOnly.Done()) GTEST_SKIP() << "cannot make the file read-only here";
  ArticleStore store(db.Path());
  // Searching needs no write access and must work on such a file; only applying the plan is
  // refused.
  const ReplacePlan plan = FindReplacements(store.ZTable1, LawRequest());
  try {
    ReplaceAll(store.ZTable1, store.ZConnection1, plan);
    FAIL() << "replaced in a read-only file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("non pu\u00f2 essere modificato"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(BackupPathOf(db.Path())));
}

}  // namespace
}  // namespace pattario::testing
