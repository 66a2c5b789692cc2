// The main window on realistic files, until the toolkit has nothing left to do: start-up to
// the shown window on 1,000 articles, and with a last article of 400 KB (goal under 1 s);
// next and prior over articles of 20, 100 and 400 KB of RTF (goals 50, 150, 500 ms); the
// preview window's assembly of 1,000 and 10,000 articles of 2 KB; and the report preview of
// Repo over 1,000 articles opened from the window beside the batch tool's run of the same
// report (goal: within 1.3 times the batch tool); a move onto an article of 1 and 10 MB; the
// outline band over 10,000 articles: a search from the end of the typing's pause to the
// narrowed outline, and a click on an article far from the current one; a key typed into a
// memo holding a long one-line field; the Repo preview of 10,000 and 100,000 articles (time
// to the first page, to the last, memory). Needs a display.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <sys/resource.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/reportpreview.h"
#include "platform/rtf/rtf.h"
#include "preview/vistastampa.h"
#include "reports/repp.h"
#include "tests/support/articledb.h"
#include "tests/support/benchdocs.h"
#include "tests/support/benchgtk.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

// `articles` articles of about `textBytes` of RTF each; the last one of `lastBytes` when given.
// The benchmarks' files, removed when the process ends.
const std::filesystem::path& BenchFolder() {
  static const testing::TempDir folder("mainwindow-bench");
  return folder.Path();
}

std::string MakeDatabase(int articles, std::size_t textBytes, std::size_t lastBytes = 0) {
  auto path = BenchFolder() / ("datigenerali-" + std::to_string(articles) + "-" +
                               std::to_string(textBytes) + "-" + std::to_string(lastBytes) + ".sdb");
  std::filesystem::remove(path);
  testing::CreateArticleDb(path.string());
  SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
  testing::ArticleInserter inserter(db);
  for (int i = 1; i <= articles; ++i) {
    std::string text = testing::BenchArticleRtf(i, i == articles && lastBytes ? lastBytes : textBytes);
    inserter.Add({i, "Articolo " + std::to_string(i), text, text, (i - 1) / 25 + 1,
                  "Capitolo " + std::to_string((i - 1) / 25 + 1)});
  }
  inserter.Commit();
  return path.string();
}

// Start-up on 1,000 articles of 2 KB; the second case's last article (where the window opens)
// is of 400 KB.
void BM_StartUpToShownWindow(benchmark::State& state) {
  const std::string path = MakeDatabase(1000, 2000, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    TPattarioF window(path);
    PattarioF = &window;
    window.show();
    testing::BenchSettle();
    benchmark::DoNotOptimize(window.RichMemo1.CharCount());
    state.PauseTiming();
    PattarioF = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToShownWindow)->Arg(0)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(5);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 100,000 articles of about 2 KB (a few texts, each used again) in `chapters` chapters.
std::string MakeLargeDatabase(int chapters) {
  constexpr int kArticles = 100000;
  auto path = BenchFolder() / ("datigenerali-100000-in-" + std::to_string(chapters) + ".sdb");
  std::filesystem::remove(path);
  testing::CreateArticleDb(path.string());
  std::vector<std::string> texts;
  for (int variant = 1; variant <= 5; ++variant) texts.push_back(testing::BenchArticleRtf(variant, 2000));
  SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
  testing::ArticleInserter inserter(db);
  const int perChapter = kArticles / chapters;
  for (int i = 1; i <= kArticles; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i) % texts.size()];
    const int chapter = (i - 1) / perChapter + 1;
    inserter.Add({i, "Articolo " + std::to_string(i), text, text, chapter,
                  "Capitolo " + std::to_string(chapter)});
  }
  inserter.Commit();
  return path.string();
}

