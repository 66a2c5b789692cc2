// pattario-cli replace FIND REPL: replaces a text in every article's texts and title and in the
// chapters' titles, as the main window's "Sostituisci in tutti gli articoli" does, listing each
// hit as "Art. N<TAB>prima<TAB>dopo". --dry-run lists without changing anything.
#include <iostream>

#include "adapt/replace.h"
#include "platform/rtf/codepages.h"
#include "platform/text/quoted.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

std::string AsField(std::string text) {
  for (char& c : text)
    if (c == '\t') c = ' ';
  return text;
}

int RunReplace(const Args& args) {
  if (args.positional.size() != 2)
    throw UsageError("indicare il testo da cercare e la sostituzione (tra virgolette se contengono spazi)");
  ReplaceRequest request;
  // A terminal set to an older code page passes bytes that are not UTF-8: read as the stored
  // texts are.
  request.Find = rtf::Utf8OrCp1252(args.positional[0]);
  request.Replacement = rtf::Utf8OrCp1252(args.positional[1]);
  request.Options.MatchCase = args.HasFlag("--case");
  request.Options.WholeWord = args.HasFlag("--word");
  request.Options.IgnoreAccents = args.HasFlag("--ignore-accents");
  try {
    CheckReplaceRequest(request);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  ArticleStore store(args.db);
  const ReplacePlan plan = FindReplacements(store.ZTable1, request);
  if (plan.Hits.empty()) {
    std::cerr << "Nessun articolo contiene " << Quoted(request.Find) << "\n";
    return 1;
  }
  for (const ReplaceHit& hit : plan.Hits)
    std::cout << "Art. " << (hit.ArticleNumber.empty() ? "\u2014" : hit.ArticleNumber) << '\t'
              << AsField(hit.Before) << '\t' << AsField(hit.After) << '\n';
  std::cout.flush();
  if (args.HasFlag("--dry-run")) {
    std::cerr << plan.Hits.size() << " occorrenze trovate; nessuna modifica fatta (--dry-run).\n";
    return 0;
  }
  const ReplaceOutcome outcome = ReplaceAll(store.ZTable1, store.ZConnection1, plan);
  std::cerr << "Sostituite " << outcome.Hits << " occorrenze in " << outcome.Articles
            << " articoli. Copia del database prima della sostituzione: " << Quoted(outcome.BackupPath)
            << "\n";
  return 0;
}

const Registrar kReplace({
    "replace",
    "replace TESTO SOSTITUZIONE [--case] [--word] [--ignore-accents] [--dry-run]",
    "sostituisce TESTO nei testi e nei titoli degli articoli e nei titoli dei capitoli, "
    "conservando la formattazione: \"Art. N<TAB>prima<TAB>dopo\"; --case distingue maiuscole e "
    "minuscole, --word solo parole intere, --ignore-accents ignora gli accenti, --dry-run elenca "
    "senza modificare; prima di modificare salva una copia NOME.sdb.prima-della-sostituzione",
    {"--case", "--word", "--ignore-accents", "--dry-run"},
    RunReplace,
    {},
});

}  // namespace

}  // namespace pattario::cli
