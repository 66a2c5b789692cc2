// The batch tool over generated files of 1,000, 10,000 and 100,000 articles of about 2 KB of
// RTF (in chapters of 25 articles), each run a whole process under GNU time (wall, CPU = user +
// system, peak resident set), side by side: `search` (a word of every text, a word of one
// text), `assemble`, and `report --layout Repo --rtf`. Goals: the cost linear in the articles
// and memory flat where the work streams: search of 100,000 under 100 MB and 5 s of CPU, of
// 10,000 under 0.5 s; assemble of 50,000 under 100 MB; the RTF report of 10,000 within 11
// times the 1,000 figure.
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
  static const pattario::testing::TempDir folder("linear-tool-bench");
  return folder.Path();
}

// About 2 KB of RTF in the editor's export form, with "@@@@@@@@" where the article's own code
// goes: numbered paragraphs, alternately left-aligned and justified, a bold run, accented
// letters and a euro sign.
std::string ArticleRtf(int variant) {
  TFontParams plain{variant % 2 ? "Liberation Serif" : "FreeSans", 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  RichText text;
  std::string rtf;
  for (int i = 0; rtf.size() < 2000; ++i) {
    Paragraph paragraph;
    paragraph.Alignment = i % 2 ? paJustify : paLeft;
    paragraph.Runs = {{"Comma " + std::to_string(i + 1) + " ", bold},
                      {"L'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte; "
                       "l'importo \xC3\xA8 di \xE2\x82\xAC 12.500,00 pi\xC3\xB9 IVA, perch\xC3\xA9 "
                       "la citt\xC3\xA0 lo richiede. ",
                       plain}};
    if (i == 1) paragraph.Runs.push_back({"Riferimento @@@@@@@@. ", plain});
    text.Paragraphs.push_back(std::move(paragraph));
    rtf = WriteRtf(text);
  }
  return rtf;
}

// A file made by the program's own init, filled with bound parameters; made once per size.
std::string Database(int articles) {
  static std::map<int, std::string> made;
  if (auto found = made.find(articles); found != made.end()) return found->second;
  const std::string path =
      (Folder() / ("datigenerali-" + std::to_string(articles) + ".sdb")).string();
  std::vector<std::string> texts;
  for (int variant = 0; variant < 5; ++variant) texts.push_back(ArticleRtf(variant));
  const bool filled = testing::MakeBenchDatabase(testing::BuiltCli(), path, articles, [&](int i) {
    std::string text = texts[static_cast<std::size_t>(i) % texts.size()];
    const std::string number = std::to_string(i);
    text.replace(text.find("@@@@@@@@"), 8, "RF" + std::string(6 - number.size(), '0') + number);
    return text;
  });
  if (!filled) return {};
  made[articles] = path;
  return path;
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
