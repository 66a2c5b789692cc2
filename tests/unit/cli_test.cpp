#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

using pattario::testing::RunCommand;

TEST(CliTest, HelpListsOptionsAndUnknownCommandFails) {
  auto help = RunCommand(std::string(PATTARIO_CLI) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--db PATH"), std::string::npos);
  auto unknown = RunCommand(std::string(PATTARIO_CLI) + " no-such-command");
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.output.find("no-such-command"), std::string::npos);
}

}  // namespace
