// The main window and other programs on the same file: the question asked when a post meets
// its article changed or deleted by another program, and a record being browsed that follows
// what they store.
#include <algorithm>

#include "app/pattariop.h"
#include "platform/gtk/conflictquestion.h"
#include "platform/gtk/errormessage.h"
#include "platform/text/quoted.h"
#include "store/recovery.h"

namespace pattario {

void TPattarioF::ConnectConflicts() {
  ZTable1.SetConflictResolver([this](const ConflictError& conflict) { return ResolveConflict(conflict); });
  // Bound to the window, so that a window gone takes its watch along.
  Glib::signal_timeout().connect_seconds(sigc::mem_fun(*this, &TPattarioF::OnFileWatch), 1);
}

// Every answer keeps both versions: the one that gives way goes into a recovery file (and the
// user's onto the clipboard too).
ConflictAnswer TPattarioF::ResolveConflict(const ConflictError& conflict) {
  const ArticleVersion mine = CurrentArticle(ZTable1);
  const ArticleVersion theirs = StoredArticle(ZTable1, conflict);
  const bool gone = conflict.RowGone();
  const std::string article = mine.number.empty() ? "L'articolo senza numero" : "L'articolo " + mine.number;
  const std::string question =
      article + (gone ? " \u00e8 stato cancellato da un altro programma dopo che l'hai aperto."
                      : " \u00e8 stato modificato da un altro programma dopo che l'hai aperto.");
  const std::string detail =
      (gone ? "\u00abSovrascrivi\u00bb lo salva di nuovo, con le tue modifiche; \u00abRicarica\u00bb lo toglie "
              "dalla finestra"
            : "\u00abSovrascrivi\u00bb salva le tue modifiche e mette la versione dell'altro programma in un "
              "file di recupero; \u00abRicarica\u00bb mostra l'articolo come l'ha salvato l'altro programma") +
      std::string(", e le tue modifiche vanno negli appunti e in un file di recupero; \u00abConfronta\u00bb "
                  "mostra le due versioni affiancate.\n\nI file di recupero sono nella cartella ") +
      Quoted(RecoveryFolder()) + ".";
  for (;;) {
    switch (AskAboutConflict(this, question, detail)) {
      case ConflictChoice::Compare:
        ShowComparison(this, {"Le tue modifiche", PlainArticleText(mine),
                              gone ? "Nel file: cancellato dall'altro programma" : "Nel file: salvato dall'altro programma",
                              gone ? std::string() : PlainArticleText(theirs)});
        continue;
      case ConflictChoice::Overwrite:
        if (!gone)
          WriteRecoveryFile(theirs, "altro-programma",
                            "Versione salvata da un altro programma, sostituita dalle modifiche fatte in Pattario");
        return ConflictAnswer::Overwrite;
      case ConflictChoice::Reload: {
        const std::string path =
            WriteRecoveryFile(mine, "mie-modifiche", "Modifiche fatte in Pattario, messe da parte per ricaricare l'articolo");
        Gtk::Clipboard::get()->set_text(PlainArticleText(mine));
        m_conflictReloaded = true;
        ShowInfoBox("Le tue modifiche all'" + article.substr(2) + " sono negli appunti e nel file " + Quoted(path) + ".",
                    this);
        return ConflictAnswer::Reload;
      }
      case ConflictChoice::Keep:
        throw CommandCancelled{};  // the post ends quietly; the record keeps the user's changes
    }
  }
}

bool TPattarioF::FollowFile() {
  if (!ZTable1.Active() || HasPendingChanges() || ZTable1.ControlsDisabled()) return false;
  try {
    Connection::NoWait noWait(ZConnection1);
    if (!ZTable1.CatchUpWithFile()) return false;
  } catch (const DatabaseError&) {
    // No one asked for this look: a file locked or unreadable now is met, and reported, by the
    // user's next command, and the watch looks again in a second.
    return false;
  }
  const int caret = RichMemo1.SelStart();
  LoadEditor();
  RichMemo1.SetSelStart(std::min(caret, RichMemo1.CharCount()));
  return true;
}

bool TPattarioF::OnFileWatch() {
  if (get_visible()) RunInErrorFunnel([this] { FollowFile(); });
  return true;
}

}  // namespace pattario
