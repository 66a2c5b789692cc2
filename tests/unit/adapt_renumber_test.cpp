// Renumbering the articles: the references found in a text, the numbers in the record set's
// order (articles moving while they are renumbered), the references changed as chosen, and the
// start numbers refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapt/bulkchange.h"
#include "adapt/renumber.h"
#include "platform/rtf/rtf.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/cases.h"
#include "tests/support/files.h"

namespace pattario::testing {
namespace {

// Checks the reference search, the parsing of a typed start number and the two steps of
// renumbering, planning and applying. A table of sample texts feeds the search; the other cases
// build a temporary database and let PlanRenumbering read the table of an ArticleStore. The plan
// then goes to ApplyRenumbering together with that same table and its connection. Results are read
// both from the file, by article number, and through the record set, which must agree. The bytes
// of the file, taken before a run, are the measure for the backup and for a cancelled run.
struct ReferenceCase {
  const char* name;
  const char* text;
  std::vector<std::pair<std::int64_t, bool>> found;  // number, cites a law
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class ArticleReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ArticleReferenceTest, FindsTheNumbers) {
  const ReferenceCase& c = GetParam();
  std::vector<std::pair<std::int64_t, bool>> found;
  const std::string text = c.text;
  for (const ArticleReference& reference : FindArticleReferences(text)) {
    // Digits is a half-open byte range in the text: for "Art.3" it covers just the "3". A range
    // that took in a blank or a dot would differ from the number printed back.
    EXPECT_EQ(text.substr(reference.Digits.Begin, reference.Digits.End - reference.Digits.Begin),
              std::to_string(reference.Number));
    found.emplace_back(reference.Number, reference.CitesALaw);
  }
  // Order and count matter as well as the values, so a missed, an extra or a swapped reference
  // fails.
  EXPECT_EQ(found, c.found);
}

// The plural forms take a list joined by commas, "e" or "ed", while the singular stops at its
// first number. A law named after a list marks each number in it, but not a later reference: 80 is
// flagged, the following 5 is not. A number with letters attached gives no reference, and neither
// does one of twelve digits, though the 64-bit field could hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleReferenceTest,
    ::testing::Values(
        ReferenceCase{"Abbreviated", "come da art. 12 e Art.3", {{12, false}, {3, false}}},
        ReferenceCase{"Spelled", "l'articolo 7, ARTICOLO 8", {{7, false}, {8, false}}},
        ReferenceCase{"Lists", "artt. 12, 13 e 14; articoli 4 ed 5", {{12, false}, {13, false}, {14, false}, {4, false}, {5, false}}},
        ReferenceCase{"SingularTakesOneNumber", "art. 12 e 13", {{12, false}}},
        ReferenceCase{"NoBreakBlank", "art.\u00a012", {{12, false}}},
        ReferenceCase{"LawCited", "ai sensi dell'art. 80 del D.Lgs. 36/2023 e dell'art. 5", {{80, true}, {5, false}}},
        ReferenceCase{"LawAfterAList", "artt. 1 e 2 della legge 241/1990", {{1, true}, {2, true}}},
        ReferenceCase{"NotReferences", "particolare 12, cart. 3, articolato 4, art. 12bis, art. x", {}},
        ReferenceCase{"TooLongANumber", "art. 123456789012", {}}),
    CaseName<ReferenceCase>);

// Blanks around the number and leading zeros are accepted. 2147483647 is the largest signed 32-bit
// value and 2147483648 the first one refused. The twenty-digit input does not fit in 64 bits
// either, and must still end in invalid_argument, not in another exception type.
TEST(StartNumberTest, OnlyWholeNumbersFromOneToTheLargest) {
  EXPECT_EQ(ParseStartNumber("1"), 1);
  EXPECT_EQ(ParseStartNumber(" 2147483647 "), 2147483647);
  EXPECT_EQ(ParseStartNumber("007"), 7);
  for (const char* typed : {"", "0", "-3", "dieci", "1.5", "2147483648", "99999999999999999999"})
    EXPECT_THROW(ParseStartNumber(typed), std::invalid_argument) << typed;
}

// The body goes in as RTF, not as plain text: control words in it take effect, and its braces must
// balance.
std::string Text(const std::string& body) { return "{\\rtf1\\ansi " + body + "}"; }

// In each row the third value is TestoArti and the fourth testomemo. The old numbers 1, 2, 3, 3, 4
// become 1, 2, 3, 4, 5, so two articles change number.
TEST(RenumberTest, NumbersInOrderAndFollowsTheReferencesChosen) {
  // An article inserted after Art. 2 took its number 3, which Art. 3 already had: the new one
  // comes after it (added later), so it is the fourth.
  TempArticleDb db({
      {1, "Oggetto", Text("Vedi art. 3."), Text("Vedi {\\b art. 3} e art. 4."), 1, ""},
      {2, "Consegna", Text(""), Text("Come da artt. 1 e 4."), 1, ""},
      {3, "Pagamenti", Text(""), Text("art. 80 del D.Lgs. 36/2023"), 1, ""},
      {3, "Nuovo", Text(""), Text("Nuovo articolo."), 1, ""},
      {4, "Collaudo", Text(""), Text("Si veda l'art. 3."), 1, ""},
  });
  const std::string before = ReadFile(db.Path());
  ArticleStore store(db.Path());
  // The last argument asks for the references too; with false the plan's list of them stays empty.
  RenumberPlan plan = PlanRenumbering(store.ZTable1, 1, true);
  ASSERT_EQ(plan.Numbers.size(), 5u);
  EXPECT_EQ(plan.Numbers[3].Title, "Nuovo");
  EXPECT_EQ(plan.Numbers[3].NewNumber, 4);
  EXPECT_EQ(plan.Numbers[4].NewNumber, 5);
  // Number 3 was two articles': its references stay. Number 4 (Collaudo) becomes 5.
  std::vector<std::string> listed;
  // Each change becomes one readable line, marked when it is not proposed, so the comparison
  // covers article, wording and proposal together. The cited law in article 3 and the "art. 3" of
  // Collaudo must give no line at all.
  for (const ReferenceChange& reference : plan.References)
    listed.push_back(reference.ArticleNumber + ":" + reference.Before + " -> " + reference.After +
                     (reference.Proposed ? "" : " (legge)"));
  EXPECT_EQ(listed, (std::vector<std::string>{"1:Vedi art. 3 e art. 4. -> Vedi art. 3 e art. 5.",
                                              "2:Come da artt. 1 e 4. -> Come da artt. 1 e 5."}));

  // One flag for each entry of plan.References, in the same order: the change in article 1 is
  // taken, the one in article 2 is left.
  const RenumberOutcome outcome = ApplyRenumbering(store.ZTable1, store.ZConnection1, plan, {true, false});
  EXPECT_EQ(outcome.Numbers, 2u);
  EXPECT_EQ(outcome.References, 1u);
  EXPECT_TRUE(ReadFile(outcome.BackupPath) == before);
  // Two articles shared number 3 before; exactly one holds it now.
  EXPECT_EQ(db.Count("NumArti = 3"), 1);
  EXPECT_EQ(db.Column(4, "DesArti"), "Nuovo");
  EXPECT_EQ(db.Column(5, "DesArti"), "Collaudo");
  // Compared as models, since the same formatted text can be spelled in RTF in more than one way.
  // The bold on "art. 3" has to survive the change beside it.
  EXPECT_EQ(ReadRtf(*db.Column(1, "testomemo")), ReadRtf(Text("Vedi {\\b art. 3} e art. 5.")));
  EXPECT_EQ(*db.Column(1, "TestoArti"), Text("Vedi art. 3.")) << "nothing chosen there: not written";
  EXPECT_EQ(ReadRtf(*db.Column(2, "testomemo")), ReadRtf(Text("Come da artt. 1 e 4."))) << "left unticked";

  // The table that was renumbered is walked again without reopening it, so it must already show
  // the new numbers in order.
  store.ZTable1.First();
  std::vector<std::string> order;
  for (int i = 0; i < store.ZTable1.RecordCount(); ++i, store.ZTable1.Next())
    order.push_back(store.ZTable1.FieldByName("NumArti").AsString() + " " +
                    store.ZTable1.FieldByName("DesArti").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"1 Oggetto", "2 Consegna", "3 Pagamenti", "4 Nuovo", "5 Collaudo"}));
}

