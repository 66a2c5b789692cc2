// RTF reader and writer throughput on a 10 MB document in the export form, and the whole
// process of pattario-cli rtf-text beside the Debian converters (unrtf, pandoc) and a bare
// read of the same file, measured in the same run. Peak memory of rtf-text on hostile inputs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

// POSIX leaves this declaration to the program. Run passes it to posix_spawnp, so each child gets
// this process's environment, including the PATH by which unrtf, pandoc and tr are found.
extern char** environ;

namespace {

using namespace pattario;

// A document of articles as the assembly builds it: centred headings, justified Italian text
// with accents, euro signs, curly quotes and some bold and italic words, written by WriteRtf.
RichText ArticlesDocument(std::size_t targetBytes) {
  const TFontParams body{"FreeSans", 10};
  const TFontParams heading{"FreeSans", 11, 0, fsBold};
  const TFontParams italic{"Liberation Serif", 10, 0x000080, fsItalic};
  const std::string sentence =
      "L'appaltatore \u00e8 tenuto a eseguire i lavori nella citt\u00e0 di Bari perch\u00e9 il contratto, "
      "gi\u00e0 firmato per 1.250 \u20ac, lo prevede: \u201cpi\u00f9 presto possibile\u201d, cos\u00ec come "
      "stabilito dall'articolo precedente e dalle norme vigenti in materia di sicurezza sul lavoro. ";
  RichText document;
  std::size_t bytes = 0;
  // The size is tested only between articles, so the document always ends on a whole one and may
  // pass the target by up to one article.
  for (int article = 1; bytes < targetBytes; ++article) {
    Paragraph& title = document.Paragraphs.emplace_back();
    title.Alignment = paCenter;
    title.Runs.push_back({"Art. " + std::to_string(article) + "   Oneri e obblighi dell'appaltatore", heading});
    title.BreakFont = body;
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
      Paragraph& text = document.Paragraphs.emplace_back();
      text.Alignment = paJustify;
      text.Runs.push_back({sentence + sentence, body});
      text.Runs.push_back({"a regola d'arte", italic});
      text.Runs.push_back({" " + sentence, body});
      text.BreakFont = body;
      // An estimate of the text alone: the sentence appears three times (twice in the first run,
      // once in the last), and 40 stands for the short italic run and the joining space. Headings
      // and RTF markup are not counted, so the written file's size differs from targetBytes.
      bytes += 3 * sentence.size() + 40;
    }
    Paragraph& empty = document.Paragraphs.emplace_back();
    empty.Runs.push_back({" ", TFontParams{"Arial", 10}});
    empty.BreakFont = TFontParams{"FreeSans", 11};
  }
  Normalize(document);
  return document;
}

// Built on the first call and kept until the process ends, so every benchmark and the process
// comparison work on identical bytes and the returned reference stays valid. main calls it before
// the benchmarks start, which keeps the building out of their timings.
const std::string& ExportText() {
  static const std::string text = [] {
    std::string rtf = WriteRtf(ArticlesDocument(9 * 1000 * 1000));
    return rtf;
  }();
  return text;
}

