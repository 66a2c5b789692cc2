#pragma once
// Table-driven tests name each case after its `name` field, so that test names and failures
// say which case ran (INSTANTIATE_TEST_SUITE_P(..., CaseName<Case>)); give each case type a
// PrintTo as well, or gtest prints the case as a dump of its bytes.
#include <gtest/gtest.h>

#include <string>

namespace pattario::testing {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.name);
}

}  // namespace pattario::testing
