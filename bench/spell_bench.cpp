// Italian spelling's speed. The checker's own work on an article of about 2 KB of real tender
// prose (the sample document's), on one paragraph (the most a keystroke's check reads: goal
// well under 5 ms), and one list of suggestions; then `pattario-cli spell` as a user starts it
// over 10,000 articles of about 2 KB of RTF with a misspelt word in each (40 distinct ones),
// timed as a whole process (goal: under 10 s).
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "spell/speller.h"
#include "tests/support/articledb.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"
#include "tests/support/toolrun.h"

namespace {

using namespace pattario;
namespace fs = std::filesystem;

const fs::path& Folder() {
  static const pattario::testing::TempDir folder("spell-bench");
  return folder.Path();
}

// The prose paragraphs of the sample tender document, its markup taken out.
const std::vector<std::string>& SampleParagraphs() {
  static const std::vector<std::string> paragraphs = [] {
    std::vector<std::string> found;
    const fs::path sample = fs::path(PATTARIO_SCHEMA).parent_path() / "sample.txt";
    std::ifstream in(sample);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || std::string("#=!~").find(line[0]) != std::string::npos) continue;
      if (line[0] == '<' || line[0] == '^' || line[0] == '>') line.erase(0, 2);
      for (const std::string marker : {"**", "//", "__"})
        for (std::size_t at; (at = line.find(marker)) != std::string::npos;) line.erase(at, 2);
      found.push_back(line);
    }
    return found;
  }();
  return paragraphs;
}

const char* const kTypos[] = {
    "appaltatroe", "contrato",   "lavroi",     "perchè",     "sicurezzza", "comunqe",   "pagamneto",
    "colaudo",     "direzzione", "esecuzzione", "capitolatto", "cantiree",  "progeto",   "subappalot",
    "penalle",     "colaudatore", "responsabille", "verballe", "colaudi",   "ordinee",   "materialli",
    "impiantto",   "colaudare",  "fornitrua",  "qualitá",    "quantitá",   "notificca", "garanziaa",
    "cauzzione",   "riserrve",   "sospenzione", "prorroga",   "scadenzza",   "interresi", "anticippazione",
    "ribbasso",    "offerrta",   "contabbilità", "stattto",  "liquidazzione"};

// Paragraphs of the sample, from the article's own starting point, until about 2 KB of plain
// text; a misspelt word in the first.
RichText Article(int number) {
  const std::vector<std::string>& pool = SampleParagraphs();
  TFontParams plain{"FreeSans", 11};
  RichText text;
  std::size_t size = 0;
  for (std::size_t i = static_cast<std::size_t>(number) * 7; size < 2000; ++i) {
    Paragraph paragraph;
    paragraph.Alignment = paJustify;
    std::string words = pool[i % pool.size()];
    if (text.Paragraphs.empty()) words = std::string(kTypos[number % std::size(kTypos)]) + " " + words;
    size += words.size();
    paragraph.Runs = {{words, plain}};
    text.Paragraphs.push_back(std::move(paragraph));
  }
  return text;
}

std::string PlainText(const RichText& text) {
  std::string plain;
  for (const std::string& line : PlainLines(text)) plain += line + "\n";
  return plain;
}

spell::Speller& Speller() {
  static const std::unique_ptr<spell::Speller> speller = [] {
    setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
    return spell::OpenItalianSpeller();
  }();
  return *speller;
}

void BM_CheckArticle(benchmark::State& state) {
  const std::string text = PlainText(Article(1));
  std::size_t words = 0, misspelt = 0;
  for (auto _ : state) {
    words = spell::WordsOf(text).size();
    misspelt = Speller().MisspeltWords(text).size();
    benchmark::DoNotOptimize(misspelt);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["words"] = static_cast<double>(words);
  state.counters["misspelt"] = static_cast<double>(misspelt);
}
BENCHMARK(BM_CheckArticle)->Unit(benchmark::kMicrosecond);

void BM_CheckLongestParagraph(benchmark::State& state) {
  std::string paragraph;
  for (const std::string& candidate : SampleParagraphs())
    if (candidate.size() > paragraph.size()) paragraph = candidate;
  for (auto _ : state) benchmark::DoNotOptimize(Speller().MisspeltWords(paragraph));
  state.counters["chars"] = static_cast<double>(paragraph.size());
}
BENCHMARK(BM_CheckLongestParagraph)->Unit(benchmark::kMicrosecond);

void BM_Suggestions(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Speller().Suggestions("appaltatroe"));
}
BENCHMARK(BM_Suggestions)->Unit(benchmark::kMillisecond);

void BM_SpellTool(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const std::string cli = testing::BuiltCli();
  const std::string path = (Folder() / "datigenerali.sdb").string();
  pattario::testing::CreateArticleDb(path);
  std::size_t bytes = 0;
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    pattario::testing::ArticleInserter inserter(db);
    for (int i = 1; i <= articles; ++i) {
      const std::string rtf = WriteRtf(Article(i));
      bytes += rtf.size();
      inserter.Add({i, "Articolo " + std::to_string(i), rtf, rtf, (i - 1) / 25 + 1, "Capitolo"});
    }
    inserter.Commit();
  }
  setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
  const std::string output = (Folder() / "spell.txt").string();
  // The machine is shared: the tool's own CPU time tells its cost when the wall clock waits.
  const auto childCpu = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  double cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = childCpu();
    const auto start = std::chrono::steady_clock::now();
    if (testing::SpawnTo({cli, "--db", path, "spell"}, output) != 0) {
      state.SkipWithError("pattario-cli spell failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu = childCpu() - cpuBefore;
  }
  state.counters["cpu_s"] = cpu;
  std::size_t lines = 0;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) ++lines;
  state.counters["article_KB"] = static_cast<double>(bytes) / articles / 1024.0;
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SpellTool)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
