// pattario-cli assemble OUT: the whole document of the preview window, assembled from every
// article as the window assembles it and written as the window saves it, without a display.
#include <iostream>

#include "platform/file/savefile.h"
#include "preview/assembly.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

int RunAssemble(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("indicare un solo file di uscita");
  const std::string& out = args.positional.front();
  ArticleStore store(args.db);
  WarnBeforeOutput(store, args);
  // Written as it is assembled: the document is never held whole.
  FileSave save(out);
  std::size_t bytes = 0;
  const int articles = AssembleDocumentTo(store.ZTable1, [&](std::string_view piece) {
    save.Write(piece);
    bytes += piece.size();
  });
  save.Commit();
  std::cout << "Assemblati " << articles << " articoli in \u00ab" << out << "\u00bb (" << bytes
            << " byte)\n";
  return 0;
}

const Registrar kAssemble({
    "assemble",
    "assemble OUT [--strict]",
    "assembla il documento intero (intestazione e testomemo di ogni articolo, in ordine di "
    "NumArti) e lo salva come RTF; avvisa degli articoli con numero ripetuto o mancante, titolo "
    "o testo vuoto, e con --strict in tal caso non assembla (esce con 1)",
    {"--strict"},
    RunAssemble,
    {},
});

}  // namespace

}  // namespace pattario::cli
