#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using pattario::testing::RunCommand;

using pattario::testing::ReadFile;

TEST(CliTest, HelpListsOptionsAndUnknownCommandFails) {
  auto help = RunCommand(std::string(PATTARIO_CLI) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--db PATH"), std::string::npos);
  auto unknown = RunCommand(std::string(PATTARIO_CLI) + " no-such-command");
  EXPECT_NE(unknown.status, 0);
  EXPECT_NE(unknown.output.find("no-such-command"), std::string::npos);
}

// Options: an unknown one is a usage error (exit 2, with the usage) before anything runs, "--"
// ends the options, and a database named by hand must exist. The database and an existing
// output are left as they were whenever the command is refused.
TEST(CliTest, OptionsAreCheckedBeforeAnythingRuns) {
  const pattario::testing::TempDir temp("cli-options");
  const fs::path dir = temp.Path();
  const std::string cli = std::string("cd '") + dir.string() + "' && " + PATTARIO_CLI;
  ASSERT_EQ(RunCommand(cli + " init db.sdb --sample").status, 0);
  pattario::testing::WriteFile(dir / "old.rtf", "vecchio");
  const std::string database = ReadFile(dir / "db.sdb");

  struct Case {
    std::string arguments;
    int status;
    std::vector<std::string> said;
  };
  for (const Case& c : std::vector<Case>{
           {"--dbx db.sdb assemble old.rtf", 2, {"opzione sconosciuta: --dbx", "Uso: pattario-cli"}},
           {"--db db.sdb assemble --force old.rtf", 2, {"opzione sconosciuta: --force", "Uso: pattario-cli assemble"}},
           {"--db db.sdb report --layout Repo --pdf", 2, {"--pdf richiede un valore"}},
           {"--db db.sdb report --layout Repo --pdf old.rtf --pagine 3", 2, {"opzione sconosciuta: --pagine"}},
           {"--db missing.sdb recordfile old.rtf", 1, {"missing.sdb", "non esiste"}},
       }) {
    SCOPED_TRACE(c.arguments);
    const auto result = RunCommand(cli + " " + c.arguments);
    EXPECT_EQ(result.status, c.status) << result.output;
    for (const std::string& words : c.said) EXPECT_NE(result.output.find(words), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(dir / "old.rtf"), "vecchio");
    EXPECT_TRUE(pattario::testing::SameBytes(ReadFile(dir / "db.sdb"), database));
    EXPECT_FALSE(fs::exists(dir / "missing.sdb"));
  }

  // No output may replace the database, however its name is spelled.
  ASSERT_EQ(RunCommand("cd '" + dir.string() + "' && ln -s db.sdb link.sdb && cp old.rtf in.rtf").status, 0);
  for (const std::string& arguments : std::vector<std::string>{"--db db.sdb recordfile db.sdb", "--db db.sdb assemble ./db.sdb",
                                       "--db db.sdb report --layout Repo --pdf link.sdb",
                                       "--db db.sdb report --layout StCap --rtf " + (dir / "db.sdb").string(),
                                       std::string("--db db.sdb rtf-normalize in.rtf db.sdb")}) {
    SCOPED_TRACE(arguments);
    const auto result = RunCommand(cli + " " + arguments);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("\u00e8 il database in uso: scegliere un altro nome"), std::string::npos)
        << result.output;
    EXPECT_TRUE(pattario::testing::SameBytes(ReadFile(dir / "db.sdb"), database));
    EXPECT_TRUE(fs::is_symlink(dir / "link.sdb"));
  }

  // After "--" a name that looks like an option is a file name.
  const auto dashed = RunCommand(cli + " --db db.sdb assemble -- --composto.rtf");
  EXPECT_EQ(dashed.status, 0) << dashed.output;
  EXPECT_EQ(ReadFile(dir / "--composto.rtf").rfind("{\\rtf1", 0), 0u);
  // init makes the database it is named: no need for it to exist.
  EXPECT_EQ(RunCommand(cli + " --db nuovo.sdb init").status, 0);
  EXPECT_TRUE(fs::exists(dir / "nuovo.sdb"));
}

}  // namespace