// Start-up on 100,000 articles in 40 and in 4,000 chapters until the toolkit has nothing left
// to do (the outline read, its rows made and shown), then the navigator's refresh, a post of
// one title and a delete, each of which reads the outline again: CPU seconds of the process,
// and the start-up's wall time; then another program saves a title and the navigator refreshes
// (every row read again). Goals: the outline's rows linear in their number, the window
// answering within 2 s, a rebuild under 0.5 s.
void BM_StartUpWith100000Articles(benchmark::State& state) {
  const std::string path = MakeLargeDatabase(static_cast<int>(state.range(0)));
  double startUp = 0, startUpWall = 0, refresh = 0, post = 0, removal = 0, refreshAfterOther = 0;
  testing::ScriptedDialogs dialogs;
  dialogs.confirmDelete = [](const std::string&) { return true; };
  for (auto _ : state) {
    const auto startWall = std::chrono::steady_clock::now();
    const double start = CpuSeconds();
    TPattarioF window(path);
    PattarioF = &window;
    window.show();
    testing::BenchSettle();
    startUpWall +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();
    const double shown = CpuSeconds();
    window.DBNavigator1.Button(nbRefresh).clicked();
    testing::BenchSettle();
    const double refreshed = CpuSeconds();
    window.ArticleOutline.Tree.set_cursor(window.ArticleOutline.PathOf(49999));  // a click
    testing::BenchSettle();
    const double moved = CpuSeconds();
    window.DBNavigator1.Button(nbEdit).clicked();
    window.DBEdit2.set_text("Scavi e rinterri");
    window.DBNavigator1.Button(nbPost).clicked();
    testing::BenchSettle();
    const double posted = CpuSeconds();
    window.DBNavigator1.Button(nbDelete).clicked();
    testing::BenchSettle();
    const double removed = CpuSeconds();
    {
      SQLite::Database other(path, SQLite::OPEN_READWRITE);  // another program saves a title
      other.exec("UPDATE pattcga SET DesArti = 'Altro programma' WHERE NumArti = 7");
    }
    const double written = CpuSeconds();
    window.DBNavigator1.Button(nbRefresh).clicked();
    testing::BenchSettle();
    startUp += shown - start;
    refresh += refreshed - shown;
    post += posted - moved;
    removal += removed - posted;
    refreshAfterOther += CpuSeconds() - written;
    if (window.ArticleOutline.ShownArticles().size() != 99999)
      state.SkipWithError("the outline is not whole");
    state.PauseTiming();
    PattarioF = nullptr;
    state.ResumeTiming();
  }
  const auto perRun = [&](double total) { return total / static_cast<double>(state.iterations()); };
  state.counters["startup_cpu_s"] = perRun(startUp);
  state.counters["startup_wall_s"] = perRun(startUpWall);
  state.counters["refresh_cpu_s"] = perRun(refresh);
  state.counters["post_cpu_s"] = perRun(post);
  state.counters["delete_cpu_s"] = perRun(removal);
  state.counters["refresh_after_other_cpu_s"] = perRun(refreshAfterOther);
}
BENCHMARK(BM_StartUpWith100000Articles)->Arg(40)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// settle = 0: the handler's own work (move, bound controls and editor reloaded);
// settle = 1: also until the toolkit has nothing left to do (redraw and full re-layout of the
// editor and of both memos).
void BM_NextPriorWithEditorReload(benchmark::State& state) {
  const bool settle = state.range(0) != 0;
  const std::size_t bytes = static_cast<std::size_t>(state.range(1));
  const std::string path = MakeDatabase(bytes > 20000 ? 6 : 60, bytes);
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  window.DBNavigator1.BtnClick(nbFirst);
  bool forward = true;
  for (auto _ : state) {
    if (window.ZTable1.Eof()) forward = false;
    if (window.ZTable1.Bof()) forward = true;
    window.DBNavigator1.BtnClick(forward ? nbNext : nbPrior);
    if (settle) testing::BenchSettle();
  }
  testing::BenchSettle();
  PattarioF = nullptr;
}
BENCHMARK(BM_NextPriorWithEditorReload)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Args({1, 100000})
    ->Args({1, 400000})
    ->Unit(benchmark::kMillisecond);

