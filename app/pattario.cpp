// Program entry: `pattario [FILE.sdb]` opens the tender file given, else the installation's;
// shows the main window and runs the loop until it closes.
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <exception>
#include <iostream>
#include <memory>

#include "app/tenders.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/errormessage.h"
#include "store/articlestore.h"
#include "store/databasepath.h"

int main(int argc, char** argv) {
  const bool haveDisplay = gtk_init_check(&argc, &argv);
  const std::string databasePath = argc > 1 ? std::string(argv[1]) : pattario::InstalledDatabasePath();
  if (!haveDisplay) {
    // No display: the database is still checked first, so its error is the one reported.
    try {
      pattario::ArticleStore probe(databasePath);
    } catch (const std::exception& e) {
      std::cout << e.what() << std::endl;
      return 1;
    }
    std::cout << "Impossibile aprire il display" << std::endl;
    return 1;
  }
  Gtk::Main kit(argc, argv);
  g_set_application_name(pattario::ApplicationTitle);
  // Every box, question and chooser of the program is GTK's.
  pattario::GtkDialogs dialogs;
  pattario::InstallDialogs(&dialogs);

  // A desktop user, who sees no standard output, is asked what to do with a file that
  // cannot be used; quitting there writes its message to standard output.
  std::unique_ptr<pattario::Tenders> tenders = pattario::OpenFirstTender(databasePath);
  if (!tenders) return 1;
  pattario::InstallDefaultErrorHandler();
  tenders->SignalEnded().connect([] { Gtk::Main::quit(); });
  tenders->Main().show();
  Gtk::Main::run();
  return 0;
}
