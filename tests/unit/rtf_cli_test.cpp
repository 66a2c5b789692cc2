// pattario-cli rtf-text and rtf-normalize on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtf/rtf.h"
#include "tests/support/process.h"

namespace {

using pattario::testing::RunCommand;

class RtfCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("pattario-rtf-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (m_dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path m_dir;
};

TEST_F(RtfCliTest, RtfTextPrintsTheEditorsLines) {
  const std::string in = Write("in.rtf", "{\\rtf1\\uc1 citt\\u224 a di\\par \\par {\\b bold}\\par }");
  const auto result = RunCommand(std::string(PATTARIO_CLI) + " rtf-text " + in);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "citt\u00e0 di\n\nbold\n");
}

TEST_F(RtfCliTest, RtfNormalizeWritesTheExportFormOfWhatItReads) {
  const std::string source = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\qc citt\\u224  {\\i \\{x\\}}\\par}";
  const std::string in = Write("in.rtf", source);
  const std::string out = (m_dir / "out.rtf").string();
  const auto result = RunCommand(std::string(PATTARIO_CLI) + " rtf-normalize " + in + " " + out);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(Read(out), pattario::WriteRtf(pattario::ReadRtf(source)));
  const std::string again = (m_dir / "again.rtf").string();
  EXPECT_EQ(RunCommand(std::string(PATTARIO_CLI) + " rtf-normalize " + out + " " + again).status, 0);
  EXPECT_EQ(Read(again), Read(out));
}

TEST_F(RtfCliTest, MissingFileAndWrongArgumentsFail) {
  const auto missing = RunCommand(std::string(PATTARIO_CLI) + " rtf-text " + (m_dir / "none.rtf").string());
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("none.rtf"), std::string::npos);
  EXPECT_EQ(RunCommand(std::string(PATTARIO_CLI) + " rtf-normalize onlyone").status, 2);
}

TEST_F(RtfCliTest, InputThatCannotBeReadIsNamedWithItsCause) {
  struct Case {
    std::string path;
    std::string cause;
  };
  for (const Case& c : {Case{(m_dir / "none.rtf").string(), "il file non esiste"},
                        Case{m_dir.string(), "\u00e8 una cartella"}}) {
    SCOPED_TRACE(c.path);
    const auto result = RunCommand(std::string(PATTARIO_CLI) + " rtf-text '" + c.path + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "pattario-cli: errore: Il file \u00ab" + c.path +
                                 "\u00bb non pu\u00f2 essere letto: " + c.cause + ".\n");
  }
}

}  // namespace
