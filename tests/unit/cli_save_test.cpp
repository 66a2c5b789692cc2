// Every file pattario-cli writes goes through the one safe save: a replaced file keeps its
// permissions and no temporary stays behind; a missing folder or a full disk is reported with
// the file's name and the cause in Italian, and an existing file of that name keeps its bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using pattario::testing::EntriesOf;
using pattario::testing::RunCommand;
using pattario::testing::ShellQuote;
using pattario::testing::TempDir;
using pattario::testing::WriteFile;

const std::string kOldContent = "contenuto vecchio da non perdere";

// A command of the batch tool that writes the file OUT.
struct Writer {
  const char* name;
  std::string arguments;  // OUT stands for the output file
};

class CliSaveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_temp.emplace("cli-save");
    s_dir = s_temp->Path();
    auto init = RunCommand(Cli("init " + ShellQuote(Db()) + " --sample"));
    ASSERT_EQ(init.status, 0) << init.output;
    auto source = RunCommand(Cli("--db " + ShellQuote(Db()) + " assemble " + ShellQuote(Source())));
    ASSERT_EQ(source.status, 0) << source.output;
  }
  static void TearDownTestSuite() { s_temp.reset(); }

  static std::string Cli(const std::string& arguments) {
    return std::string(PATTARIO_CLI) + " " + arguments;
  }
  static std::string Db() { return (s_dir / "datigenerali.sdb").string(); }
  static std::string Source() { return (s_dir / "origine.rtf").string(); }

  // Every writer, each producing more than 12 KB from the sample document.
  static std::vector<Writer> Writers() {
    const std::string db = "--db " + ShellQuote(Db()) + " ";
    return {
        {"assemble", db + "assemble OUT"},
        {"recordfile", db + "recordfile OUT"},
        {"report to PDF", db + "report --layout Repo --pdf OUT"},
        {"report to RTF", db + "report --layout Repo --rtf OUT"},
        {"rtf-normalize", "rtf-normalize " + ShellQuote(Source()) + " OUT"},
    };
  }
  static std::string WithOut(std::string arguments, const std::string& out) {
    return arguments.replace(arguments.find("OUT"), 3, ShellQuote(out));
  }

  // A fresh folder per case.
  fs::path Folder(const std::string& name) {
    const fs::path folder = s_dir / ("caso" + std::to_string(++m_cases)) / name;
    fs::create_directories(folder);
    return folder;
  }

  static std::optional<TempDir> s_temp;  // one database and source document for the suite
  static fs::path s_dir;
  int m_cases = 0;
};

std::optional<TempDir> CliSaveTest::s_temp;
fs::path CliSaveTest::s_dir;

TEST_F(CliSaveTest, ReplacedFileKeepsItsPermissionsAndNoTemporaryStays) {
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const fs::path folder = Folder("uscita");
    const fs::path out = folder / "documento";
    WriteFile(out, kOldContent);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto result = RunCommand(Cli(WithOut(writer.arguments, out)));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_GT(fs::file_size(out), 12u * 1024);
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"documento"});
  }
}

TEST_F(CliSaveTest, MissingFolderIsReportedInItalian) {
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const fs::path out = Folder("uscita") / "manca" / "documento";
    const auto result = RunCommand(Cli(WithOut(writer.arguments, out)));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "pattario-cli: errore: Il file \u00ab" + out.string() +
                                 "\u00bb non pu\u00f2 essere scritto: la cartella non esiste.\n");
    EXPECT_FALSE(fs::exists(out.parent_path()));
  }
}

// A disk of 16 KB in a private mount namespace (root only), holding the old file: no output
// fits, and the old file must come out of every failure byte for byte.
TEST_F(CliSaveTest, FullDiskKeepsTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  const fs::path disk = Folder("disco");
  const std::string out = (disk / "documento").string();
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const std::string script =
        "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 77\n"
        "printf %s '" +
        kOldContent + "' > \"$1/documento\" || exit 78\n" + Cli(WithOut(writer.arguments, out)) +
        "\n"
        "echo \"status:$?\"\n"
        "echo \"entries:$(ls -A \"$1\" | tr '\\n' ' ')\"\n"
        "echo content:\n"
        "cat \"$1/documento\"\n";
    const auto result = RunCommand("unshare -m sh -c " + ShellQuote(script) + " sh " + ShellQuote(disk));
    if (result.status == 77) GTEST_SKIP() << "no private mount here: " << result.output;
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("pattario-cli: errore: Il file \u00ab" + out +
                                 "\u00bb non pu\u00f2 essere scritto: il disco \u00e8 pieno.\n"
                                 "status:1\n"
                                 "entries:documento \n"
                                 "content:\n" +
                                 kOldContent),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_empty(disk));
  }
}

}  // namespace