// A move of the navigator onto an article of `bytes` of RTF, from a small one, until the
// toolkit has nothing left to do (goal: under 3 s for 10 MB); the move back is not timed.
void BM_MoveOntoLargeArticle(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  const std::string path = MakeDatabase(2, 2000, bytes);
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  for (auto _ : state) {
    state.PauseTiming();
    window.DBNavigator1.BtnClick(nbFirst);
    testing::BenchSettle();
    state.ResumeTiming();
    window.DBNavigator1.BtnClick(nbNext);
    testing::BenchSettle();
  }
  state.counters["editor_chars"] = window.RichMemo1.CharCount();
  window.DBNavigator1.BtnClick(nbFirst);
  testing::BenchSettle();
  PattarioF = nullptr;
}
BENCHMARK(BM_MoveOntoLargeArticle)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Start-up to the shown window on two articles, the first of which (not the one the window
// opens on) holds texts of 200 MB. Goal: as with a normal article, under 1 s.
void BM_StartUpBesideA200MbArticle(benchmark::State& state) {
  const std::string path = (BenchFolder() / "huge-first.sdb").string();
  std::filesystem::remove(path);
  testing::CreateArticleDb(path);
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo, NumCap, DesCap) VALUES "
            "(1, 'Enorme', '{\\rtf1 ' || printf('%.*c', 200000000, 'x') || '}', NULL, 1, 'Capo');"
            "UPDATE pattcga SET testomemo = TestoArti;");
  }
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    testing::ArticleInserter second(db);
    const std::string text = testing::BenchArticleRtf(2, 2000);
    second.Add({2, "Articolo 2", text, text, 1, "Capo"});
    second.Commit();
  }
  for (auto _ : state) {
    TPattarioF window(path);
    PattarioF = &window;
    window.show();
    testing::BenchSettle();
    benchmark::DoNotOptimize(window.RichMemo1.CharCount());
    state.PauseTiming();
    PattarioF = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpBesideA200MbArticle)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A move onto an article of 400 paragraphs of 4,998 changes of format each (18 MB), which the
