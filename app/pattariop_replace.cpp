// The main window's "Sostituisci in tutti gli articoli" (Ctrl+H): the dialog's search and
// replacement, each a walk over the articles that stores the article being edited first.
#include <stdexcept>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/progresswindow.h"
#include "platform/text/quoted.h"

namespace pattario {

// Replacing across articles takes two steps that share m_replacePlan: the search collects hits and
// shows them, then the replacement applies the stored plan with the user's choices. The dialog is
// created once and reused, and closing it discards the plan. Replacing does nothing until a search
// has found at least one hit.
void TPattarioF::ShowReplaceDialog() {
  if (!m_replaceDialog) {
    m_replaceDialog = std::make_unique<ReplaceDialog>(*this);
    m_replaceDialog->SignalFind().connect([this] { RunInErrorFunnel([this] { FindReplacementsInArticles(); }); });
    m_replaceDialog->SignalReplace().connect([this] { RunInErrorFunnel([this] { ReplaceChosenHits(); }); });
    // Whatever the dialog shows stops meaning anything once it is closed.
    m_replaceDialog->signal_hide().connect([this] {
      m_replacePlan.reset();
      m_replaceDialog->ClearHits();
    });
  }
  m_replaceDialog->present();
  m_replaceDialog->FindEntry.grab_focus();
}

void TPattarioF::FindReplacementsInArticles() {
  m_replacePlan.reset();
  m_replaceDialog->ClearHits();
  // One copy of the request serves both the check and the walk, so what was checked is what is
  // searched.
  const ReplaceRequest request = m_replaceDialog->Request();
  try {
    // An invalid request ends here, before the walk starts.
    CheckReplaceRequest(request);
  } catch (const std::invalid_argument& e) {
    ShowErrorBox(e.what(), m_replaceDialog.get());
    return;
  }
  ReplacePlan plan;
  WalkArticles([&] { plan = FindReplacements(ZTable1, request); }, [] { return true; });
  m_replaceDialog->ShowHits(plan.Hits);
  // With zero hits the plan stays empty, so ReplaceChosenHits returns at its first test.
  if (!plan.Hits.empty()) m_replacePlan = std::move(plan);
}

void TPattarioF::ReplaceChosenHits() {
  if (!m_replacePlan) return;
  const std::vector<bool> chosen = m_replaceDialog->Chosen();
  ReplaceOutcome outcome;
  try {
    // Its scope ends with the try block, so no progress window remains behind the boxes shown
    // afterwards.
    ProgressWindow progress("Sostituzione", m_replaceDialog.get());
    progress.show();
    WalkArticles(
        [&] {
          outcome = ApplyReplacements(ZTable1, ZConnection1, *m_replacePlan, chosen, [&](int done, int count) {
            return progress.Step(done, count, "Sostituzione negli articoli: " + std::to_string(done));
          });
        },
        [] { return true; });
  } catch (const std::exception& e) {
    ShowErrorBox(std::string(e.what()) + "\n\nNessun articolo \u00e8 stato modificato.", m_replaceDialog.get());
    // The plan survives an exception, so the same choices can be tried again.
    return;
  }
  // Reached on success and on cancellation alike: either way a new search is needed before
  // replacing again.
  m_replacePlan.reset();
  m_replaceDialog->ClearHits();
  if (outcome.Cancelled) {
    ShowInfoBox("Sostituzione annullata: nessun articolo \u00e8 stato modificato.", m_replaceDialog.get());
    return;
  }
  ShowInfoBox("Sostituite " + std::to_string(outcome.Hits) + " occorrenze in " + std::to_string(outcome.Articles) +
                  " articoli.\n\nCopia del database prima della sostituzione: " + Quoted(outcome.BackupPath),
              m_replaceDialog.get());
}

}  // namespace pattario
