// Publishing as a user starts it from the batch tool, timed as a whole process under GNU time
// (wall, CPU, peak resident set), side by side with the rich-text report over the same file:
// pattario-cli publish OUT.pdf and OUT.rtf against pattario-cli report --layout Repo --pdf, over
// real database files of 1,000 and 10,000 articles of about 2 KB of RTF each.
// Goals: the PDF within twice the report's CPU time for 1,000 articles (the body laid out once,
// its layouts kept for painting); a peak under 300 MB for 10,000 (a body too long to keep is
// laid out a second time, its pages painted as they come and dropped).
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tests/support/articledb.h"
#include "tests/support/benchdb.h"
#include "tests/support/tempdir.h"

namespace {

using namespace pattario;
namespace fs = std::filesystem;

const fs::path& Folder() {
  static const pattario::testing::TempDir folder("publish-tool-bench");
  return folder.Path();
}

// Made once per size; 25 articles a chapter.
std::string Database(int articles) {
  return testing::BenchDatabase(Folder(), articles,
                                [](int i) { return testing::BenchArticleRtf(i, 2000); });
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
          ? std::vector<std::string>{testing::BuiltCli(), "--db", database, "report", "--layout", "Repo", "--pdf", out}
          : std::vector<std::string>{testing::BuiltCli(), "--db", database, "publish", out, "--title", "Capitolato"};
  testing::ProcessRun best;
  for (auto _ : state) {
    testing::ProcessRun run = testing::TimedRun(argv, Folder());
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
