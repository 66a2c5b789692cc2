// The whole-document assembly: articles of about 2 KB of stored text each, assembled group by
// group (the program's road) and, for comparison, through the export and the import of the
// whole document at every group (the stepwise road, whose time grows with the square).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "preview/assembly.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/benchdocs.h"
#include "tests/support/tempdir.h"

namespace {

using namespace pattario;

struct Article {
  std::int32_t number;
  std::string title;
  std::string text;
};

const std::vector<Article>& Articles(std::size_t count) {
  static std::vector<Article> articles;
  while (articles.size() < count) {
    const int n = static_cast<int>(articles.size()) + 1;
    articles.push_back({n, "Articolo n\xC2\xB0 " + std::to_string(n) + " \xE2\x80\x94 qualit\xC3\xA0 {" +
                               std::to_string(n % 7) + "}",
                        testing::BenchProseRtf({.number = n, .italicColor = 0x800000})});
  }
  return articles;
}

void BM_Assemble(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<Article>& articles = Articles(count);
  std::size_t textBytes = 0;
  for (std::size_t i = 0; i < count; ++i) textBytes += articles[i].text.size();
  for (auto _ : state) {
    DocumentAssembler assembler;
    for (std::size_t i = 0; i < count; ++i)
      assembler.AppendArticle(articles[i].number, articles[i].title, articles[i].text);
    benchmark::DoNotOptimize(assembler.Document().Paragraphs.size());
  }
  state.counters["articles"] = static_cast<double>(count);
  state.counters["text_KB_per_article"] = static_cast<double>(textBytes) / count / 1024.0;
}
BENCHMARK(BM_Assemble)->Arg(100)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// The road through the export and the import of the whole document at every group.
void BM_Stepwise(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<Article>& articles = Articles(count);
  for (auto _ : state) {
    RichText document = ClearedDocument();
    for (std::size_t i = 0; i < count; ++i) {
      document = ReadRtf(WriteRtf(document) + HeadingGroup(articles[i].number, articles[i].title));
      document = ReadRtf(WriteRtf(document) + TextGroup(articles[i].text));
    }
    benchmark::DoNotOptimize(document.Paragraphs.size());
  }
  state.counters["articles"] = static_cast<double>(count);
}
BENCHMARK(BM_Stepwise)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The whole command without the display: a real database file, the table walk with its long
// texts read from the file, the assembly and the export of the document.
void BM_AssembleFromDatabaseAndWrite(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const pattario::testing::TempDir dir("bench");
  const std::string path = dir.File("datigenerali.sdb");
  {
    pattario::testing::CreateArticleDb(path);
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    pattario::testing::ArticleInserter inserter(db);
    for (const Article& article : Articles(count))
      inserter.Add({article.number, article.title, "", article.text, {}, ""});
    inserter.Commit();
  }
  std::size_t rtfBytes = 0;
  for (auto _ : state) {
    ArticleStore store(path);
    RichText document;
    AssembleDocument(store.ZTable1, document);
    rtfBytes = WriteRtf(document).size();
  }
  state.counters["articles"] = static_cast<double>(count);
  state.counters["rtf_MB"] = static_cast<double>(rtfBytes) / 1e6;
}
BENCHMARK(BM_AssembleFromDatabaseAndWrite)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
