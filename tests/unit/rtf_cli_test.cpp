// pattario-cli rtf-text and rtf-normalize on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtf/rtf.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

using pattario::testing::RunCommand;

// Runs the pattario-cli program on files in a temporary folder and checks its exit status and
// output. Expected text comes either from literals or from calling ReadRtf, PlainLines and
// WriteRtf directly, so the command is held to what the library gives. Tests write their input
// with Write, pass the returned path to the command, and use Read for files the command has made.
class RtfCliTest : public ::testing::Test {
 protected:
  // Returns the full path, ready for a command line. A test may write the same name again, as the
  // loop over sources does with in.rtf.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (m_dir / name).string();
    pattario::testing::WriteFile(path, content);
    return path;
  }

  static std::string Read(const std::string& path) { return pattario::testing::ReadFile(path); }

  pattario::testing::TempDir m_temp{"rtf-cli"};
  // Initialised from m_temp, so it must stay declared after it: members are built in order of
  // declaration.
  const std::filesystem::path m_dir = m_temp.Path();
};

TEST_F(RtfCliTest, RtfTextPrintsTheEditorsLines) {
  const std::string in = Write("in.rtf", "{\\rtf1\\uc1 citt\\u224 a di\\par \\par {\\b bold}\\par }");
  const auto result = RunCommand(std::string(PATTARIO_CLI) + " rtf-text " + in);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "citt\u00e0 di\n\nbold\n");
}

// Each line gets a newline, the last one too, and a document without lines gives an empty string.
// This is the form in which rtf-text prints.
std::string JoinedLines(const std::string& source) {
  std::string text;
  for (const std::string& line : pattario::PlainLines(pattario::ReadRtf(source))) text += line + "\n";
  return text;
}

// A document of many lines of several runs each, larger than any one read of a pipe.
std::string LongDocument() {
  std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}";
  // Each pass adds about 65 bytes, so the whole is near 195,000. Font and style change within the
  // line, which splits it into several runs that must be joined again.
  for (int i = 0; i < 3000; ++i)
    rtf += "\\f0 Art. " + std::to_string(i) + " citt\\u224  {\\b grassetto}{\\f1\\i  corsivo} fine\\par ";
  return rtf + "}";
}

TEST_F(RtfCliTest, RtfTextPrintsWhatPlainLinesGive) {
  for (const std::string& source :
       {std::string(), std::string("a\n\n"), std::string("a\r\nb"), std::string("{\\rtf1 a\\par \\par b\\par }"),
        std::string("{\\rtf1 x{\\b y}{\\i z}\\par {\\b }\\par \\par }"),
        std::string("{\\rtf1 \\'e0 caf\xc3\xa9 \xe8\\par}"), LongDocument()}) {
    // Only the first 60 characters go into the trace, or a failure on the long document would
    // print all of it.
    SCOPED_TRACE(source.substr(0, 60));
    const std::string in = Write("in.rtf", source);
    const auto fromFile = RunCommand(std::string(PATTARIO_CLI) + " rtf-text " + in);
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.output, JoinedLines(source));
    // Through a pipe the file has no size to read it by.
    const auto fromPipe = RunCommand("cat " + in + " | " + PATTARIO_CLI + " rtf-text /dev/stdin");
    EXPECT_EQ(fromPipe.status, 0);
    EXPECT_EQ(fromPipe.output, fromFile.output);
  }
}

TEST_F(RtfCliTest, RtfNormalizeWritesTheExportFormOfWhatItReads) {
  const std::string source = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\qc citt\\u224  {\\i \\{x\\}}\\par}";
  const std::string in = Write("in.rtf", source);
  const std::string out = (m_dir / "out.rtf").string();
  const auto result = RunCommand(std::string(PATTARIO_CLI) + " rtf-normalize " + in + " " + out);
  EXPECT_EQ(result.status, 0) << result.output;
  // The expected text comes from the library's own reader and writer, so a change in the export
  // form needs no change here.
  EXPECT_EQ(Read(out), pattario::WriteRtf(pattario::ReadRtf(source)));
  const std::string again = (m_dir / "again.rtf").string();
  // Normalizing a file that is already in the export form must leave its bytes as they are.
  EXPECT_EQ(RunCommand(std::string(PATTARIO_CLI) + " rtf-normalize " + out + " " + again).status, 0);
  EXPECT_EQ(Read(again), Read(out));
}

TEST_F(RtfCliTest, MissingFileAndWrongArgumentsFail) {
  const auto missing = RunCommand(std::string(PATTARIO_CLI) + " rtf-text " + (m_dir / "none.rtf").string());
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("none.rtf"), std::string::npos);
  // One path where two are needed is a wrong argument, with status 2; a file that cannot be read
  // gives 1.
  EXPECT_EQ(RunCommand(std::string(PATTARIO_CLI) + " rtf-normalize onlyone").status, 2);
}

// The whole output is compared, so the message must be the only thing printed, with the path
// between « and » and the cause at its end.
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
