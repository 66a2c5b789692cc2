// The model's compact parts: a paragraph's run list behaves as a vector of runs, and a font
// name is held once for the whole program.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario {
namespace {

// Gives runs that differ in text alone, so a run that ends up in the wrong place shows by its
// text.
TextRun Plain(const std::string& text) { return TextRun{text, TFontParams{"FreeSans", 10}}; }

// Every editing step gives the runs a std::vector would hold after the same step; the long
// text shows that runs moved by a growth keep their text.
TEST(RunListTest, EditsGiveTheRunsAVectorWould) {
  // A hundred characters do not fit in the buffer inside a std::string, so the text lives on the
  // heap and a run moved wrongly would lose or share it.
  const std::string longText(100, 'x');
  using Step = std::function<void(RunList&, std::vector<TextRun>&)>;
  // The steps work on one list in this order, each starting from what the step before it left, so
  // a new or moved step must respect the positions used later. The first leaves nine runs and the
  // second ten; erasing the range keeps the first run and the last two, pop_back leaves two, the
  // vector step makes three, and the final step ends with one. Steps that copy, move or assign
  // leave the expected vector alone, because the content must not change.
  const std::vector<std::pair<std::string, Step>> steps = {
      {"push_back", [&](auto& l, auto& v) { for (int i = 0; i < 9; ++i) { l.push_back(Plain(longText + std::to_string(i))); v.push_back(Plain(longText + std::to_string(i))); } }},
      {"push_back of its own run", [](auto& l, auto& v) { l.push_back(l[0]); v.push_back(v[0]); }},
      {"emplace_back", [](auto& l, auto& v) { l.emplace_back("e", TFontParams{"Arial", 12}); v.emplace_back(TextRun{"e", TFontParams{"Arial", 12}}); }},
      {"insert at front", [](auto& l, auto& v) { l.insert(l.begin(), Plain("f")); v.insert(v.begin(), Plain("f")); }},
      {"insert in the middle", [](auto& l, auto& v) { l.insert(l.begin() + 3, Plain("m")); v.insert(v.begin() + 3, Plain("m")); }},
      {"insert its own range", [](auto& l, auto& v) { l.insert(l.begin() + 1, l.begin() + 2, l.begin() + 6); v.insert(v.begin() + 1, v.begin() + 2, v.begin() + 6); }},
      {"erase one", [](auto& l, auto& v) { l.erase(l.begin() + 2); v.erase(v.begin() + 2); }},
      {"erase a range", [](auto& l, auto& v) { l.erase(l.begin() + 1, l.end() - 2); v.erase(v.begin() + 1, v.end() - 2); }},
      {"erase nothing", [](auto& l, auto& v) { l.erase(l.begin(), l.begin()); v.erase(v.begin(), v.begin()); }},
      {"pop_back", [](auto& l, auto& v) { l.pop_back(); v.pop_back(); }},
      {"copy", [](auto& l, auto&) { const RunList copy = l; l = RunList{}; l = copy; }},
      {"self-assignment", [](auto& l, auto&) { RunList& same = l; l = same; }},
      {"move", [](auto& l, auto&) { RunList moved = std::move(l); l = std::move(moved); }},
      {"from a vector", [](auto& l, auto& v) { v.push_back(Plain("v")); l = RunList(v); }},
      {"clear, then reuse", [](auto& l, auto& v) { l.clear(); v.clear(); l.push_back(Plain("r")); v.push_back(Plain("r")); }},
  };
  RunList list;
  std::vector<TextRun> expected;
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step(list, expected);
    // Sizes must agree before the contents are compared and before front and back are read.
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list, RunList(expected));
    // The same comparison again through the iterators, so they are checked apart from the list's
    // own operator==.
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin(), expected.end()));
    // front, back and rbegin may not be read on an empty vector.
    if (!expected.empty()) {
      EXPECT_EQ(list.front(), expected.front());
      EXPECT_EQ(list.back(), expected.back());
      EXPECT_EQ(*list.rbegin(), expected.back());
    }
  }
  // The size is the first index past the end, so at must throw there.
  EXPECT_THROW(list.at(list.size()), std::out_of_range);
}

// One handle per name, from any thread; the empty name is the default.
TEST(FontNameTest, EqualNamesShareOneHandleFromAnyThread) {
  // A handle made without a name and one made from "" must be the same, so the default has a
  // single form.
  EXPECT_TRUE(FontName().empty());
  EXPECT_EQ(FontName(""), FontName());
  EXPECT_EQ(FontName("Liberation Serif"), FontName(std::string("Liberation Serif")));
  EXPECT_NE(FontName("Liberation Serif"), FontName("Liberation Sans"));
  EXPECT_EQ(FontName("Città Ünicode").str(), "Città Ünicode");

  std::vector<std::vector<FontName>> made(4);
  std::vector<std::thread> threads;
  // The outer vector has its full size before a thread starts, and each thread fills only its own
  // entry, so the threads meet only inside FontName. The index t is captured by value because the
  // loop goes on changing it.
  for (std::size_t t = 0; t < made.size(); ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < 3000; ++i) made[t].emplace_back("Carattere " + std::to_string(i));
    });
  // Joining comes before the results are read, and a thread still joinable when destroyed would
  // end the program.
  for (std::thread& thread : threads) thread.join();
  // Each name was made four times, once in each thread, and is compared with a handle made here.
  // Equality with that one means that all four are equal to each other as well.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "Carattere " + std::to_string(i);
    for (const auto& names : made) {
      EXPECT_EQ(names[static_cast<std::size_t>(i)], FontName(name));
      EXPECT_EQ(names[static_cast<std::size_t>(i)].str(), name);
    }
  }
}

}  // namespace
}  // namespace pattario
