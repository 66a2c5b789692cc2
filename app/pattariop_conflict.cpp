// The main window and other programs on the same file: the question asked when a post meets
// its article changed or deleted by another program, and a record being browsed that follows
// what they store.
#include <algorithm>
#include <utility>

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
  m_listening = ZConnection1.ListenForChanges();
  if (m_listening) WatchServer();
  else m_seenFileVersion = ZConnection1.FileVersion();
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

// A file is asked every second (its version is a cheap read); a server tells, and is only
// watched again here when its session came back on another socket.
bool TPattarioF::OnFileWatch() {
  RunInErrorFunnel([this] {
    bool news = std::exchange(m_newsWaiting, false);
    if (m_listening) {
      WatchServer();
      news = ZConnection1.TakeChangeNews() || news;
    } else {
      // A file locked by another program is not waited for; its version then reads as unknown
      // (negative), which is no news: the look comes again in a second.
      Connection::NoWait noWait(ZConnection1);
      const std::int64_t version = ZConnection1.FileVersion();
      if (version >= 0) news = version != std::exchange(m_seenFileVersion, version) || news;
    }
    if (!get_visible()) {
      m_newsWaiting = news;
      return;
    }
    if (m_listening && !news) return;
    FollowFile();
    if (news) ScheduleOutlineCheck();
  });
  return true;
}

void TPattarioF::WatchServer() {
  const int socket = ZConnection1.ChangesSocket();
  if (socket < 0 || (socket == m_watchedSocket && m_serverWatch.connected())) return;
  m_serverWatch.disconnect();
  m_watchedSocket = socket;
  m_serverWatch = Glib::signal_io().connect(sigc::mem_fun(*this, &TPattarioF::OnServerNews), socket,
                                            Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
}

// Whatever came is read here (a socket left readable would call again at once); a session
// that broke or changed its socket is watched again by the second's look once it is back.
bool TPattarioF::OnServerNews(Glib::IOCondition) {
  bool keep = false;
  RunInErrorFunnel([&] {
    const bool news = ZConnection1.TakeChangeNews();
    keep = ZConnection1.ChangesSocket() == m_watchedSocket;
    if (!news) return;
    if (get_visible())
      FollowOtherPrograms();
    else
      m_newsWaiting = true;
  });
  if (!keep) m_watchedSocket = -1;
  return keep;
}

void TPattarioF::FollowOtherPrograms() {
  FollowFile();
  ScheduleOutlineCheck();
  // The other program may have saved its edit and let go of the article.
  if (m_markedRow != 0 && EditingElsewhereStatus.get_visible() &&
      ZConnection1.MarkEditing(ZTable1.TableName(), m_markedRow))
    EditingElsewhereStatus.hide();
}

void TPattarioF::FollowEditingMark() {
  if (!ZConnection1.OnServer()) return;
  const bool editing = ZTable1.Active() && !ZTable1.IsEmpty() && ZTable1.State() != dsInsert && HasPendingChanges();
  const std::int64_t row = editing ? ZTable1.CurrentRowId() : 0;
  if (row == m_markedRow) return;
  if (m_markedRow != 0) ZConnection1.UnmarkEditing(ZTable1.TableName(), m_markedRow);
  m_markedRow = row;
  const bool elsewhere = row != 0 && !ZConnection1.MarkEditing(ZTable1.TableName(), row);
  if (!elsewhere) {
    EditingElsewhereStatus.hide();
    return;
  }
  const std::string number = ZTable1.FieldByName("NumArti").AsString();
  EditingElsewhereStatus.set_text((number.empty() ? std::string("L'articolo senza numero") : "L'articolo " + number) +
                                  " \u00e8 in modifica su un altro posto di lavoro");
  EditingElsewhereStatus.show();
}

}  // namespace pattario
