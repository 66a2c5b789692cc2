#pragma once
// The platform's printer dialog (GTK's print dialog over the CUPS printers and "Print to File"),
// and the one way prepared report pages reach a printer.
#include <gtkmm.h>

#include <optional>

#include "platform/report/page.h"
#include "platform/report/pagespool.h"

namespace pattario {

class PrintDialog {
 public:
  // What the user chose: the printer and the pages (in the settings) and the paper.
  struct Choice {
    Glib::RefPtr<Gtk::PrintSettings> Settings;
    Glib::RefPtr<Gtk::PageSetup> PageSetup;
    int CurrentPage = -1;  // the page shown when the dialog was opened, from 0; -1: none
  };

  // Shows the dialog modally over parent; nothing when it was cancelled or closed. Keeps no
  // state: every showing starts from GTK's defaults. With a current page (from 0) the dialog
  // offers to print just that page.
  std::optional<Choice> Execute(Gtk::Window* parent = nullptr, int currentPage = -1);
};

// Prints the chosen pages (every page, or the current one when the settings say so) through a
// GTK print operation on the chosen printer, without a further dialog; each page is painted by
// report::PaintPage scaled to the paper. The job is handed to the print system when this returns.
// Throws std::runtime_error when GTK reports an error.
Gtk::PrintOperationResult PrintReport(const report::PageSpool& report,
                                      const PrintDialog::Choice& choice, Gtk::Window* parent);

}  // namespace pattario
