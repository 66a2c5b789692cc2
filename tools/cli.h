#pragma once
// The batch companion's command registry: each tools/cmd_*.cpp registers its commands.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pattario {
class ArticleStore;
}

namespace pattario::cli {

struct Args {
  std::string db;                      // database path: --db PATH, else the installation's
  std::vector<std::string> positional; // arguments after the command name, options removed
  std::map<std::string, std::string> options;  // --name VALUE
  std::vector<std::string> flags;              // --name without value (declared by the command)
  bool HasFlag(const std::string& name) const;
  std::string Option(const std::string& name) const;  // empty when absent
};

struct Command {
  std::string name;
  std::string usage;       // e.g. "init PATH [--sample]"
  std::string summary;     // one line for --help
  std::vector<std::string> flagNames;  // options that take no value, e.g. "--sample"
  std::function<int(const Args&)> run;  // returns the exit status; throws on failure
  std::vector<std::string> optionNames;  // options that take a value, e.g. "--layout"
  bool createsDatabase = false;          // works without an existing database (init)
  bool readsFirstArgument = false;       // works on the file it is given, not on the database
};

// Registers a command at static initialisation; use one static instance per command.
struct Registrar {
  explicit Registrar(Command command);
};

const std::map<std::string, Command>& Commands();

// Before an output of the articles (assemble, report, publish): every article the outline marks
// (repeated, missing or unreadable number, empty title, empty text) as a warning on the
// standard error, the output going on; with the flag --strict (which the command declares) a
// marked article refuses the output instead: an error, exit status 1.
void WarnBeforeOutput(ArticleStore& store, const Args& args);

// A failure the user caused (bad arguments): printed without the usage hint.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace pattario::cli