// editor refuses: until the message is given (answered at once) and the toolkit is idle.
// Goal: under 1 s.
void BM_MoveOntoCostlyArticle(benchmark::State& state) {
  std::string costly = "{\\rtf1\\ansi{\\fonttbl{\\f0 FreeSans;}}\\f0\\fs22 ";
  for (int p = 0; p < 400; ++p) {
    for (int i = 0; i < 2499; ++i) costly += "{\\b a}{\\b0 b}";
    costly += "\\par ";
  }
  costly += "}";
  const std::string path = (BenchFolder() / "costly.sdb").string();
  std::filesystem::remove(path);
  testing::CreateArticleDb(path);
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    testing::ArticleInserter inserter(db);
    const std::string small = testing::BenchArticleRtf(1, 2000);
    inserter.Add({1, "Breve", small, small, 1, "Capo"});
    inserter.Add({2, "Costoso", costly, costly, 1, "Capo"});
    inserter.Commit();
  }
  int refusals = 0;
  testing::ScriptedDialogs dialogs;
  dialogs.box = [&](BoxKind, const std::string&) {
    ++refusals;
    return ErrorAnswer::Ok;
  };
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  for (auto _ : state) {
    state.PauseTiming();
    window.DBNavigator1.BtnClick(nbFirst);
    testing::BenchSettle();
    state.ResumeTiming();
    window.DBNavigator1.BtnClick(nbNext);
    testing::BenchSettle();
  }
  state.counters["refusals"] = refusals;
  state.counters["rtf_mb"] = static_cast<double>(costly.size()) / 1048576.0;
  PattarioF = nullptr;
}
BENCHMARK(BM_MoveOntoCostlyArticle)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The preview window's assembly of the whole document into its editor ("Recupera testo da
// archivio"), until the toolkit has nothing left to do; articles of 2 KB.
void BM_PreviewAssembly(benchmark::State& state) {
  const std::string path = MakeDatabase(static_cast<int>(state.range(0)), 2000);
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  Tstampa preview(window.Datasource1, window.ArticleWalker());
  stampa = &preview;
  preview.show();
  testing::BenchSettle();
  double handlerMs = 0, layoutMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    preview.Button2.clicked();
    const auto assembled = std::chrono::steady_clock::now();
    testing::BenchSettle();
    handlerMs += std::chrono::duration<double, std::milli>(assembled - start).count();
    layoutMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - assembled).count();
  }
  // The handler: the walk, the assembly and the editor filled; then the text view's own layout
  // of the whole document, which GTK does in idle slices while the window answers.
  state.counters["handler_ms"] = handlerMs / static_cast<double>(state.iterations());
  state.counters["layout_ms"] = layoutMs / static_cast<double>(state.iterations());
  state.counters["chars"] = preview.RichMemo1.CharCount();
  stampa = nullptr;
  PattarioF = nullptr;
}
BENCHMARK(BM_PreviewAssembly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// From the end of the typing's pause to the outline narrowed and drawn, over 10,000 articles of
// 2 KB. Query 0 is in one title, query 1 in every text (the rows listed show their snippets);
// case 2 empties the search after query 1: the whole outline again. The first search, which
// builds the index, is not timed: its time is a counter.
void BM_OutlineSearch(benchmark::State& state) {
  static const std::string path = MakeDatabase(10000, 2000);
  const std::string query = state.range(0) == 0   ? "articolo 9999"
                            : state.range(0) == 1 ? "citta"
                                                  : "";
  const std::string before = state.range(0) == 2 ? "citta" : "";
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  OutlineView& outline = window.ArticleOutline;
  const auto searchNow = [&](const std::string& text) {
    outline.SearchEntry.set_text(text);
    outline.SearchNow();
    testing::BenchSettle();
  };
  const auto start = std::chrono::steady_clock::now();
  searchNow("zzz");
  state.counters["first_search_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double handlerMs = 0, layoutMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    searchNow(before);
    state.ResumeTiming();
    const auto typed = std::chrono::steady_clock::now();
    outline.SearchEntry.set_text(query);
    outline.SearchNow();
    const auto shown = std::chrono::steady_clock::now();
    testing::BenchSettle();
    handlerMs += std::chrono::duration<double, std::milli>(shown - typed).count();
    layoutMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shown).count();
  }
  // The handler: the search and the outline's rows filled; then the tree view's measuring of
  // the rows, which GTK does in idle slices while the window answers.
  state.counters["handler_ms"] = handlerMs / static_cast<double>(state.iterations());
  state.counters["layout_ms"] = layoutMs / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(outline.ShownArticles().size());
  PattarioF = nullptr;
}
BENCHMARK(BM_OutlineSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A click on an article of the outline far from the current one (the first and the last of
// 10,000 in turn), until the toolkit has nothing left to do.
void BM_OutlineClickFarArticle(benchmark::State& state) {
  static const std::string path = MakeDatabase(10000, 2000);
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  OutlineView& outline = window.ArticleOutline;
  bool first = true;
  for (auto _ : state) {
    outline.Tree.set_cursor(outline.PathOf(first ? 0 : 9999));
    testing::BenchSettle();
    first = !first;
  }
  if (window.ZTable1.RecNo() != (first ? 10000 : 1)) state.SkipWithError("the click did not move");
  PattarioF = nullptr;
}
BENCHMARK(BM_OutlineClickFarArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the click on "con Fortes RTF" until the preview shows its first page and the toolkit has
// nothing left to do.
void BM_RepoPreviewFromTheWindow(benchmark::State& state) {
  static const std::string path = MakeDatabase(1000, 2000);
  TPattarioF window(path);
  PattarioF = &window;
  TRepF reports(window.ReportArticles);
  RepF = &reports;
  window.show();
  testing::BenchSettle();
  for (auto _ : state) {
    window.BitBtn1.clicked();
    testing::BenchSettle();
    state.PauseTiming();
    ReportPreview::CloseAll();
    testing::BenchSettle();
    state.ResumeTiming();
  }
  RepF = nullptr;
  PattarioF = nullptr;
}
BENCHMARK(BM_RepoPreviewFromTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Memory in use and the peak so far, in MB, from the kernel's account of the process.
std::pair<double, double> ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  double now = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) now = std::stod(line.substr(6)) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
  }
  return {now, peak};
}

// The Repo preview of 10,000 and 100,000 articles of 2 KB from the window: the time until the
// preview shows its first page, until every page is counted, and the memory (goal for 100,000:
// under 300 MB; the pages wait on disk, the preview holds the one it shows). Run it alone
// (--benchmark_filter) for a peak of its own.
void BM_RepoPreviewOfManyArticles(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const std::string path = MakeDatabase(articles, 2000);
  TPattarioF window(path);
  PattarioF = &window;
  TRepF reports(window.ReportArticles);
  RepF = &reports;
  window.show();
  testing::BenchSettle();
  const double before = ResidentMegabytes().first;
  using Clock = std::chrono::steady_clock;
  struct FirstShown {
    Clock::time_point at;
    bool seen = false;
  } first;
  const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(
      map, 0,
      [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        auto* shown = static_cast<FirstShown*>(data);
        if (!shown->seen && GTK_IS_WINDOW(g_value_get_object(&params[0])) &&
            !ReportPreview::OpenPreviews().empty()) {
          shown->at = Clock::now();
          shown->seen = true;
        }
        return TRUE;
      },
      &first, nullptr);
  for (auto _ : state) {
    first.seen = false;
    const auto start = Clock::now();
    window.BitBtn1.clicked();
    testing::BenchSettle();
    const auto end = Clock::now();
    state.counters["first_page_s"] =
        first.seen ? std::chrono::duration<double>(first.at - start).count() : -1;
    state.counters["all_pages_s"] = std::chrono::duration<double>(end - start).count();
    const std::vector<ReportPreview*> open = ReportPreview::OpenPreviews();
    state.counters["pages"] = open.empty() ? 0 : open.front()->PageCount();
    const auto [now, peak] = ResidentMegabytes();
    state.counters["rss_MB"] = now;
    state.counters["peak_MB"] = peak;
    state.counters["grown_MB"] = now - before;
    ReportPreview::CloseAll();
    testing::BenchSettle();
  }
  g_signal_remove_emission_hook(map, hook);
  RepF = nullptr;
  PattarioF = nullptr;
}
BENCHMARK(BM_RepoPreviewOfManyArticles)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One key typed into DBMemo1 holding a field of `bytes` of raw RTF on one line, until the
// toolkit has nothing left to do (goal: under 50 ms a key for 326 KB); the memo was clicked
// into first, so it holds the whole field.
void BM_TypingIntoALongMemo(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  const std::string path = MakeDatabase(2, 2000, bytes);
  TPattarioF window(path);
  PattarioF = &window;
  window.show();
  testing::BenchSettle();
  window.DBMemo1.View().grab_focus();
  testing::BenchSettle();
  auto buffer = window.DBMemo1.View().get_buffer();
  buffer->place_cursor(buffer->get_iter_at_offset(buffer->get_char_count() / 2));
  for (auto _ : state) {
    buffer->insert_interactive_at_cursor("x", true);
    testing::BenchSettle();
  }
  state.counters["field_bytes"] = static_cast<double>(window.DBMemo1.Text().size());
  window.DBNavigator1.BtnClick(nbCancel);
  testing::BenchSettle();
  PattarioF = nullptr;
}
BENCHMARK(BM_TypingIntoALongMemo)->Arg(20000)->Arg(326 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch tool on the same file: pattario-cli report --layout Repo --pdf, whole process.
void BM_RepoBatchTool(benchmark::State& state) {
  static const std::string path = MakeDatabase(1000, 2000);
  const std::string out = (BenchFolder() / "repo.pdf").string();
  const std::vector<std::string> command = {PATTARIO_CLI, "--db", path, "report", "--layout", "Repo", "--pdf", out};
  for (auto _ : state) {
    int status = 0;
    Glib::spawn_sync("", command, Glib::SPAWN_STDOUT_TO_DEV_NULL, {}, nullptr, nullptr, &status);
    if (status != 0) state.SkipWithError("pattario-cli report failed");
  }
}
BENCHMARK(BM_RepoBatchTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
