/*
 * Starts a child process, reads what it prints until the pipe closes, then turns its wait status
 * into a plain exit code, -1 when it did not exit normally. RunCommand goes through the shell and
 * so takes quoting and redirections; RunArgv passes its arguments as they are and gives the child
 * an empty standard input. Both read before they wait, since a child that fills the pipe blocks
 * until it is emptied.
 */
#pragma once
// Runs an external program for a test and collects its exit status and output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace pattario::testing {

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult RunCommand(const std::string& shellCommand) {
  std::array<char, 4096> buffer{};
  CommandResult result;
  // The shell applies the added redirection to the last command alone, so a caller with several
  // commands groups them in braces.
  FILE* pipe = popen((shellCommand + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs argv with its output and errors collected; status -1 when it could not start.
inline CommandResult RunArgv(const std::vector<std::string>& argv) {
  CommandResult result;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stays open, the read loop below never sees end of file.
  close(pipeEnds[1]);
  if (error == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
      result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  if (error != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace pattario::testing
