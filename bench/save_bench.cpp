// The safe save of a 1 MB document: replaced through a temporary in an empty folder and in a
// folder of 10,000 other files (each save looks there for its own stale temporaries), and
// rewritten in place (a file with a second name). Goal: the folder's size adds under 10 ms.
// Run: build/bench/save_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file/savefile.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::string& Document() {
  static const std::string document = [] {
    std::string text = "{\\rtf1\\ansi ";
    while (text.size() < (1 << 20)) text += "l'appaltatore esegue le opere a regola d'arte \\par ";
    return text + "}";
  }();
  return document;
}

void SaveInto(benchmark::State& state, int otherFiles, bool secondName) {
  pattario::testing::TempDir folder{"bench-save"};
  for (int i = 0; i < otherFiles; ++i)
    std::ofstream(folder.Path() / ("articolo-" + std::to_string(i) + ".rtf")) << i;
  const fs::path path = folder.Path() / "capitolato.rtf";
  std::ofstream(path) << "vecchio";
  if (secondName) fs::create_hard_link(path, folder.Path() / "copia.rtf");
  for (auto _ : state) pattario::SaveFile(path, Document());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}

void BM_SaveReplacingInAnEmptyFolder(benchmark::State& state) { SaveInto(state, 0, false); }
void BM_SaveReplacingBeside10000Files(benchmark::State& state) { SaveInto(state, 10000, false); }
void BM_SaveInPlace(benchmark::State& state) { SaveInto(state, 0, true); }

BENCHMARK(BM_SaveReplacingInAnEmptyFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveReplacingBeside10000Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
