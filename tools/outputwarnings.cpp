// The check before output of the batch tool: the outline's marks as warnings.
#include <iostream>
#include <stdexcept>

#include "adapt/outputcheck.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

void WarnBeforeOutput(ArticleStore& store, const Args& args) {
  const std::vector<OutputWarning> warnings = OutputWarnings(store.ZConnection1, store.ZTable1);
  for (const OutputWarning& warning : warnings) std::cerr << "pattario-cli: avviso: " << WarningLine(warning) << "\n";
  if (!warnings.empty() && args.HasFlag("--strict"))
    throw std::runtime_error(std::to_string(warnings.size()) +
                             (warnings.size() == 1 ? " articolo segnalato" : " articoli segnalati") +
                             ": nessuna uscita prodotta (--strict)");
}

}  // namespace pattario::cli
