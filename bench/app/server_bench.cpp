// The main window on a SQLite file and on a PostgreSQL server side by side, in one run, over
// the same tender of 10,000 articles of about 2 KB of RTF (goal: the server within 1.5 times
// the file):
// - start-up: the window made, shown, and the toolkit with nothing left to do (as
//   BM_StartUpToShownWindow measures it), the outline included;
// - the outline read by itself over the record set's rows (the empty-text marks need every
//   text's size);
// - moves: next and prior through the navigator until the toolkit has nothing left to do (as
//   BM_NextPriorWithEditorReload measures them).
// The server is a private one started in a temporary folder (tests/support/pgserver.h). After
// the timings, with PATTARIO_BENCH_STATEMENTS=1, one start-up and ten moves are run again with
// the server logging every statement, and the statements of each are listed with their counts
// on standard error (the round trips a move and a start-up cost). Needs a display.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "app/pattariop.h"
#include "platform/data/connection.h"
#include "outline/outline.h"
#include "platform/gtk/errormessage.h"
#include "store/articlestore.h"
#include "store/tendercopy.h"
#include "store/tenderfile.h"
#include "tests/support/articledb.h"
#include "tests/support/benchdocs.h"
#include "tests/support/benchgtk.h"
#include "tests/support/pgserver.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

constexpr int kArticles = 10000;

const std::filesystem::path& BenchFolder() {
  static const testing::TempDir folder("server-bench");
  return folder.Path();
}

// The tender as a file, made once.
const std::string& FileTender() {
  static const std::string path = [] {
    const std::string file = (BenchFolder() / "datigenerali.sdb").string();
    testing::CreateArticleDb(file);
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    testing::ArticleInserter inserter(db);
    for (int i = 1; i <= kArticles; ++i) {
      const std::string text = testing::BenchArticleRtf(i, 2000);
      inserter.Add({i, "Articolo " + std::to_string(i), text, text, (i - 1) / 25 + 1,
                    "Capitolo " + std::to_string((i - 1) / 25 + 1)});
    }
    inserter.Commit();
    return file;
  }();
  return path;
}

// The same tender on the private server, copied as pattario-cli copy does.
const std::string& ServerTender() {
  // Never destroyed: the cluster goes whole when the server stops at the end of main.
  static testing::PgDatabase* database = new testing::PgDatabase;
  static const std::string uri = [] {
    Connection from(FileTender()), to(database->Uri());
    to.Execute("BEGIN");
    FillNewTender(to, NewTenderContent::Empty);
    CopyTender(from, to);
    to.Execute("COMMIT");
    to.Execute("ANALYZE");
    return database->Uri();
  }();
  return uri;
}

const std::string& TenderOn(int backend) { return backend == 0 ? FileTender() : ServerTender(); }
const char* BackendName(int backend) { return backend == 0 ? "SQLite" : "PostgreSQL"; }

void BM_StartUp10000Articles(benchmark::State& state) {
  const std::string& tender = TenderOn(static_cast<int>(state.range(0)));
  state.SetLabel(BackendName(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    TPattarioF window(tender);
    PattarioF = &window;
    window.show();
    testing::BenchSettle();
    benchmark::DoNotOptimize(window.RichMemo1.CharCount());
    if (window.ArticleOutline.ShownArticles().size() != kArticles) state.SkipWithError("the outline is not whole");
    state.PauseTiming();
    PattarioF = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUp10000Articles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_NextPrior10000Articles(benchmark::State& state) {
  const std::string& tender = TenderOn(static_cast<int>(state.range(0)));
  state.SetLabel(BackendName(static_cast<int>(state.range(0))));
  TPattarioF window(tender);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  window.DBNavigator1.BtnClick(nbFirst);
  testing::BenchSettle();
  int moves = 0;
  for (auto _ : state) {
    // Back and forth over the first hundred articles.
    window.DBNavigator1.BtnClick((moves++ / 100) % 2 == 0 ? nbNext : nbPrior);
    testing::BenchSettle();
  }
  PattarioF = nullptr;
}
BENCHMARK(BM_NextPrior10000Articles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The outline over the record set's own rows (no other program wrote): the short columns from
// memory, the empty-text mark from every text's size (and the short texts' bytes).
void BM_ReadOutline10000Articles(benchmark::State& state) {
  const std::string& tender = TenderOn(static_cast<int>(state.range(0)));
  state.SetLabel(BackendName(static_cast<int>(state.range(0))));
  ArticleStore store(tender);
  for (auto _ : state) {
    const Outline outline = ReadOutline(store.ZConnection1, store.ZTable1);
    if (outline.Articles.size() != kArticles) state.SkipWithError("the outline is not whole");
  }
}
BENCHMARK(BM_ReadOutline10000Articles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's log from `from` on: the statements it ran, each with its count, most first.
std::string StatementsSince(std::size_t from) {
  const std::string log = testing::ReadFile(testing::PgServer::Shared().Folder() / "server.log");
  std::map<std::string, int> counts;
  std::istringstream lines(log.substr(std::min(from, log.size())));
  int total = 0;
  for (std::string line; std::getline(lines, line);) {
    for (const char* marker : {"LOG:  statement: ", "LOG:  execute "}) {
      const std::size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      std::string statement = line.substr(at + std::string(marker).size());
      if (const std::size_t colon = statement.find(": "); marker[6] == 'e' && colon != std::string::npos)
        statement = statement.substr(colon + 2);  // "execute NAME: SQL"
      if (statement.size() > 160) statement = statement.substr(0, 160) + "...";
      ++counts[statement];
      ++total;
    }
  }
  std::multimap<int, std::string, std::greater<>> ordered;
  for (const auto& [statement, count] : counts) ordered.emplace(count, statement);
  std::string listing = "  " + std::to_string(total) + " statements\n";
  for (const auto& [count, statement] : ordered) listing += "  " + std::to_string(count) + " x " + statement + "\n";
  return listing;
}

std::size_t LogSize() {
  std::error_code error;
  const auto size = std::filesystem::file_size(testing::PgServer::Shared().Folder() / "server.log", error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// Lists the statements of one start-up and of ten moves on the server (stderr).
void ListServerStatements() {
  const std::string& tender = ServerTender();
  testing::PgClient admin(testing::PgServer::Shared().Uri("postgres"));
  admin.Exec("ALTER SYSTEM SET log_statement = 'all'");
  admin.Exec("SELECT pg_reload_conf()");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::size_t mark = LogSize();
  {
    TPattarioF window(tender);
    PattarioF = &window;
    window.show();
    testing::BenchSettle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::cerr << "Server statements of one start-up on " << kArticles << " articles:\n" << StatementsSince(mark);
    window.DBNavigator1.BtnClick(nbFirst);  // the window opens on the last article
    testing::BenchSettle();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    mark = LogSize();
    for (int i = 0; i < 10; ++i) {
      window.DBNavigator1.BtnClick(nbNext);
      testing::BenchSettle();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::cerr << "Server statements of ten moves (next):\n" << StatementsSince(mark);
    PattarioF = nullptr;
  }
  admin.Exec("ALTER SYSTEM RESET log_statement");
  admin.Exec("SELECT pg_reload_conf()");
}

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  pattario::InstallDefaultErrorHandler();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const char* list = std::getenv("PATTARIO_BENCH_STATEMENTS");
  if (list && std::string(list) == "1") pattario::ListServerStatements();
  benchmark::Shutdown();
  pattario::testing::PgServer::StopShared();
  return 0;
}