// The last number is start + count - 1. With two articles, 2147483647 would need 2147483648 and is
// refused while planning; 2147483646 ends exactly at the largest. The article without a number
// comes first and takes the start number.
TEST(RenumberTest, FromAStartNumberAndNothingPastTheLargest) {
  TempArticleDb db({{std::nullopt, "Senza numero", "", "", 1, ""}, {7, "Sette", "", "", 1, ""}});
  ArticleStore store(db.Path());
  EXPECT_THROW(PlanRenumbering(store.ZTable1, 2147483647, false), std::invalid_argument);
  const RenumberPlan plan = PlanRenumbering(store.ZTable1, 2147483646, false);
  EXPECT_TRUE(plan.References.empty());
  const RenumberOutcome outcome = ApplyRenumbering(store.ZTable1, store.ZConnection1, plan, {});
  EXPECT_EQ(outcome.Numbers, 2u);
  EXPECT_EQ(db.Column(2147483646, "DesArti"), "Senza numero");
  EXPECT_EQ(db.Column(2147483647, "DesArti"), "Sette");
}

TEST(RenumberTest, ACancelLeavesTheFileAsItWasAndNumbersInPlaceChangeNothing) {
  TempArticleDb db({{5, "A", "", "", 1, ""}, {6, "B", "", "", 1, ""}, {9, "C", "", "", 1, ""}});
  const std::string before = ReadFile(db.Path());
  ArticleStore store(db.Path());
  const RenumberPlan plan = PlanRenumbering(store.ZTable1, 1, false);
  // The callback returns false once done reaches 2 of the 3 articles, which cancels the run
  // midway. The file must still match its earlier bytes, and the record set must show 5 again, not
  // 1.
  const RenumberOutcome cancelled =
      ApplyRenumbering(store.ZTable1, store.ZConnection1, plan, {}, [](int done, int) { return done < 2; });
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_TRUE(ReadFile(db.Path()) == before);
  store.ZTable1.First();
  EXPECT_EQ(store.ZTable1.FieldByName("NumArti").AsString(), "5");

  const RenumberPlan inPlace = PlanRenumbering(store.ZTable1, 5, false);
  const RenumberOutcome nothing = ApplyRenumbering(store.ZTable1, store.ZConnection1, inPlace, {});
  EXPECT_EQ(nothing.Numbers, 1u);  // 9 -> 7
  const RenumberPlan again = PlanRenumbering(store.ZTable1, 5, false);
  const std::string settled = ReadFile(db.Path());
  // The articles now stand at 5, 6, 7, so the same start number changes nothing: no copy is made
  // and the file is not written.
  const RenumberOutcome none = ApplyRenumbering(store.ZTable1, store.ZConnection1, again, {});
  EXPECT_EQ(none.Numbers, 0u);
  EXPECT_TRUE(none.BackupPath.empty());
  EXPECT_TRUE(ReadFile(db.Path()) == settled);
}

}  // namespace
}  // namespace pattario::testing
