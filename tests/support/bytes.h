#pragma once
// EXPECT_TRUE(SameBytes(actual, expected)) for large or binary contents: a failure shows the
// sizes and where the two first differ, not both contents whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pattario::testing {

inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const std::size_t offset = at.first - actual.begin();
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte "
         << offset << ": " << ::testing::PrintToString(actual.substr(offset, 60)) << " against "
         << ::testing::PrintToString(expected.substr(offset, 60));
}

}  // namespace pattario::testing
