// The batch tool's report run as a user starts it: pattario-cli --db DB report --layout Repo
// --pdf OUT over real database files of 1,000 and 10,000 articles of about 2 KB of RTF each,
// timed as a whole process under GNU time (wall, CPU, peak resident set). Goals: under 1 s of
// CPU for 1,000 articles, and a peak that does not grow with the number of pages (under 300 MB
// for 10,000 articles). And one article that is a single long text: a million formatting runs,
// two million paragraph breaks, or 10 MB of prose in one paragraph. Goal: a PDF in a few seconds
// each (under 15 s on a machine of two cores), memory of a few hundred MB.
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// Removed when the process ends.
const fs::path& Folder() {
  static const pattario::testing::TempDir folder("report-tool-bench");
  return folder.Path();
}

// Made once per size.
std::string Database(int articles) {
  return testing::BenchDatabase(Folder(), articles,
                                [](int i) { return testing::BenchArticleRtf(i, 2000); });
}

int PageCount(const std::string& toolOutput) {
  // "Repo: 1234 pagine di 1000 articoli in «…»"
  std::istringstream words(toolOutput);
  std::string layout;
  int pages = 0;
  words >> layout >> pages;
  return pages;
}

// range(0): articles; range(1): 0 for PDF, 1 for RTF.
void BM_ReportTool(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const bool rtf = state.range(1) == 1;
  const std::string database = Database(articles);
  if (database.empty()) {
    state.SkipWithError("pattario-cli init failed");
    return;
  }
  const std::string out = (Folder() / (rtf ? "repo.rtf" : "repo.pdf")).string();
  testing::ProcessRun best;
  for (auto _ : state) {
    testing::ProcessRun run = testing::TimedRun(
        {testing::BuiltCli(), "--db", database, "report", "--layout", "Repo", rtf ? "--rtf" : "--pdf", out}, Folder());
    if (!run.ran) {
      state.SkipWithError("pattario-cli report failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    if (!best.ran || run.cpuSeconds < best.cpuSeconds) {
      double peak = std::max(best.peakMegabytes, run.peakMegabytes);
      best = run;
      best.peakMegabytes = peak;
    }
  }
  state.counters["wall_s"] = best.wallSeconds;
  state.counters["cpu_s"] = best.cpuSeconds;
  state.counters["peak_MB"] = best.peakMegabytes;
  state.counters["pages"] = PageCount(best.output);
  state.counters["out_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  SQLite::Database db(database, SQLite::OPEN_READONLY);
  state.counters["article_KB"] =
      db.execAndGet("SELECT avg(length(TestoArti)) FROM pattcga").getDouble() / 1024.0;
  state.SetLabel(rtf ? "Repo --rtf" : "Repo --pdf");
}
BENCHMARK(BM_ReportTool)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ReportTool)
    ->Args({10000, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The text of the long article of each kind, in RTF and as the plain memo StCap prints.
struct LongText {
  std::string rtf;
  std::string memo;
};

LongText LongArticle(int kind) {
  LongText text;
  if (kind == 0) {  // one million runs, alternately bold and plain, in one paragraph
    text.rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 500000; ++i) text.rtf += "{\\b a}{\\b0 b}";
    text.rtf += "}";
    for (int i = 0; i < 500000; ++i) text.memo += "ab";
  } else if (kind == 1) {  // two million paragraph breaks
    text.rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 2000000; ++i) text.rtf += "\\par ";
    text.rtf += "}";
    text.memo.assign(2000000, '\n');
  } else {  // 10 MB of prose in one paragraph, a bold heading run every 500 bytes or so
    const std::string sentence =
        "L'appaltatore e' tenuto a eseguire le opere a perfetta regola d'arte, secondo le "
        "prescrizioni del presente capitolato. ";
    text.rtf = "{\\rtf1\\ansi ";
    for (int i = 0; text.rtf.size() < 10000000; ++i) {
      const std::string heading = "Art. " + std::to_string(i) + " ";
      text.rtf += "{\\b " + heading + "}";
      text.memo += heading;
      for (int j = 0; j < 4; ++j) {
        text.rtf += sentence;
        text.memo += sentence;
      }
    }
    text.rtf += "}";
  }
  return text;
}

std::string LongArticleDatabase(int kind) {
  static std::map<int, std::string> made;
  if (auto found = made.find(kind); found != made.end()) return found->second;
  const std::string path = (Folder() / ("lungo-" + std::to_string(kind) + ".sdb")).string();
  if (testing::SpawnTo({testing::BuiltCli(), "init", path}, "/dev/null") != 0) return {};
  const LongText text = LongArticle(kind);
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  SQLite::Statement insert(db,
                           "INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo, NumCap,"
                           " DesCap) VALUES (1, 'Articolo lungo', ?, ?, 1, 'Capitolo 1')");
  insert.bind(1, text.rtf);
  insert.bind(2, text.memo);
  insert.exec();
  made[kind] = path;
  return path;
}

// range(0): 0 a million runs, 1 two million paragraph breaks, 2 10 MB in one paragraph;
// range(1): 0 Repo (the RTF text), 1 StCap (the plain memo).
void BM_LongArticleTool(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string layout = state.range(1) == 0 ? "Repo" : "StCap";
  const std::string database = LongArticleDatabase(kind);
  if (database.empty()) {
    state.SkipWithError("pattario-cli init failed");
    return;
  }
  const std::string out = (Folder() / "lungo.pdf").string();
  testing::ProcessRun run;
  for (auto _ : state) {
    run = testing::TimedRun({testing::BuiltCli(), "--db", database, "report", "--layout", layout, "--pdf", out}, Folder());
    if (!run.ran) {
      state.SkipWithError("pattario-cli report failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
  }
  state.counters["wall_s"] = run.wallSeconds;
  state.counters["cpu_s"] = run.cpuSeconds;
  state.counters["peak_MB"] = run.peakMegabytes;
  state.counters["pages"] = PageCount(run.output);
  const char* kinds[] = {"1M runs", "2M \\par", "10 MB paragraph"};
  state.SetLabel(std::string(kinds[kind]) + ", " + layout);
}
BENCHMARK(BM_LongArticleTool)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
