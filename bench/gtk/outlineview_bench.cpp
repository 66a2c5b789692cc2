// The outline band's rows over 100,000 articles in 40 and in 4,000 chapters (a few marked):
// the first fill with the tree view showing them until the toolkit has nothing left to do,
// a rebuild with nothing changed, and rebuilds after one title changed (a post), one article
// deleted, and one moved to another chapter (a post that changed its number).
// Goal: linear in the rows, a rebuild under 0.5 s of CPU. Needs a display.
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>

#include "outline/outline.h"
#include "platform/gtk/outlineview.h"
#include "tests/support/benchgtk.h"

namespace pattario {
namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Settle() {
  while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// How the outline read again differs from the first reading.
enum Change { kNone, kTitle, kDelete, kMove };

// `articles` articles in `chapters` chapters, every 97th without a title (marked); with
// `change`, the middle article's title reads differently, or it is gone, or it moved into
// the last chapter (a chapter resumed there, as after a post that changed its number).
Outline MakeOutline(int articles, int chapters, Change change = kNone) {
  OutlineBuilder builder;
  const int perChapter = (articles + chapters - 1) / chapters;
  const int middle = articles / 2;
  auto add = [&](int n, int chapter) {
    const Value title = n % 97 == 0 ? Value()
                                    : Value(std::string(n == middle && change == kTitle
                                                            ? "Scavi e rinterri "
                                                            : "Opere murarie ") +
                                            std::to_string(n));
    builder.Add(n, n, Value(std::int64_t{n}), title, Value(std::int64_t{chapter}),
                Value("Capitolo " + std::to_string(chapter)));
  };
  for (int n = 1; n <= articles; ++n)
    if (n != middle || (change != kDelete && change != kMove)) add(n, (n - 1) / perChapter + 1);
  if (change == kMove) add(middle, (middle - 1) / perChapter + 1);
  return builder.Finish({});
}

struct Band {
  Gtk::Window window;
  OutlineView view;
  Band() {
    window.set_default_size(300, 700);
    window.add(view);
    window.show_all();
    Settle();
  }
};

// range(0): chapters; range(1): 0 first fill, else the rows of a first reading brought to a
// second one: 1 the same, 2 one title changed, 3 an article deleted, 4 an article moved.
void BM_OutlineViewFill(benchmark::State& state) {
  const int chapters = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const Outline outline = MakeOutline(100000, chapters);
  const Outline changed = MakeOutline(100000, chapters, static_cast<Change>(std::max(kind - 1, 0)));
  double cpu = 0;
  double fillCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto band = std::make_unique<Band>();
    if (kind != 0) {
      band->view.SetOutline(outline);
      Settle();
    }
    const double before = CpuSeconds();
    state.ResumeTiming();
    band->view.SetOutline(kind == 0 ? outline : changed);
    fillCpu += CpuSeconds() - before;
    Settle();
    state.PauseTiming();
    cpu += CpuSeconds() - before;
    if (band->view.ShownArticles().size() != changed.Articles.size())
      state.SkipWithError("rows missing");
    band.reset();
    state.ResumeTiming();
  }
  // The rows made, then with the tree view's measuring of every row, which GTK does in idle
  // slices while the window answers.
  state.counters["fill_cpu_s"] = fillCpu / static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["chapters"] = chapters;
  const char* labels[] = {"first fill", "rebuild, unchanged", "rebuild, one title",
                          "rebuild, one deleted", "rebuild, one moved"};
  state.SetLabel(labels[kind]);
}
BENCHMARK(BM_OutlineViewFill)
    ->ArgsProduct({{40, 4000}, {0, 1, 2, 3, 4}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  return pattario::testing::RunToolkitBenchmarks(argc, argv, "outlineview_bench");
}
