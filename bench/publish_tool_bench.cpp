// Publishing as a user starts it from the batch tool, timed as a whole process under GNU time
// (wall, CPU, peak resident set), side by side with the rich-text report over the same file:
// pattario-cli publish OUT.pdf and OUT.rtf against pattario-cli report --layout Repo --pdf, over
// real database files of 1,000 and 10,000 articles of about 2 KB of RTF each.
// Goals: the PDF within twice the report's CPU time for 1,000 articles; a peak under 300 MB
// for 10,000 (the body's pages are painted as they come and dropped).
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tests/support/articledb.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

using namespace pattario;
namespace fs = std::filesystem;

std::string Cli() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "pattario-cli").string();
}

const fs::path& Folder() {
  static const pattario::testing::TempDir folder("publish-tool-bench");
  return folder.Path();
}

// About targetBytes of RTF in the editor's export form: numbered paragraphs, alternately
// left-aligned and justified, a bold run, accented letters and a euro sign.
std::string ArticleRtf(int number, std::size_t targetBytes) {
  TFontParams plain{"FreeSans", 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  RichText text;
  std::string rtf;
  for (int i = 0; rtf.size() < targetBytes; ++i) {
    Paragraph paragraph;
    paragraph.Alignment = i % 2 ? paJustify : paLeft;
    paragraph.Runs.push_back({"Art. " + std::to_string(number) + "." + std::to_string(i) + " ", bold});
    paragraph.Runs.push_back({"L'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte; "
                              "l'importo \xC3\xA8 di \xE2\x82\xAC 12.500,00 pi\xC3\xB9 IVA, "
                              "perch\xC3\xA9 la citt\xC3\xA0 lo richiede. ",
                              plain});
    text.Paragraphs.push_back(std::move(paragraph));
    rtf = WriteRtf(text);
  }
  return rtf;
}

int Spawn(const std::vector<std::string>& argv, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Made once per size by the program's own init, filled with bound parameters; 25 articles a
// chapter.
std::string Database(int articles) {
  static std::map<int, std::string> made;
  if (auto found = made.find(articles); found != made.end()) return found->second;
  const std::string path = (Folder() / ("datigenerali-" + std::to_string(articles) + ".sdb")).string();
  if (Spawn({Cli(), "init", path}, "/dev/null") != 0) return {};
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  pattario::testing::ArticleInserter inserter(db);
  for (int i = 1; i <= articles; ++i) {
    const std::string text = ArticleRtf(i, 2000);
    inserter.Add({i, "Articolo " + std::to_string(i), text, text, (i - 1) / 25 + 1,
                  "Capitolo " + std::to_string((i - 1) / 25 + 1)});
  }
  inserter.Commit();
  made[articles] = path;
  return path;
}

struct ProcessRun {
  bool ran = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMegabytes = 0;
};

ProcessRun Timed(const std::vector<std::string>& argv) {
  const std::string times = (Folder() / "time.txt").string();
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", times};
  timed.insert(timed.end(), argv.begin(), argv.end());
  ProcessRun run;
  if (Spawn(timed, (Folder() / "stdout.txt").string()) != 0) return run;
  double user = 0, system = 0;
  long peakKb = 0;
  std::ifstream in(times);
  if (!(in >> run.wallSeconds >> user >> system >> peakKb)) return run;
  run.cpuSeconds = user + system;
  run.peakMegabytes = peakKb / 1024.0;
  run.ran = true;
  return run;
}

enum Tool { kReportPdf, kPublishPdf, kPublishRtf };

// range(0): articles; range(1): the tool.
void BM_PublishTool(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const Tool tool = static_cast<Tool>(state.range(1));
  const std::string database = Database(articles);
  if (database.empty()) {
    state.SkipWithError("pattario-cli init failed");
    return;
  }
  const std::string out = (Folder() / (tool == kPublishRtf ? "out.rtf" : "out.pdf")).string();
  const std::vector<std::string> argv =
      tool == kReportPdf
          ? std::vector<std::string>{Cli(), "--db", database, "report", "--layout", "Repo", "--pdf", out}
          : std::vector<std::string>{Cli(), "--db", database, "publish", out, "--title", "Capitolato"};
  ProcessRun best;
  for (auto _ : state) {
    ProcessRun run = Timed(argv);
    if (!run.ran) {
      state.SkipWithError("pattario-cli failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    if (!best.ran || run.cpuSeconds < best.cpuSeconds) {
      const double peak = std::max(best.peakMegabytes, run.peakMegabytes);
      best = run;
      best.peakMegabytes = peak;
    }
  }
  state.counters["wall_s"] = best.wallSeconds;
  state.counters["cpu_s"] = best.cpuSeconds;
  state.counters["peak_MB"] = best.peakMegabytes;
  state.counters["out_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  state.SetLabel(tool == kReportPdf ? "report Repo --pdf" : tool == kPublishPdf ? "publish .pdf" : "publish .rtf");
}
BENCHMARK(BM_PublishTool)
    ->ArgsProduct({{1000}, {kReportPdf, kPublishPdf, kPublishRtf}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PublishTool)
    ->ArgsProduct({{10000}, {kReportPdf, kPublishPdf}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
