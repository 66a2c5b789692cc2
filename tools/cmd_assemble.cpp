// pattario-cli assemble OUT: the whole document of the preview window, assembled from every
// article as the window assembles it and written as the window saves it, without a display.
#include <iostream>

#include "platform/file/savefile.h"
#include "platform/rtf/rtf.h"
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
  RichText document;
  AssembleDocument(store.ZTable1, document);
  const std::string rtf = WriteRtf(document);
  SaveFile(out, rtf);
  std::cout << "Assemblati " << store.ZTable1.RecordCount() << " articoli in \u00ab" << out
            << "\u00bb (" << rtf.size() << " byte)\n";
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
