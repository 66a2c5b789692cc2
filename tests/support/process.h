#pragma once
// Runs an external program for a test and collects its exit status and output.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace pattario::testing {

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult RunCommand(const std::string& shellCommand) {
  std::array<char, 4096> buffer{};
  CommandResult result;
  FILE* pipe = popen((shellCommand + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace pattario::testing
