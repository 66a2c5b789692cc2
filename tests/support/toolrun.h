#pragma once
// The batch tool (or any program) run as a user starts it, for benchmarks: a whole process,
// started with an argument vector, timed by GNU time (wall, CPU = user + system, peak resident
// set of the program alone: GNU time's own process is small).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace pattario::testing {

// pattario-cli beside the folder of the running benchmark (bench/ is a folder of the build).
inline std::string BuiltCli() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
          "pattario-cli")
      .string();
}

// Runs argv with its standard output into `output` (standard input and error: /dev/null);
// its exit status, -1 when it could not start or did not exit.
inline int SpawnTo(const std::vector<std::string>& argv, const std::string& output) {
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

struct ProcessRun {
  bool ran = false;
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system
  double peakMegabytes = 0;
  std::string output;  // what it wrote on its standard output
};

// Runs argv under GNU time, its files in `folder`. A run counts when the program exited with
// one of `accepted` (search ends with 1 when nothing matches).
inline ProcessRun TimedRun(const std::vector<std::string>& argv,
                           const std::filesystem::path& folder,
                           const std::vector<int>& accepted = {0}) {
  const std::string times = (folder / "time.txt").string();
  const std::string output = (folder / "stdout.txt").string();
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", times};
  timed.insert(timed.end(), argv.begin(), argv.end());
  ProcessRun run;
  run.status = SpawnTo(timed, output);
  bool acceptedStatus = false;
  for (int status : accepted) acceptedStatus = acceptedStatus || status == run.status;
  if (!acceptedStatus) return run;
  double user = 0, system = 0;
  long peakKb = 0;
  std::ifstream in(times);
  // GNU time writes "Command exited with non-zero status N" first when it did.
  for (std::string line; std::getline(in, line);)
    if (std::sscanf(line.c_str(), "%lf %lf %lf %ld", &run.wallSeconds, &user, &system, &peakKb) == 4)
      run.ran = true;
  run.cpuSeconds = user + system;
  run.peakMegabytes = static_cast<double>(peakKb) / 1024.0;
  std::ostringstream text;
  text << std::ifstream(output).rdbuf();
  run.output = text.str();
  return run;
}

}  // namespace pattario::testing
