#pragma once
// What the toolkit's benchmarks share: the editor as the main window shows it, and the main
// of a benchmark program that needs a display.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <cstdio>

#include "platform/gtk/richmemo.h"

namespace pattario::testing {

// Until the toolkit has nothing left to do.
inline void BenchSettle() {
  while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// The editor as the main window has it: FreeSans at 13 pixels, shown in a window of 800x600.
struct BenchEditor {
  Gtk::Window window;
  RichMemo memo;
  BenchEditor() {
    memo.SetDefaultFont(Pango::FontDescription("FreeSans 13px"));
    window.add(memo);
    window.set_default_size(800, 600);
    window.show_all();
    BenchSettle();
  }
};

// Runs the benchmarks `name` holds; without a display it says how to give it one.
inline int RunToolkitBenchmarks(int argc, char** argv, const char* name) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s needs a display: run it under xvfb-run -a\n", name);
    return 1;
  }
  Gtk::Main kit(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace pattario::testing
