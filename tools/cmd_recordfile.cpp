// pattario-cli recordfile OUT: the record file of "Salva un Record", written by the
// program's own writer walking the article record set.
#include <iostream>

#include "store/articlestore.h"
#include "store/recordfile.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

int RunRecordFile(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("indicare un solo file di uscita");
  ArticleStore store(args.db);
  std::size_t blocks = WriteRecordFile(store.ZTable1, args.positional.front());
  std::cout << "Scritti " << blocks << " record di " << kRecordBlockSize << " byte in \u00ab"
            << args.positional.front() << "\u00bb\n";
  return 0;
}

const Registrar kRecordFile({
    "recordfile",
    "recordfile OUT",
    "scrive il file dei record: 600 byte di TestoArti per articolo, in ordine di NumArti "
    "(testi pi\u00f9 corti completati con byte NUL)",
    {},
    RunRecordFile,
    {},
});

}  // namespace

}  // namespace pattario::cli
