// The outline of the articles and "Cerca negli articoli" over a real database file of 10,000
// articles (and one of 100,000 for the search), each with about 2 KB of stored text in
// testomemo and as much in TestoArti (a move of the record set reads both): reading the
// outline (short columns; the walk of the record set when the file changed under it),
// building the search index (every text read and folded), and one search once the index is
// built.
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outline/outline.h"
#include "outline/search.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/benchdocs.h"
#include "tests/support/tempdir.h"

namespace {

using namespace pattario;

constexpr int kArticles = 10000;
constexpr int kManyArticles = 100000;

// The database file, made once for all benchmarks and removed at exit.
class Database {
 public:
  explicit Database(int articles = kArticles)
      : m_articles(articles), m_path(m_dir.File("datigenerali.sdb")) {
    pattario::testing::CreateArticleDb(m_path);
    SQLite::Database db(m_path, SQLite::OPEN_READWRITE);
    // A handful of texts, each made unique by its reference code.
    std::vector<std::string> texts;
    for (int variant = 0; variant < 5; ++variant)
      texts.push_back(pattario::testing::BenchProseRtf(
          {.number = variant,
           .quotes = pattario::testing::BenchQuotes::Guillemets,
           .turn = variant,
           .closing = "Riferimento " + std::string(pattario::testing::kBenchCodeMark) + "."}));
    pattario::testing::ArticleInserter inserter(db);
    for (int n = 1; n <= articles; ++n) {
      const std::string text = pattario::testing::WithBenchCode(texts[n % texts.size()], n);
      const int chapter = (n - 1) / 50 + 1;
      inserter.Add({n, "Articolo n\xC2\xB0 " + std::to_string(n) + " \xE2\x80\x94 opere di qualit\xC3\xA0", text,
                    text, chapter, "Capitolo " + std::to_string(chapter) + " \xE2\x80\x94 lavori edili"});
      m_textBytes += text.size();
    }
    inserter.Commit();
  }
  const std::string& Path() const { return m_path; }
  double TextKBPerArticle() const {
    return static_cast<double>(m_textBytes) / m_articles / 1024.0;
  }

 private:
  int m_articles;
  pattario::testing::TempDir m_dir{"outline-bench"};
  std::string m_path;
  std::size_t m_textBytes = 0;
};

Database& TheDatabase() {
  static Database database;
  return database;
}

Database& TheLargeDatabase() {
  static Database database(kManyArticles);
  return database;
}

void BM_ReadOutline(benchmark::State& state) {
  ArticleStore store(TheDatabase().Path());
  // The record the user is on: the cursor comes back to it after the walk.
  const int home = static_cast<int>(state.range(0));
  for (int at = 1; at < home; ++at) store.ZTable1.Next();
  std::size_t chapters = 0;
  for (auto _ : state) {
    const Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
    chapters = outline.Chapters.size();
  }
  state.counters["articles"] = store.ZTable1.RecordCount();
  state.counters["chapters"] = static_cast<double>(chapters);
  state.counters["text_KB_per_article"] = TheDatabase().TextKBPerArticle();
}
BENCHMARK(BM_ReadOutline)->Arg(1)->Arg(kArticles / 2)->Unit(benchmark::kMillisecond);

// The same outline when the file changed under the record set (another program added an
// article): the record set itself is walked, reading both long texts at every move.
void BM_ReadOutlineByWalk(benchmark::State& state) {
  const std::filesystem::path copy =
      std::filesystem::path(TheDatabase().Path()).replace_filename("changed.sdb");
  std::filesystem::copy_file(TheDatabase().Path(), copy,
                             std::filesystem::copy_options::overwrite_existing);
  {
    ArticleStore store(copy.string());
    SQLite::Database other(copy.string(), SQLite::OPEN_READWRITE);
    other.exec("INSERT INTO pattcga (NumArti, DesArti) VALUES (10001, 'Aggiunto da altri')");
    for (auto _ : state) {
      const Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
      benchmark::DoNotOptimize(outline.Articles.size());
    }
    state.counters["articles"] = store.ZTable1.RecordCount();
  }
  std::filesystem::remove(copy);
}
BENCHMARK(BM_ReadOutlineByWalk)->Unit(benchmark::kMillisecond);

void BM_BuildSearchIndex(benchmark::State& state) {
  ArticleStore store(TheDatabase().Path());
  Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
  for (auto _ : state) {
    const SearchIndex index = SearchIndex::Build(store.ZTable1, outline);
    benchmark::DoNotOptimize(index.ArticleCount());
  }
  state.counters["articles"] = static_cast<double>(outline.Articles.size());
}
BENCHMARK(BM_BuildSearchIndex)->Unit(benchmark::kMillisecond);

// One keystroke's search once the index is built, as the window asks for it (the hits it
// lists detailed), over 10,000 and 100,000 articles (goal: under 100 ms): a word of every
// text, a word of one text only, a phrase over a change of formatting, a word of none, and
// one letter.
constexpr std::size_t kListed = 200;  // OutlineView::kHitsListed
void BM_Search(benchmark::State& state, const std::string& query) {
  struct Built {
    std::unique_ptr<ArticleStore> store;
    Outline outline;
    SearchIndex index;
  };
  static std::map<int, Built> built;
  const int articles = static_cast<int>(state.range(0));
  Built& b = built[articles];
  if (!b.store) {
    b.store = std::make_unique<ArticleStore>(
        (articles == kArticles ? TheDatabase() : TheLargeDatabase()).Path());
    b.outline = ReadOutline(b.store->ZConnection1, b.store->ZTable1);
    b.index = SearchIndex::Build(b.store->ZTable1, b.outline);
  }
  std::size_t hits = 0;
  for (auto _ : state) hits = b.index.Find(query, kListed).size();
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_Search, every_text, std::string("QUALITA CERTIFICATA"))
    ->Arg(kArticles)->Arg(kManyArticles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, one_text, std::string("rf004321"))
    ->Arg(kArticles)->Arg(kManyArticles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, phrase, std::string("sicurezza; la direzione"))
    ->Arg(kArticles)->Arg(kManyArticles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, no_text, std::string("perche no"))
    ->Arg(kArticles)->Arg(kManyArticles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, one_letter, std::string("e"))
    ->Arg(kArticles)->Arg(kManyArticles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
