#pragma once
// The program's windows over one tender file at a time, and the way from one file to another:
// the new file's windows are made whole before the old ones go, so a file that cannot be
// used leaves the open tender as it was.
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/pattariop.h"
#include "preview/vistastampa.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"

namespace pattario {

// The five windows over one tender file, reachable through their global names while they live.
class TenderWindows {
 public:
  // Throws as TPattarioF does when the file cannot be used.
  explicit TenderWindows(const std::string& path);
  ~TenderWindows();
  TenderWindows(const TenderWindows&) = delete;
  TenderWindows& operator=(const TenderWindows&) = delete;

  void HideAll();
  void MakeCurrent();

  // Declared first, destroyed last: the others hold its record set.
  std::unique_ptr<TPattarioF> Main;
  std::unique_ptr<TQRPattarioF> PlainReport;
  std::unique_ptr<TRepF> RichReport;
  std::unique_ptr<TRep2F> CodeFilledReport;
  std::unique_ptr<Tstampa> Preview;
};

class Tenders {
 public:
  // Opens the first tender (added to the recent ones); throws when it cannot be used.
  explicit Tenders(const std::string& path);
  ~Tenders();

  TPattarioF& Main() { return *m_windows->Main; }
  // Puts the tender at `path` in place of the open one, as closing does: pending work stored
  // or asked about, the preview and report windows closed. A file that cannot be used is
  // named with its cause and the open tender stays; false then, or when the user stepped back.
  bool Open(const std::string& path);
  // The user closed the main window.
  sigc::signal<void>& SignalEnded() { return m_ended; }

 private:
  void Adopt(std::unique_ptr<TenderWindows> windows);
  void Remember(const std::string& path);

  std::unique_ptr<TenderWindows> m_windows;
  std::unique_ptr<TenderWindows> m_leaving;  // the windows left, destroyed once their handler ends
  sigc::connection m_hidden;
  sigc::connection m_dropLeaving;
  sigc::signal<void> m_ended;
};

// The first start: opens `path`, or asks what to do when it cannot be used. A missing file:
// "Crea un capitolato vuoto", "Crea il capitolato d'esempio", "Apri un altro file…", "Esci";
// a file that is not a tender: the error with "Apri un altro file…" and "OK". Nothing when the
// user chose to quit; the failure's message has then been written to standard output.
std::unique_ptr<Tenders> OpenFirstTender(std::string path);

}  // namespace pattario
