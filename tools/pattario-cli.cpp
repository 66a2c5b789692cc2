// pattario-cli: the batch companion of Pattario. Every command works on the
// installation's database unless --db PATH (or a PostgreSQL URI) names another.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iostream>
#include <new>

#include "platform/data/connection.h"
#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/text/quoted.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> registry;
  return registry;
}

void PrintHelp(std::ostream& out) {
  out << "Uso: pattario-cli [--db PATH|URI] COMANDO [ARGOMENTI]\n\n"
         "Compagno a riga di comando di Pattario.\n"
         "Database predefinito: " PATTARIO_DATABASE_PATH "\n\nComandi:\n";
  for (const auto& [name, command] : Registry())
    out << "  " << command.usage << "\n      " << command.summary << "\n";
  out << "  --help\n      mostra questo aiuto\n  --version\n      mostra la versione\n";
}
}  // namespace

Registrar::Registrar(Command command) {
  auto name = command.name;
  Registry().emplace(std::move(name), std::move(command));
}

const std::map<std::string, Command>& Commands() { return Registry(); }

bool Args::HasFlag(const std::string& name) const {
  return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::string Args::Option(const std::string& name) const {
  auto it = options.find(name);
  return it == options.end() ? std::string() : it->second;
}

}  // namespace pattario::cli

namespace {

bool Declared(const std::vector<std::string>& names, const std::string& word) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pattario::cli;
  std::vector<std::string> words(argv + 1, argv + argc);
  Args args;
  args.db = PATTARIO_DATABASE_PATH;
  bool explicitDb = false;
  const Command* command = nullptr;
  try {
    bool optionsEnded = false;  // after "--" every word is an argument, even "--x"
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      const bool looksLikeOption = !optionsEnded && word.size() > 1 && word[0] == '-';
      if (looksLikeOption && word == "--") {
        optionsEnded = true;
        continue;
      }
      if (looksLikeOption && (word == "--help" || word == "-h")) {
        PrintHelp(std::cout);
        return 0;
      }
      if (looksLikeOption && word == "--version") {
        std::cout << "pattario-cli " PATTARIO_VERSION "\n";
        return 0;
      }
      if (looksLikeOption) {
        if (word == "--db" || (command && Declared(command->optionNames, word))) {
          if (i + 1 >= words.size()) throw UsageError("l'opzione " + word + " richiede un valore");
          if (word == "--db") {
            args.db = words[++i];
            explicitDb = true;
          } else {
            args.options[word] = words[++i];
          }
          continue;
        }
        if (command && Declared(command->flagNames, word)) {
          args.flags.push_back(word);
          continue;
        }
        throw UsageError("opzione sconosciuta: " + word);
      }
      if (!command) {
        auto it = Commands().find(word);
        if (it == Commands().end()) throw UsageError("comando sconosciuto: " + word);
        command = &it->second;
        continue;
      }
      args.positional.push_back(word);
    }
    if (!command) {
      PrintHelp(std::cerr);
      return 2;
    }
    // A database named by hand that cannot be reached: said before the command does anything.
    struct stat database {};
    const bool onServer = pattario::IsServerUri(args.db);
    if (explicitDb && !onServer && !command->createsDatabase && stat(args.db.c_str(), &database) != 0) {
      const int error = errno;
      const std::string problem =
          error == ENOENT || error == ENOTDIR
              ? "non esiste"
              : "non pu\u00f2 essere aperto: " +
                    pattario::FileErrorCause(error, pattario::FileOperation::Read);
      std::cerr << "pattario-cli: errore: il database " << pattario::Quoted(args.db) << " "
                << problem << "\n";
      return 1;
    }
    // No output may replace the database the command works on (a file; a server's is not one).
    if (!onServer) pattario::ProtectFromSaves(args.db);
    return command->run(args);
  } catch (const UsageError& e) {
    std::cerr << "pattario-cli: " << e.what() << "\n";
    if (command)
      std::cerr << "Uso: pattario-cli " << command->usage << "\n";
    else
      PrintHelp(std::cerr);
    return 2;
  } catch (const std::bad_alloc&) {
    // Said with what the command was working on: the class's name tells the user nothing.
    const bool onFile = command && command->readsFirstArgument && !args.positional.empty();
    std::cerr << "pattario-cli: errore: \u00ab" << (onFile ? args.positional.front() : args.db)
              << "\u00bb: memoria insufficiente per completare il comando\n";
    return 1;
  } catch (const std::exception& e) {
    // Every other failure, a post that met another program's change (ConflictError) among them.
    std::cerr << "pattario-cli: errore: " << e.what() << "\n";
    return 1;
  }
}
