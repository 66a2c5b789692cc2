// pattario-cli renumber: numbers the articles from 1 (or --from N) up in their order, as the
// main window's "Rinumera articoli…" does, listing "Art. VECCHIO<TAB>NUOVO<TAB>titolo" for each
// article whose number changes; with --references also the references in the texts ("art. 12")
// that a law's name does not follow, as "Art. N<TAB>prima<TAB>dopo". --dry-run changes nothing.
#include <iostream>

#include "adapt/renumber.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

std::string AsField(std::string text) {
  for (char& c : text)
    if (c == '\t') c = ' ';
  return text;
}

std::string Shown(const std::string& number) { return number.empty() ? "\u2014" : number; }

int RunRenumber(const Args& args) {
  if (!args.positional.empty()) throw UsageError("argomento inatteso: " + args.positional.front());
  std::int32_t from = 1;
  if (args.options.count("--from")) {
    try {
      from = ParseStartNumber(args.Option("--from"));
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  }
  const bool withReferences = args.HasFlag("--references");
  ArticleStore store(args.db);
  RenumberPlan plan;
  try {
    plan = PlanRenumbering(store.ZTable1, from, withReferences);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  for (const NumberChange& change : plan.Numbers)
    if (change.OldNumber != std::to_string(change.NewNumber))
      std::cout << "Art. " << Shown(change.OldNumber) << '\t' << change.NewNumber << '\t' << AsField(change.Title)
                << '\n';
  // References a law's name follows cite another text: listed, left alone.
  std::vector<bool> chosen;
  for (const ReferenceChange& reference : plan.References) {
    chosen.push_back(reference.Proposed);
    std::cout << "Art. " << Shown(reference.ArticleNumber) << '\t' << AsField(reference.Before) << '\t'
              << (reference.Proposed ? AsField(reference.After) : "(non modificato: cita una legge)") << '\n';
  }
  std::cout.flush();
  if (args.HasFlag("--dry-run")) {
    std::cerr << "Nessuna modifica fatta (--dry-run).\n";
    return 0;
  }
  const RenumberOutcome outcome = ApplyRenumbering(store.ZTable1, store.ZConnection1, plan, chosen);
  std::cerr << "Rinumerati " << outcome.Numbers << " articoli";
  if (withReferences) std::cerr << ", aggiornati " << outcome.References << " riferimenti";
  if (!outcome.BackupPath.empty())
    std::cerr << ". Copia del database prima della modifica: \u00ab" << outcome.BackupPath << "\u00bb";
  std::cerr << ".\n";
  return 0;
}

const Registrar kRenumber({
    "renumber",
    "renumber [--from N] [--references] [--dry-run]",
    "numera gli articoli da 1 (o da N) nel loro ordine: \"Art. VECCHIO<TAB>NUOVO<TAB>titolo\"; "
    "--references aggiorna anche i riferimenti nei testi (\"art. 12\", \"artt. 12 e 13\") che non "
    "citano una legge; --dry-run elenca senza modificare; prima di modificare salva una copia "
    "NOME.sdb.prima-della-sostituzione",
    {"--references", "--dry-run"},
    RunRenumber,
    {"--from"},
});

}  // namespace

}  // namespace pattario::cli
