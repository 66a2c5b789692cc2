// The main window's "Rinumera articoli…": the preview and the renumbering, each a walk over the
// articles that stores the article being edited first.
#include <stdexcept>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/progresswindow.h"
#include "platform/text/quoted.h"

namespace pattario {

// Renumbering takes two steps that share m_renumberPlan: the preview computes a plan over the
// records and shows it, then the renumbering applies that stored plan with the user's choices. The
// dialog is built on first use and kept, so its signals are connected once. Hiding it drops the
// plan, and renumbering without a plan returns at once, so a preview must succeed first.
void TPattarioF::ShowRenumberDialog() {
  if (!m_renumberDialog) {
    m_renumberDialog = std::make_unique<RenumberDialog>(*this);
    m_renumberDialog->SignalPreview().connect([this] { RunInErrorFunnel([this] { PreviewRenumbering(); }); });
    m_renumberDialog->SignalRenumber().connect([this] { RunInErrorFunnel([this] { RenumberArticles(); }); });
    m_renumberDialog->signal_hide().connect([this] {
      m_renumberPlan.reset();
      m_renumberDialog->ClearPlan();
    });
  }
  m_renumberDialog->present();
}

void TPattarioF::PreviewRenumbering() {
  // Dropped before anything can fail: after a rejected start number no earlier plan is left to
  // apply.
  m_renumberPlan.reset();
  m_renumberDialog->ClearPlan();
  RenumberPlan plan;
  try {
    // Parsed ahead of the walk, so a start number that throws leaves the records unread.
    const std::int32_t from = ParseStartNumber(m_renumberDialog->StartText());
    WalkArticles([&] { plan = PlanRenumbering(ZTable1, from, m_renumberDialog->WithReferences()); },
                 [] { return true; });
  } catch (const std::invalid_argument& e) {
    ShowErrorBox(e.what(), m_renumberDialog.get());
    return;
  }
  m_renumberDialog->ShowPlan(plan);
  // Moved last, because ShowPlan still reads the local plan.
  m_renumberPlan = std::move(plan);
}

void TPattarioF::RenumberArticles() {
  if (!m_renumberPlan) return;
  const std::vector<bool> chosen = m_renumberDialog->Chosen();
  RenumberOutcome outcome;
  try {
    // Lives inside the try block, so it is destroyed before the error box opens.
    ProgressWindow progress("Rinumerazione", m_renumberDialog.get());
    progress.show();
    WalkArticles(
        [&] {
          outcome = ApplyRenumbering(ZTable1, ZConnection1, *m_renumberPlan, chosen, [&](int done, int count) {
            return progress.Step(done, count, "Rinumerazione: articolo " + std::to_string(done));
          });
        },
        [] { return true; });
  } catch (const std::exception& e) {
    ShowErrorBox(std::string(e.what()) + "\n\nNessun articolo \u00e8 stato modificato.", m_renumberDialog.get());
    // A failure keeps the plan and its rows for another attempt; cancelling, below, discards them.
    return;
  }
  m_renumberPlan.reset();
  m_renumberDialog->ClearPlan();
  if (outcome.Cancelled) {
    ShowInfoBox("Rinumerazione annullata: nessun articolo \u00e8 stato modificato.", m_renumberDialog.get());
    return;
  }
  std::string text = "Rinumerati " + std::to_string(outcome.Numbers) + " articoli";
  if (m_renumberDialog->WithReferences()) text += ", aggiornati " + std::to_string(outcome.References) + " riferimenti";
  text += ".";
  if (!outcome.BackupPath.empty()) text += "\n\nCopia del database prima della modifica: " + Quoted(outcome.BackupPath);
  ShowInfoBox(text, m_renumberDialog.get());
}

}  // namespace pattario
