// The editor with a large article: loading its RTF into RichMemo and reading the RTF back
// (goal: under 50 ms each for 200 KB), and the two halves of each, the model <-> buffer
// conversion. Then very large texts loaded until the toolkit is idle (goal: under 3 s for
// 10 MB, and seconds for a million runs or two million paragraphs). Needs a display: run
// under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/gtk/richmemo.h"
#include "platform/rtf/rtf.h"
#include "tests/support/benchdocs.h"
#include "tests/support/benchgtk.h"

namespace pattario {
namespace {

using testing::BenchLargeArticle;

TFontParams Font(TFontStyles style = 0, TColor color = 0) { return testing::BenchFont(style, color); }

using Editor = testing::BenchEditor;

void SetCounters(benchmark::State& state, const std::string& rtf) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
  state.counters["rtf_bytes"] = static_cast<double>(rtf.size());
}

void BM_SetRtf(benchmark::State& state) {
  Editor editor;
  const std::string rtf = WriteRtf(BenchLargeArticle());
  for (auto _ : state) editor.memo.SetRtf(rtf);
  if (editor.memo.Rtf() != rtf) state.SkipWithError("the article did not come back");
  SetCounters(state, rtf);
}

void BM_Rtf(benchmark::State& state) {
  Editor editor;
  const std::string rtf = WriteRtf(BenchLargeArticle());
  editor.memo.SetRtf(rtf);
  for (auto _ : state) benchmark::DoNotOptimize(editor.memo.Rtf());
  SetCounters(state, rtf);
}

void BM_SetRichText(benchmark::State& state) {
  Editor editor;
  const RichText article = BenchLargeArticle();
  for (auto _ : state) editor.memo.SetRichText(article);
  SetCounters(state, WriteRtf(article));
}

void BM_GetRichText(benchmark::State& state) {
  Editor editor;
  const RichText article = BenchLargeArticle();
  editor.memo.SetRichText(article);
  for (auto _ : state) benchmark::DoNotOptimize(editor.memo.GetRichText());
  SetCounters(state, WriteRtf(article));
}

// Loading and then letting the view lay the whole text out, as the user waits for it.
void BM_SetRtfAndLayOut(benchmark::State& state) {
  Editor editor;
  const std::string rtf = WriteRtf(BenchLargeArticle());
  for (auto _ : state) {
    editor.memo.SetRtf(rtf);
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
  }
  SetCounters(state, rtf);
}

// The very large texts, in the forms that used to stall the editor.
enum class BigText { Article10MB, EqualRuns, AlternatingRuns, Paragraphs, AlternatingRunsOneParagraph };

std::string BigTextRtf(BigText kind) {
  const std::string header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 FreeSans;}}\\f0\\fs22 ";
  std::string rtf = header;
  switch (kind) {
    case BigText::Article10MB: {
      const RichText article = BenchLargeArticle();
      std::string one = WriteRtf(article);
      RichText big;
      while (big.Paragraphs.size() * (one.size() / article.Paragraphs.size()) < (std::size_t{10} << 20))
        big.Paragraphs.insert(big.Paragraphs.end(), article.Paragraphs.begin(), article.Paragraphs.end());
      return WriteRtf(big);
    }
    case BigText::EqualRuns:  // one run once merged
      for (int i = 0; i < 1000000; ++i) rtf += i % 2 ? "{\\b0 a}" : "{\\b0 b}";
      break;
    case BigText::AlternatingRuns:  // a million runs, bold and not bold by turns, 1,000 a paragraph
      for (int i = 1; i <= 500000; ++i) rtf += i % 500 ? "{\\b a}{\\b0 b}" : "{\\b a}{\\b0 b}\\par ";
      break;
    case BigText::AlternatingRunsOneParagraph:
      // GtkTextBuffer keeps a line's tag toggles in a list that every change walks from the
      // line's start: a single paragraph of many runs costs the square of their number.
      for (int i = 0; i < 10000; ++i) rtf += "{\\b a}{\\b0 b}";
      break;
    case BigText::Paragraphs:
      for (int i = 0; i < 2000000; ++i) rtf += "x\\par ";
      break;
  }
  return rtf + "}";
}

long PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// From SetRtf until the toolkit has nothing left to do (the view's layout included), then the
// text read back as the move away from the article reads it.
void BM_BigTextLoadUntilIdle(benchmark::State& state) {
  const auto kind = static_cast<BigText>(state.range(0));
  const std::string rtf = BigTextRtf(kind);
  Editor editor;
  double loadMs = 0, layoutMs = 0, readBackMs = 0;
  int chars = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    editor.memo.SetRtf(rtf);
    const auto loaded = std::chrono::steady_clock::now();
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    state.PauseTiming();
    const auto laidOut = std::chrono::steady_clock::now();
    loadMs += std::chrono::duration<double, std::milli>(loaded - start).count();
    layoutMs += std::chrono::duration<double, std::milli>(laidOut - loaded).count();
    chars = editor.memo.CharCount();
    benchmark::DoNotOptimize(editor.memo.Rtf());
    readBackMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - laidOut).count();
    editor.memo.Clear();
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    state.ResumeTiming();
  }
  SetCounters(state, rtf);
  const auto perIteration = static_cast<double>(state.iterations());
  state.counters["chars"] = chars;
  // SetRtf itself (the handler's part), the view's layout in idle slices, and Rtf().
  state.counters["load_ms"] = loadMs / perIteration;
  state.counters["layout_ms"] = layoutMs / perIteration;
  state.counters["read_back_ms"] = readBackMs / perIteration;
  state.counters["peak_rss_mb"] = static_cast<double>(PeakRssMegabytes());
}

// The layout cost curve behind the editor's limits (the main window's ShowInEditor): a text
// of `count` runs, paragraphs or characters, from SetRichText until the toolkit is idle.
// Shapes: 0 runs in paragraphs of 100, 1 runs in paragraphs of 1,000, 2 runs in paragraphs
// of 5,000, 3 empty paragraphs, 4 characters in paragraphs of 1,000.
RichText CostShape(int shape, int count) {
  RichText text;
  auto runsIn = [&](int perParagraph) {
    for (int done = 0; done < count;) {
      Paragraph& p = text.Paragraphs.emplace_back();
      for (int i = 0; i < perParagraph && done < count; ++i, ++done)
        p.Runs.push_back({i % 2 ? "b" : "a", Font(i % 2 ? fsBold : 0)});
    }
  };
  switch (shape) {
    case 0: runsIn(100); break;
    case 1: runsIn(1000); break;
    case 2: runsIn(5000); break;
    case 3: text.Paragraphs.resize(static_cast<std::size_t>(count)); break;
    case 4:
      for (int done = 0; done < count; done += 1000)
        text.Paragraphs.push_back({.Runs = {{std::string(std::min(1000, count - done), 'x'), Font()}}, .BreakFont = Font()});
      break;
  }
  if (text.Paragraphs.empty()) text.Paragraphs.emplace_back();
  return text;
}

void BM_LayoutCost(benchmark::State& state) {
  const RichText text = CostShape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Editor editor;
  for (auto _ : state) {
    editor.memo.SetRichText(text);
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    state.PauseTiming();
    editor.memo.Clear();
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LayoutCost)
    ->ArgNames({"shape", "count"})
    ->ArgsProduct({{0, 1, 2}, {100000, 300000, 1000000}})
    ->ArgsProduct({{3}, {300000, 1000000, 3000000}})
    ->ArgsProduct({{4}, {3000000, 10000000, 30000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_SetRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRichText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRichText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRtfAndLayOut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BigTextLoadUntilIdle)
    // 0: 10 MB article, 1: 1M equal runs, 2: 1M alternating runs, 3: 2M paragraphs,
    // 4: 20,000 alternating runs in one paragraph
    ->ArgName("kind")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  return pattario::testing::RunToolkitBenchmarks(argc, argv, "richmemo_bench");
}
