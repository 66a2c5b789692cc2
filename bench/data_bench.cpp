// The article database layer on a table of 10,000 articles with 4 KB texts; goals:
//   open and move to the last record   goal < 150 ms
//   Next over all records              goal < 20 ms in total
//   Post of one changed record         goal: median < 5 ms
//   Post of two changed 50 MB texts    checked against the two texts read, which are bound
//                                      without a copy: time and peak memory reported
// Run: build/bench/data_bench  (the database is built once in a temporary folder).
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>

#include "store/articlestore.h"
#include "store/recordfile.h"
#include "tests/support/articledb.h"
#include "tests/support/tempdir.h"

namespace {

using pattario::ArticleStore;

constexpr int kArticles = 10000;
constexpr std::size_t kTextBytes = 4096;

// An RTF-like text of exactly kTextBytes bytes, different for every article.
std::string ArticleText(int article) {
  std::string text =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0 {\\fonttbl{\\f0\\fnil FreeSans;}}"
      "\\pard\\uc0\\plain\\uc0\\qj \\f0\\fs22 Articolo " +
      std::to_string(article) + ": ";
  while (text.size() < kTextBytes - 1)
    text += "l'appaltatore esegue le opere a regola d'arte citt\\u224  ";
  text.resize(kTextBytes - 1);
  return text + "}";
}

class BenchDatabase {
 public:
  BenchDatabase() {
    pattario::testing::CreateArticleDb(m_path);
    SQLite::Database db(m_path, SQLite::OPEN_READWRITE);
    pattario::testing::ArticleInserter inserter(db);
    for (int i = 0; i < kArticles; ++i) {
      // Stored out of order, so that opening really sorts.
      const int number = (i * 7919) % kArticles + 1;
      const std::string text = ArticleText(number);
      inserter.Add({number, "Articolo numero " + std::to_string(number) + " \u2013 oneri e obblighi",
                    text, text, number / 400 + 1, "Capitolo " + std::to_string(number / 400 + 1)});
    }
    inserter.Commit();
  }
  const std::string& Path() const { return m_path; }

 private:
  pattario::testing::TempDir m_folder{"bench"};
  std::string m_path = m_folder.File("datigenerali.sdb");
};

BenchDatabase& Database() {
  static BenchDatabase database;
  return database;
}

ArticleStore& OpenStore() {
  static ArticleStore store(Database().Path());
  return store;
}

// Start-up as the main window does it: connection, both tables, Last, and the editor's load
// of the last article's testomemo.
void BM_OpenAndLast(benchmark::State& state) {
  const std::string& path = Database().Path();
  for (auto _ : state) {
    auto store = std::make_unique<ArticleStore>(path);
    store->ZTable1.Last();
    benchmark::DoNotOptimize(store->ZTable1.FieldByName("testomemo").AsString().size());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = kArticles;
}
BENCHMARK(BM_OpenAndLast)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

void BM_NextOverAll(benchmark::State& state) {
  pattario::Table& table = OpenStore().ZTable1;
  for (auto _ : state) {
    table.First();
    int moves = 0;
    while (!table.Eof()) {
      table.Next();
      ++moves;
    }
    benchmark::DoNotOptimize(moves);
  }
}
BENCHMARK(BM_NextOverAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

// For comparison: a walk that reads every article's TestoArti the first time after opening
// (long texts are read on demand), into the record file.
void BM_RecordFileAfterOpen(benchmark::State& state) {
  struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  } nullBuffer;
  std::ostream nowhere(&nullBuffer);
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<ArticleStore>(Database().Path());
    state.ResumeTiming();
    benchmark::DoNotOptimize(pattario::WriteRecordFile(store->ZTable1, nowhere));
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordFileAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// One changed title posted: one UPDATE, committed on its own, then read back.
void BM_PostChangedTitle(benchmark::State& state) {
  pattario::Table& table = OpenStore().ZTable1;
  table.Last();
  static int counter = 0;
  for (auto _ : state) {
    table.Edit();
    table.FieldByName("DesArti").SetAsString("Titolo cambiato " + std::to_string(++counter));
    table.Post();
  }
}
BENCHMARK(BM_PostChangedTitle)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(60);

// The navigator's post: both 4 KB texts rewritten from the editor.
void BM_PostChangedTexts(benchmark::State& state) {
  pattario::Table& table = OpenStore().ZTable1;
  table.Last();
  static int counter = 0;
  for (auto _ : state) {
    const std::string text = ArticleText(++counter);
    table.Edit();
    table.FieldByName("TestoArti").SetAsString(text);
    table.FieldByName("testomemo").SetAsString(text);
    table.Post();
  }
}
BENCHMARK(BM_PostChangedTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(60);

// One article whose two texts are 50 MB each: the post writes both and checks, in the same
// statement, that the row still holds the two texts read.
void BM_PostOverLargeTexts(benchmark::State& state) {
  constexpr std::size_t kLargeBytes = std::size_t{50} << 20;
  pattario::testing::TempDir folder{"bench-large"};
  const std::string path = folder.File("datigenerali.sdb");
  const std::string first = std::string(kLargeBytes, 'a');
  pattario::testing::CreateArticleDb(path, {{1, "Grande", first, first, 1, "Capitolo"}});
  ArticleStore store(path);
  pattario::Table& table = store.ZTable1;
  table.Last();
  int counter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text(kLargeBytes, static_cast<char>('b' + ++counter % 20));
    state.ResumeTiming();
    table.Edit();
    table.FieldByName("TestoArti").SetAsString(text);
    table.FieldByName("testomemo").SetAsString(text);
    table.Post();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PostOverLargeTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
