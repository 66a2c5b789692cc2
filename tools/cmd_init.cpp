// pattario-cli init [DATABASE] [--sample]: a new article database with both tables, in a new
// file or in an empty database on a PostgreSQL server.
#include <iostream>

#include "platform/data/connection.h"
#include "platform/text/quoted.h"
#include "store/tenderfile.h"
#include "tools/cli.h"
#include "tools/newdatabase.h"

namespace pattario::cli {

namespace {

int RunInit(const Args& args) {
  if (args.positional.size() > 1) throw UsageError("troppi argomenti");
  // A positional path wins over `args.db`: `init a.sdb` creates a.sdb whatever `--db` says. Only
  // when both are empty is there nothing to create, and the check below refuses before anything is
  // touched.
  const std::string path = args.positional.empty() ? args.db : args.positional.front();
  if (path.empty()) throw UsageError("manca il percorso del nuovo database");
  const bool sample = args.HasFlag("--sample");
  // The number returned by FillNewTender passes through FillNewDatabase once the transaction is
  // committed, so the message below is printed only for a database that is complete. The count is
  // shown only with `--sample`.
  const int articles = FillNewDatabase(path, "init", [&](Connection& connection) {
    return FillNewTender(connection, sample ? NewTenderContent::Sample : NewTenderContent::Empty);
  });
  // The password is taken out of a server URI before it is echoed; a file path is shown unchanged.
  std::cout << "Creato il database " << Quoted(IsServerUri(path) ? UriWithoutPassword(path) : path);
  if (sample) std::cout << " con il capitolato d'esempio (" << articles << " articoli)";
  std::cout << "\n";
  return 0;
}

const Registrar kInit({
    "init",
    "init [PATH|URI] [--sample]",
    "crea un nuovo database con le tabelle pattcga e testo in PATH (senza PATH: il database "
    "dell'installazione o --db), con le cartelle che mancano (ne dice i nomi), oppure le crea "
    "in un database vuoto di un server PostgreSQL (URI postgresql://server/database); --sample "
    "lo riempie con un capitolato d'esempio; un file esistente o una tabella pattcga "
    "esistente non vengono mai toccati",
    {"--sample"},
    RunInit,
    {},
    true,
});

}  // namespace

}  // namespace pattario::cli
