// Program entry: creates the windows in order, shows the main window, runs the loop.
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <exception>
#include <iostream>
#include <memory>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "preview/vistastampa.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "store/articlestore.h"
#include "store/databasepath.h"

namespace {

// Start-up failed before any window: standard output gets the error's message, and a desktop
// user, who sees no standard output, gets the same message in a box.
int ReportStartupFailure(const std::exception& e, bool haveDisplay) {
  const std::string text = e.what();
  std::cout << text << std::endl;
  if (haveDisplay) {
    Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    box.set_title(pattario::ApplicationTitle);
    box.run();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string databasePath = pattario::InstalledDatabasePath();
  if (!gtk_init_check(&argc, &argv)) {
    // No display: the database is still checked first, so its error is the one reported.
    try {
      pattario::ArticleStore probe(databasePath);
    } catch (const std::exception& e) {
      return ReportStartupFailure(e, false);
    }
    std::cout << "Impossibile aprire il display" << std::endl;
    return 1;
  }
  Gtk::Main kit(argc, argv);
  g_set_application_name(pattario::ApplicationTitle);

  std::unique_ptr<pattario::TPattarioF> mainWindow;
  std::unique_ptr<pattario::TQRPattarioF> plainReportWindow;
  std::unique_ptr<pattario::TRepF> richReportWindow;
  std::unique_ptr<pattario::TRep2F> codeFilledReportWindow;
  std::unique_ptr<pattario::Tstampa> previewWindow;
  try {
    mainWindow = std::make_unique<pattario::TPattarioF>(databasePath);
    pattario::PattarioF = mainWindow.get();
    plainReportWindow = std::make_unique<pattario::TQRPattarioF>(mainWindow->ReportArticles);
    pattario::QRPattarioF = plainReportWindow.get();
    richReportWindow = std::make_unique<pattario::TRepF>(mainWindow->ReportArticles);
    pattario::RepF = richReportWindow.get();
    codeFilledReportWindow = std::make_unique<pattario::TRep2F>(mainWindow->ReportArticles);
    pattario::Rep2F = codeFilledReportWindow.get();
    previewWindow = std::make_unique<pattario::Tstampa>(mainWindow->Datasource1, mainWindow->ArticleWalker());
    pattario::stampa = previewWindow.get();
  } catch (const std::exception& e) {
    return ReportStartupFailure(e, true);
  }
  pattario::InstallDefaultErrorHandler();
  Gtk::Main::run(*mainWindow);
  pattario::stampa = nullptr;
  pattario::Rep2F = nullptr;
  pattario::RepF = nullptr;
  pattario::QRPattarioF = nullptr;
  pattario::PattarioF = nullptr;
  return 0;
}
