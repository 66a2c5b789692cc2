// pattario-cli copy FROM TO: a tender copied between any two of SQLite file and PostgreSQL
// server, into a new file or an empty server database.
#include <iostream>

#include "platform/data/connection.h"
#include "platform/text/quoted.h"
#include "store/tendercopy.h"
#include "store/tenderfile.h"
#include "tools/cli.h"
#include "tools/newdatabase.h"

namespace pattario::cli {

namespace {

// Database name as shown in messages: a server URI loses its password first, so it never reaches
// the terminal, while a file path is quoted as typed.
std::string Shown(const std::string& database) {
  return Quoted(IsServerUri(database) ? UriWithoutPassword(database) : database);
}

int RunCopy(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("indicare il capitolato di partenza e quello di arrivo");
  const std::string& from = args.positional[0];
  const std::string& to = args.positional[1];
  // Opened before the target exists: if opening the source throws, no new file or folder has been
  // created yet.
  Connection source(from);
  TenderCopy copied;
  // FillNewDatabase runs this inside one transaction, so the tables made by FillNewTender and the
  // rows copied into them are committed together or not at all. The tables must come first. The
  // returned 0 is ignored here; the counts leave through `copied`, which is read only after the
  // commit.
  FillNewDatabase(to, "copy", [&](Connection& target) {
    FillNewTender(target, NewTenderContent::Empty);
    copied = CopyTender(source, target);
    return 0;
  });
  std::cout << "Copiati " << copied.articles << " articoli da " << Shown(from) << " a " << Shown(to);
  // Zero conversions add nothing to the line; exactly 1 takes the singular form.
  if (copied.converted > 0)
    std::cout << "; " << copied.converted
              << (copied.converted == 1 ? " testo non UTF-8 convertito" : " testi non UTF-8 convertiti")
              << " dalla codifica Windows-1252";
  std::cout << "\n";
  return 0;
}

const Registrar kCopy({
    "copy",
    "copy DA A",
    "copia un capitolato tra un file SQLite e un database di un server PostgreSQL (URI "
    "postgresql://server/database), in qualunque verso: ogni articolo con i suoi testi byte per "
    "byte, la tabella testo e le propriet\u00e0 del documento; A \u00e8 un file nuovo o un database "
    "vuoto del server; i testi non UTF-8 diretti a un server si leggono con la codifica "
    "Windows-1252 e sono contati",
    {},
    RunCopy,
    {},
    true,
    true,
});

}  // namespace

}  // namespace pattario::cli
