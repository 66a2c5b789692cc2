// The batch tool over generated files of 1,000, 10,000 and 100,000 articles of about 2 KB of
// RTF (in chapters of 25 articles), each run a whole process under GNU time (wall, CPU = user +
// system, peak resident set), side by side: `search` (a word of every text, a word of one
// text), `assemble`, and `report --layout Repo --rtf`. Goals: the cost linear in the articles
// and memory flat where the work streams: search of 100,000 under 100 MB and 5 s of CPU, of
// 10,000 under 0.5 s; assemble of 50,000 under 100 MB; the RTF report of 10,000 within 11
// times the 1,000 figure.
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/articledb.h"
#include "tests/support/benchdb.h"
#include "tests/support/benchdocs.h"
#include "tests/support/tempdir.h"

namespace {

using namespace pattario;
namespace fs = std::filesystem;

const fs::path& Folder() {
  static const pattario::testing::TempDir folder("linear-tool-bench");
  return folder.Path();
}

// Made once per size: five texts of about 2 KB, each article's made its own by its code.
std::string Database(int articles) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> variants;
    for (int variant = 0; variant < 5; ++variant)
      variants.push_back(testing::BenchArticleRtf(
          {.font = variant % 2 ? "Liberation Serif" : "FreeSans",
           .commas = true,
           .closing = "Riferimento " + std::string(testing::kBenchCodeMark) + ". "}));
    return variants;
  }();
  return testing::BenchDatabase(Folder(), articles, [](int i) {
    return testing::WithBenchCode(texts[static_cast<std::size_t>(i) % texts.size()], i);
  });
}

enum Work { SearchEvery, SearchOne, Assemble, ReportRtf };

// range(0): articles; range(1): the work.
void BM_Tool(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const auto work = static_cast<Work>(state.range(1));
  const std::string database = Database(articles);
  if (database.empty()) {
    state.SkipWithError("pattario-cli init failed");
    return;
  }
  const std::string out = (Folder() / "out.rtf").string();
  std::vector<std::string> argv = {testing::BuiltCli(), "--db", database};
  switch (work) {
    case SearchEvery:
      argv.insert(argv.end(), {"search", "citta"});
      break;
    case SearchOne:
      argv.insert(argv.end(), {"search", "rf000777"});
      break;
    case Assemble:
      argv.insert(argv.end(), {"assemble", out});
      break;
    case ReportRtf:
      argv.insert(argv.end(), {"report", "--layout", "Repo", "--rtf", out});
      break;
  }
  testing::ProcessRun best;
  for (auto _ : state) {
    const testing::ProcessRun run = testing::TimedRun(argv, Folder(), {0, 1});
    if (!run.ran) {
      state.SkipWithError("pattario-cli failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    if (!best.ran || run.cpuSeconds < best.cpuSeconds) best = run;
  }
  state.counters["cpu_s"] = best.cpuSeconds;
  state.counters["peak_MB"] = best.peakMegabytes;
  const char* names[] = {"search, every text", "search, one text", "assemble", "report Repo --rtf"};
  state.SetLabel(names[work]);
}
BENCHMARK(BM_Tool)
    ->ArgsProduct({{1000, 10000}, {SearchEvery, SearchOne, Assemble, ReportRtf}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Tool)
    ->ArgsProduct({{50000}, {Assemble}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Tool)
    ->ArgsProduct({{100000}, {SearchEvery, SearchOne}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