void BM_ReadRtf(benchmark::State& state) {
  const std::string& text = ExportText();
  for (auto _ : state) benchmark::DoNotOptimize(ReadRtf(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The document is parsed once before the loop, so only writing is timed. Throughput counts the
// bytes written, where BM_ReadRtf counts the bytes read.
void BM_WriteRtf(benchmark::State& state) {
  const RichText document = ReadRtf(ExportText());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string written = WriteRtf(document);
    size = written.size();
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainLines(benchmark::State& state) {
  const RichText document = ReadRtf(ExportText());
  for (auto _ : state) benchmark::DoNotOptimize(PlainLines(document));
}
BENCHMARK(BM_PlainLines)->Unit(benchmark::kMillisecond);

// ---- whole processes

struct ProcessRun {
  // Stays false until one run has exited with 0 and its peak has been read back; until then the
  // other fields are only their zero defaults.
  bool ran = false;
  double seconds = 0;     // wall clock
  double cpuSeconds = 0;  // user and system: what the program itself costs on a busy machine
  // In kilobytes, as GNU time's %M gives it; the printing code divides by 1024 for megabytes.
  long peakKb = 0;
};

// Runs a program with its argument vector under GNU time (whose own small process makes the
// peak resident set the program's alone), standard input from `input` (or none) and output to
// /dev/null; the best of `repeats` runs. Times come from wait4's resource use of the timed
// process and its child, in microseconds (GNU time rounds to hundredths of a second, and a
// bare read of the file takes only a few of those).
ProcessRun Run(const std::vector<std::string>& program, const std::string& input, int repeats) {
  ProcessRun best;
  const std::string report = std::filesystem::temp_directory_path() / ("pattario-rtf-bench-time-" + std::to_string(getpid()));
  // The figure goes to a file through -o because the child's standard error is sent to /dev/null.
  // The process id in the file's name keeps two benches running at once from sharing it.
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", report};
  argv.insert(argv.end(), program.begin(), program.end());
  for (int i = 0; i < repeats; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn. The
    // cast only satisfies posix_spawnp's signature, and the null pushed after the loop ends the
    // vector.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const auto start = std::chrono::steady_clock::now();
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return best;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // GNU time passes on the program's exit status, and gives 127 when the program is not found. A
    // converter that is not installed therefore ends here with ran still false, and Report prints
    // "not available".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return best;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    long peak = 0;
    std::ifstream in(report);
    if (!(in >> peak)) return best;
    // Wall and CPU time come from the same run, the one with the shortest wall time, while the
    // peak is the highest of all runs. Runs of 0.30 s with 12000 KB and 0.25 s with 11000 KB give
    // 0.25 s and 12000 KB.
    if (!best.ran || wall < best.seconds) {
      best.seconds = wall;
      best.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    best.peakKb = std::max(best.peakKb, peak);
    best.ran = true;
  }
  std::filesystem::remove(report);
  return best;
}

// An empty ProcessRun as reference leaves out the ratios. Otherwise they are this run divided by
// the reference: 3.0 s of CPU against 0.5 s prints 6.0x, so above 1 means slower than rtf-text.
void Report(const char* name, const ProcessRun& run, const ProcessRun& reference) {
  if (!run.ran) {
    std::printf("  %-30s not available\n", name);
    return;
  }
  std::printf("  %-30s %8.3f s wall %8.3f s cpu %7.1f MB peak", name, run.seconds, run.cpuSeconds,
              run.peakKb / 1024.0);
  if (reference.ran && reference.cpuSeconds > 0)
    std::printf("  (cpu %.1fx, wall %.1fx rtf-text)", run.cpuSeconds / reference.cpuSeconds,
                run.seconds / reference.seconds);
  std::printf("\n");
}

// Found from the bench's own path, not the current folder: build/bench/rtf_bench leads two parents
// up to build, then to build/pattario-cli.
std::string Cli() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "pattario-cli").string();
}

void CompareProcesses() {
  const pattario::testing::TempDir temp("rtf-bench");
  const std::string dir = temp.Path().string();
  const std::string file = dir + "/articles.rtf";
  pattario::testing::WriteFile(file, ExportText());
  const double megabytes = static_cast<double>(ExportText().size()) / 1e6;
  std::printf("\nWhole process to plain text, %.2f MB export-form file (best of runs):\n", megabytes);
  // tr reads only standard input, so the file is passed as Run's input; the other programs take
  // its path as an argument and get /dev/null.
  const ProcessRun bare = Run({"tr", "-cd", "{}"}, file, 9);
  const ProcessRun ours = Run({Cli(), "rtf-text", file}, "", 9);
  const ProcessRun unrtf = Run({"unrtf", "--text", file}, "", 2);
  const ProcessRun pandoc = Run({"pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", file}, "", 1);
  Report("bare read (tr -cd '{}')", bare, ProcessRun{});
  Report("pattario-cli rtf-text", ours, ProcessRun{});
  Report("unrtf --text", unrtf, ours);
  Report("pandoc -f rtf -t plain", pandoc, ours);
  if (ours.ran && bare.ran)
    std::printf("  rtf-text / bare read: %.1fx wall, %.1fx cpu\n", ours.seconds / bare.seconds,
                ours.cpuSeconds / std::max(bare.cpuSeconds, 1e-6));

  // Hostile inputs: peak memory of the whole process beside the input's size.
  std::printf("\nPeak memory of pattario-cli rtf-text on hostile inputs:\n");
  // The peak on an empty input is the process's fixed cost. It is subtracted from each hostile
  // peak below, so the ratio shows only what the input adds.
  const ProcessRun idle = Run({Cli(), "rtf-text", "/dev/null"}, "", 1);
  const std::size_t n = 1000000;
  std::string alternating = "{\\rtf1 ";
  // Each step opens two groups, so n / 2 steps open a million, matched by the n closing braces
  // added in the table below.
  for (std::size_t i = 0; i < n / 2; ++i) alternating += "{\\b{\\b0";
  std::string fonts = "{\\rtf1{\\fonttbl";
  for (int i = 0; i < 40000; ++i) fonts += "{\\f" + std::to_string(i) + " Font" + std::to_string(i) + ";}";
  fonts += "}";
  // The index wraps at 40000, so each font is selected five times and no two neighbouring changes
  // name the same font.
  for (int i = 0; i < 200000; ++i) fonts += "\\f" + std::to_string(i % 40000) + " x";
  std::string runs = "{\\rtf1 ";
  // Bold flips at every letter, so adjacent runs never share a format and cannot be joined into
  // one.
  for (std::size_t i = 0; i < n; ++i) runs += i % 2 ? "\\b0 a" : "\\b a";
  std::string paragraphs = "{\\rtf1 ";
  for (std::size_t i = 0; i < n; ++i) paragraphs += "\\par ";
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"a million nested groups", "{\\rtf1 " + std::string(n, '{') + "x" + std::string(n, '}') + "}"},
      {"a million alternating groups", alternating + "x" + std::string(n, '}') + "}"},
      {"40,000 fonts, 200,000 font changes", fonts},
      {"a million one-letter runs", runs},
      {"a million paragraphs", paragraphs},
      {"plain text of 4 million breaks", std::string(4 * n, '\n')},
      {"the export-form document", ExportText()},
  };
  std::printf("  (a process reading an empty file peaks at %.1f MB)\n", idle.peakKb / 1024.0);
  for (const auto& [name, text] : hostile) {
    const std::string path = dir + "/hostile.rtf";
    pattario::testing::WriteFile(path, text);
    const ProcessRun run = Run({Cli(), "rtf-text", path}, "", 1);
    // Megabytes of 1024 * 1024 here, to match the peak's unit in the ratio: an idle peak of 4 MB,
    // a peak of 44 MB and an input of 2 MB print 20.0x.
    const double inputMb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    std::printf("  %-36s input %6.1f MB  peak %7.1f MB  (%.1fx input above idle)  %.2f s cpu\n", name.c_str(),
                inputMb, run.peakKb / 1024.0, (run.peakKb - idle.peakKb) / 1024.0 / inputMb, run.cpuSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Export-form document: %.2f MB\n", static_cast<double>(ExportText().size()) / 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the benchmarks have finished, whichever of them a filter on the command line
  // selected.
  CompareProcesses();
  return 0;
}
