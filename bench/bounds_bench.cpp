// The batch tool on hostile inputs, timed as whole processes with their peak resident set:
// rtf-text on a 98.8 MB file of "\par" (goal: refused or read under 1 GB, with the file named),
// and recordfile on a database whose first article holds a text of 200 MB (goal: under 1 s,
// memory that does not grow with that text).
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/articledb.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Cli() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "pattario-cli").string();
}

const fs::path& Folder() {
  static const pattario::testing::TempDir folder("bounds-bench");
  return folder.Path();
}

struct Run {
  int status = -1;
  double seconds = 0;
  double peakMegabytes = 0;
};

// The command with its output thrown away; its exit status, wall time and peak resident set.
Run Spawn(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

void Report(benchmark::State& state, const Run& run) {
  state.counters["exit_status"] = run.status;
  state.counters["wall_s"] = run.seconds;
  state.counters["peak_rss_mb"] = run.peakMegabytes;
}

// "{\rtf1 " and "\par" to 98.8 MB: 24.7 million empty paragraphs.
void BM_RtfTextParFlood(benchmark::State& state) {
  const fs::path file = Folder() / "par-flood.rtf";
  {
    std::ofstream out(file, std::ios::binary);
    out << "{\\rtf1 ";
    std::string pars;
    for (int i = 0; i < 4096; ++i) pars += "\\par";
    for (std::size_t written = 7; written + pars.size() < 98'800'000; written += pars.size()) out << pars;
    out << "}";
  }
  Run run;
  for (auto _ : state) run = Spawn({Cli(), "rtf-text", file.string()});
  Report(state, run);
  fs::remove(file);
}
BENCHMARK(BM_RtfTextParFlood)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Two articles; the first holds texts of 200 MB.
void BM_RecordFileBesideA200MbArticle(benchmark::State& state) {
  const fs::path db = Folder() / "huge.sdb";
  // Made by a child process: the tool's peak counts the memory of the process that starts it,
  // which must not have held the 200 MB text.
  const pid_t maker = fork();
  if (maker == 0) {
    pattario::testing::CreateArticleDb(db.string());
    SQLite::Database file(db.string(), SQLite::OPEN_READWRITE);
    file.exec("INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo, NumCap, DesCap) VALUES "
              "(1, 'Enorme', '{\\rtf1 ' || printf('%.*c', 200000000, 'x') || '}', NULL, 1, 'Capo');"
              "UPDATE pattcga SET testomemo = TestoArti;"
              "INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo, NumCap, DesCap) VALUES "
              "(2, 'Breve', '{\\rtf1 breve}', '{\\rtf1 breve}', 1, 'Capo');");
    _exit(0);
  }
  int made = 0;
  waitpid(maker, &made, 0);
  const std::string out = (Folder() / "records.dat").string();
  Run run;
  for (auto _ : state) run = Spawn({Cli(), "--db", db.string(), "recordfile", out});
  Report(state, run);
}
BENCHMARK(BM_RecordFileBesideA200MbArticle)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
