// The batch tool over generated files of 1,000, 10,000 and 100,000 articles of about 2 KB of
// RTF (in chapters of 25 articles), each run a whole process under GNU time (wall, CPU = user +
// system, peak resident set), side by side: `search` (a word of every text, a word of one
// text), `assemble`, and `report --layout Repo --rtf`. Goals: the cost linear in the articles
// and memory flat where the work streams: search of 100,000 under 100 MB and 5 s of CPU, of
// 10,000 under 0.5 s; assemble of 50,000 under 100 MB; the RTF report of 10,000 within 11
// times the 1,000 figure.
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tests/support/articledb.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

using namespace pattario;
namespace fs = std::filesystem;

std::string Cli() {
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "pattario-cli").string();
}

const fs::path& Folder() {
  static const pattario::testing::TempDir folder("linear-tool-bench");
  return folder.Path();
}

// About 2 KB of RTF in the editor's export form, with "@@@@@@@@" where the article's own code
// goes: numbered paragraphs, alternately left-aligned and justified, a bold run, accented
// letters and a euro sign.
std::string ArticleRtf(int variant) {
  TFontParams plain{variant % 2 ? "Liberation Serif" : "FreeSans", 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  RichText text;
  std::string rtf;
  for (int i = 0; rtf.size() < 2000; ++i) {
    Paragraph paragraph;
    paragraph.Alignment = i % 2 ? paJustify : paLeft;
    paragraph.Runs = {{"Comma " + std::to_string(i + 1) + " ", bold},
                      {"L'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte; "
                       "l'importo \xC3\xA8 di \xE2\x82\xAC 12.500,00 pi\xC3\xB9 IVA, perch\xC3\xA9 "
                       "la citt\xC3\xA0 lo richiede. ",
                       plain}};
    if (i == 1) paragraph.Runs.push_back({"Riferimento @@@@@@@@. ", plain});
    text.Paragraphs.push_back(std::move(paragraph));
    rtf = WriteRtf(text);
  }
  return rtf;
}

int Spawn(const std::vector<std::string>& argv, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file made by the program's own init, filled with bound parameters; made once per size.
std::string Database(int articles) {
  static std::map<int, std::string> made;
  if (auto found = made.find(articles); found != made.end()) return found->second;
  const std::string path =
      (Folder() / ("datigenerali-" + std::to_string(articles) + ".sdb")).string();
  if (Spawn({Cli(), "init", path}, "/dev/null") != 0) return {};
  std::vector<std::string> texts;
  for (int variant = 0; variant < 5; ++variant) texts.push_back(ArticleRtf(variant));
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  pattario::testing::ArticleInserter inserter(db);
  for (int i = 1; i <= articles; ++i) {
    std::string text = texts[static_cast<std::size_t>(i) % texts.size()];
    const std::string number = std::to_string(i);
    text.replace(text.find("@@@@@@@@"), 8, "RF" + std::string(6 - number.size(), '0') + number);
    inserter.Add({i, "Articolo " + std::to_string(i), text, text, (i - 1) / 25 + 1,
                  "Capitolo " + std::to_string((i - 1) / 25 + 1)});
  }
  inserter.Commit();
  made[articles] = path;
  return path;
}

struct ProcessRun {
  bool ran = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMegabytes = 0;
};

// GNU time's own small process leaves the peak resident set to the program alone. A run that
// ends with status 1 (search with no hit) still counts.
ProcessRun Timed(const std::vector<std::string>& argv) {
  const std::string times = (Folder() / "time.txt").string();
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", times};
  timed.insert(timed.end(), argv.begin(), argv.end());
  ProcessRun run;
  const int status = Spawn(timed, (Folder() / "stdout.txt").string());
  if (status != 0 && status != 1) return run;
  double user = 0, system = 0;
  long peakKb = 0;
  std::ifstream in(times);
  std::string line;
  // GNU time writes "Command exited with non-zero status 1" first when it did.
  while (std::getline(in, line))
    if (sscanf(line.c_str(), "%lf %lf %lf %ld", &run.wallSeconds, &user, &system, &peakKb) == 4)
      run.ran = true;
  run.cpuSeconds = user + system;
  run.peakMegabytes = static_cast<double>(peakKb) / 1024.0;
  return run;
}

enum Work { SearchEvery, SearchOne, Assemble, ReportRtf };

// range(0): articles; range(1): the work.
void BM_Tool(benchmark::State& state) {
  const int articles = static_cast<int>(state.range(0));
  const auto work = static_cast<Work>(state.range(1));
  const std::string database = Database(articles);
  if (database.empty()) {
    state.SkipWithError("pattario-cli init failed");
    return;
  }
  const std::string out = (Folder() / "out.rtf").string();
  std::vector<std::string> argv = {Cli(), "--db", database};
  switch (work) {
    case SearchEvery:
      argv.insert(argv.end(), {"search", "citta"});
      break;
    case SearchOne:
      argv.insert(argv.end(), {"search", "rf000777"});
      break;
    case Assemble:
      argv.insert(argv.end(), {"assemble", out});
      break;
    case ReportRtf:
      argv.insert(argv.end(), {"report", "--layout", "Repo", "--rtf", out});
      break;
  }
  ProcessRun best;
  for (auto _ : state) {
    const ProcessRun run = Timed(argv);
    if (!run.ran) {
      state.SkipWithError("pattario-cli failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    if (!best.ran || run.cpuSeconds < best.cpuSeconds) best = run;
  }
  state.counters["cpu_s"] = best.cpuSeconds;
  state.counters["peak_MB"] = best.peakMegabytes;
  const char* names[] = {"search, every text", "search, one text", "assemble", "report Repo --rtf"};
  state.SetLabel(names[work]);
}
BENCHMARK(BM_Tool)
    ->ArgsProduct({{1000, 10000}, {SearchEvery, SearchOne, Assemble, ReportRtf}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Tool)
    ->ArgsProduct({{50000}, {Assemble}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Tool)
    ->ArgsProduct({{100000}, {SearchEvery, SearchOne}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
