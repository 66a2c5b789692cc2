/*
 * Keeps the set of windows over one tender alive and replaces it whole when another tender is
 * opened. OpenFirstTender retries until a Tenders can be built or the user quits. Adopting a set
 * points the global window names at it and gives its main window a callback into Tenders::Open, so
 * a menu command in that window can replace the window itself. For that reason the old set is only
 * hidden at first, and destroyed from an idle call.
 */
#include "app/tenders.h"

#include <filesystem>
#include <iostream>

#include "platform/gtk/errormessage.h"
#include "platform/gtk/question.h"
#include "platform/gtk/tenderchooser.h"
#include "store/articlestore.h"
#include "store/recenttenders.h"
#include "store/tenderfile.h"

namespace pattario {

TenderWindows::TenderWindows(const std::string& path)
    : Main(std::make_unique<TPattarioF>(path)),
      PlainReport(std::make_unique<TQRPattarioF>(Main->ReportArticles)),
      RichReport(std::make_unique<TRepF>(Main->ReportArticles)),
      CodeFilledReport(std::make_unique<TRep2F>(Main->ReportArticles)),
      Preview(std::make_unique<Tstampa>(Main->Datasource1, Main->ArticleWalker())) {}

// Each global is cleared only if it still points into this set: after a switch, MakeCurrent has
// already aimed them at the new windows by the time the old ones are destroyed.
TenderWindows::~TenderWindows() {
  if (stampa == Preview.get()) stampa = nullptr;
  if (Rep2F == CodeFilledReport.get()) Rep2F = nullptr;
  if (RepF == RichReport.get()) RepF = nullptr;
  if (QRPattarioF == PlainReport.get()) QRPattarioF = nullptr;
  if (PattarioF == Main.get()) PattarioF = nullptr;
}

void TenderWindows::MakeCurrent() {
  PattarioF = Main.get();
  QRPattarioF = PlainReport.get();
  RepF = RichReport.get();
  Rep2F = CodeFilledReport.get();
  stampa = Preview.get();
}

void TenderWindows::HideAll() {
  Preview->hide();
  Main->hide();
}

Tenders::Tenders(const std::string& path) {
  Adopt(std::make_unique<TenderWindows>(path));
  Remember(path);
}

// Both handlers capture `this`. The idle call must not run on a destroyed object, and a hide while
// the windows are torn down must not emit m_ended, which is destroyed before them.
Tenders::~Tenders() {
  m_hidden.disconnect();
  m_dropLeaving.disconnect();
}

// A failure here is only shown; the tender stays open. Call it after Adopt, since the message box
// needs m_windows.
void Tenders::Remember(const std::string& path) {
  try {
    RecentTenders().Add(path);
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("Elenco dei capitolati recenti non aggiornato: ") + e.what(), m_windows->Main.get());
  }
}

void Tenders::Adopt(std::unique_ptr<TenderWindows> windows) {
  m_hidden.disconnect();
  m_windows = std::move(windows);
  m_windows->MakeCurrent();
  m_windows->Main->SetTenderOpener([this](const std::string& path) { return Open(path); });
  m_hidden = m_windows->Main->signal_hide().connect([this] { m_ended.emit(); });
}

bool Tenders::Open(const std::string& path) {
  TPattarioF& current = Main();
  if (SameTender(path, current.TenderPath())) return true;
  // The file is tried before anything of the open tender is touched.
  try {
    ArticleStore probe(path);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), &current);
    return false;
  }
  // Asked only after the probe succeeded, so nobody settles pending work for an unusable file. If
  // building the windows below still fails, the tender stays open with that work already settled.
  if (!current.ConfirmClose()) return false;
  std::unique_ptr<TenderWindows> next;
  try {
    next = std::make_unique<TenderWindows>(path);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), &current);
    return false;
  }
  int x = 0, y = 0, width = 0, height = 0;
  current.get_position(x, y);
  current.get_size(width, height);
  next->Main->move(x, y);
  next->Main->resize(width, height);
  m_hidden.disconnect();
  // The old windows go once the command that asked for this returns: it runs in one of them.
  m_dropLeaving.disconnect();
  // A set still waiting from an earlier switch is destroyed by this assignment; its idle call is
  // already cancelled and cannot drop the new one early. m_hidden is disconnected too, or HideAll
  // would be taken for the user closing the program.
  m_leaving = std::move(m_windows);
  m_leaving->HideAll();
  Adopt(std::move(next));
  m_windows->Main->show();
  m_dropLeaving = Glib::signal_idle().connect([this] {
    m_leaving.reset();
    // False removes the idle handler after its single run.
    return false;
  });
  Remember(path);
  return true;
}

std::unique_ptr<Tenders> OpenFirstTender(std::string path) {
  constexpr std::size_t kEmpty = 0, kSample = 1, kOther = 2, kQuit = 3;
  for (;;) {
    std::string failure;
    try {
      return std::make_unique<Tenders>(path);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // A server's database is never made here (pattario-cli init does it): only a file is missing.
    std::error_code error;
    const bool missing = !IsServerUri(path) && !std::filesystem::exists(path, error);
    // The first list follows the order of the constants, so its index is used as it is. The second
    // has two buttons, so its index 0 is mapped to kOther and the rest to kQuit.
    const std::size_t answer =
        missing ? AskAmong(nullptr, failure,
                           {"Crea un capitolato _vuoto", "Crea il capitolato d'_esempio",
                            "_Apri un altro file\u2026", "E_sci"},
                           kQuit, kQuit)
                : (AskAmong(nullptr, failure, {"_Apri un altro file\u2026", "_OK"}, 1, 1) == 0 ? kOther : kQuit);
    try {
      switch (answer) {
        case kEmpty: SaveTenderImage(path, NewTenderImage(NewTenderContent::Empty)); break;
        case kSample: SaveTenderImage(path, NewTenderImage(NewTenderContent::Sample)); break;
        case kOther:
          // Cancelling the chooser leaves `path` unchanged: the loop tries it again and asks the
          // same question. After a file is created, the same retry opens it.
          if (std::optional<std::string> other = ChooseTenderToOpen(nullptr, "Apri un capitolato", path))
            path = *other;
          break;
        default: std::cout << failure << std::endl; return nullptr;
      }
    } catch (const std::exception& e) {
      ShowErrorBox(e.what());
    }
  }
}

}  // namespace pattario
