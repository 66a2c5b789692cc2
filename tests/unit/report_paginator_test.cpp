// Pagination without any text: bands given by their heights and their line bottoms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report/paginator.h"
#include "tests/support/cases.h"

namespace {

using pattario::report::BandRequest;
using pattario::report::PageFrame;
using pattario::report::Paginator;
using pattario::report::Placement;

// Lines of equal height: the bottoms of the lines of a band of `count` lines.
std::vector<double> LineBottoms(double lineHeight, int count) {
  // Offsets run from the band's top: LineBottoms(10, 3) gives 10, 20, 30.
  std::vector<double> bottoms;
  for (int i = 1; i <= count; ++i) bottoms.push_back(lineHeight * i);
  return bottoms;
}

struct PaginationCase {
  std::string name;
  PageFrame frame;
  std::vector<BandRequest> bands;
  // A placement is a page counted from 0, the y on it, and the stretch of the band shown there:
  // {1, 0, 0, 75} puts the band's first 75 px at the top of the second page.
  std::vector<std::vector<Placement>> expected;  // per band
  int pages;
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's bytes.
void PrintTo(const PaginationCase& c, std::ostream* out) { *out << c.name; }

// A page of 100 px: margins at 0 and 100, footer 20 high (from 80); title 10 on the first page.
constexpr PageFrame kTitled{0, 100, 10, 0, 20};
// Header on every page (10), no title.
constexpr PageFrame kHeaded{0, 100, 0, 10, 20};

class PaginationTest : public ::testing::TestWithParam<PaginationCase> {};

TEST_P(PaginationTest, PlacesBands) {
  const PaginationCase& c = GetParam();
  Paginator paginator(c.frame);
  // One paginator takes the bands in turn, because each position depends on the room the earlier
  // ones used; expected needs an entry for each band, as it is indexed alike.
  for (std::size_t i = 0; i < c.bands.size(); ++i)
    EXPECT_EQ(paginator.Place(c.bands[i]), c.expected[i]) << "band " << i;
  EXPECT_EQ(paginator.PageCount(), c.pages);
}

// In kTitled bands end at 80, which leaves 70 on the first page and 80 on later ones; kHeaded
// leaves 70 on each. So a 75 px band skips the first page, and a 30 px band at y 70 would reach
// 100 and moves whole, despite its line bottoms. Bands taller than an empty page split: five 15 px
// lines take 75 of the 80, so the 200 px band breaks at 75 and 150. A 150 px line has no bottom
// within 70 and is cut at 70 and 140.
INSTANTIATE_TEST_SUITE_P(
    Paginator, PaginationTest,
    ::testing::Values(
        PaginationCase{"NoBandsGiveOnePage", kTitled, {}, {}, 1},
        PaginationCase{"BandsFollowTheTitle",
                       kTitled,
                       {{30, {}}, {30, {}}},
                       {{{0, 10, 0, 30}}, {{0, 40, 0, 30}}},
                       1},
        PaginationCase{"BandFillingTheRoomExactlyStays",
                       kTitled,
                       {{30, {}}, {40, {}}},
                       {{{0, 10, 0, 30}}, {{0, 40, 0, 40}}},
                       1},
        PaginationCase{"BandThatDoesNotFitMovesWholeToTheNextPage",
                       kTitled,
                       {{30, {}}, {30, {}}, {30, LineBottoms(10, 3)}},
                       {{{0, 10, 0, 30}}, {{0, 40, 0, 30}}, {{1, 0, 0, 30}}},
                       2},
        PaginationCase{"TitleOnlyOnTheFirstPage",
                       kTitled,
                       {{70, {}}, {80, {}}},
                       {{{0, 10, 0, 70}}, {{1, 0, 0, 80}}},
                       2},
        PaginationCase{"HeaderOnEveryPage",
                       kHeaded,
                       {{50, {}}, {50, {}}, {70, {}}},
                       {{{0, 10, 0, 50}}, {{1, 10, 0, 50}}, {{2, 10, 0, 70}}},
                       3},
        PaginationCase{
            "BandFittingOnlyAPageWithoutTitleMoves", kTitled, {{75, {}}}, {{{1, 0, 0, 75}}}, 2},
        PaginationCase{"TallBandStartsOnANewPageAndSplitsAtLineBottoms",
                       kTitled,
                       {{20, {}}, {200, LineBottoms(15, 13)}},  // 13 lines: 195, then 5 of rule
                       {{{0, 10, 0, 20}}, {{1, 0, 0, 75}, {2, 0, 75, 150}, {3, 0, 150, 200}}},
                       4},
        PaginationCase{"TallBandOnAPageWithoutBandsStartsThere",
                       kTitled,
                       {{100, LineBottoms(20, 5)}, {10, {}}},
                       {{{0, 10, 0, 60}, {1, 0, 60, 100}}, {{1, 40, 0, 10}}},
                       2},
        PaginationCase{"LineTallerThanThePageIsCut",
                       kHeaded,
                       {{150, {150}}},
                       {{{0, 10, 0, 70}, {1, 10, 70, 140}, {2, 10, 140, 150}}},
                       3},
        PaginationCase{"EmptyBandTakesNoRoom",
                       kHeaded,
                       {{0, {}}, {70, {}}},
                       {{{0, 10, 0, 0}}, {{0, 10, 0, 70}}},
                       1}),
    pattario::testing::CaseName<PaginationCase>);

TEST(PaginatorTest, FramePositions) {
  // The title sits below the header, at 38 + 12 = 50, and the footer starts at 1085 - 68 = 1017.
  // The empty page's room is counted from below the header, without the title's height.
  Paginator paginator({38, 1085, 50, 12, 68});
  EXPECT_DOUBLE_EQ(paginator.HeaderY(), 38);
  EXPECT_DOUBLE_EQ(paginator.TitleY(), 50);
  EXPECT_DOUBLE_EQ(paginator.FooterY(), 1017);
  EXPECT_DOUBLE_EQ(paginator.EmptyPageRoom(), 1017 - 50);
}

// Header and footer of 50 each use up the 100 px page, so no line fits. Place must still return
// and reach the band's end at 30; where the pieces fall is left open.
TEST(PaginatorTest, FrameWithoutRoomStillEnds) {
  Paginator paginator({0, 100, 0, 50, 50});
  auto placements = paginator.Place({30, {10, 20, 30}});
  ASSERT_FALSE(placements.empty());
  EXPECT_EQ(placements.back().To, 30);
}

}  // namespace
