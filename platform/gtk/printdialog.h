#pragma once
// The platform's printer dialog (GTK's print dialog over the CUPS printers and "Print to File"),
// and the one way prepared report pages reach a printer.
#include <gtkmm.h>

#include <functional>
#include <optional>

#include "platform/report/page.h"

namespace pattario {

class PrintDialog {
 public:
  // What the user chose: the printer (in the settings) and the paper.
  struct Choice {
    Glib::RefPtr<Gtk::PrintSettings> Settings;
    Glib::RefPtr<Gtk::PageSetup> PageSetup;
  };
  using Runner = std::function<std::optional<Choice>(Gtk::Window* parent)>;

  // Shows the dialog modally over parent; nothing when it was cancelled or closed. Keeps no
  // state: every showing starts from GTK's defaults.
  std::optional<Choice> Execute(Gtk::Window* parent = nullptr);

  // Tests answer in place of a person; by default GTK's dialog is run.
  void SetRunner(Runner runner) { m_runner = std::move(runner); }

 private:
  std::optional<Choice> RunGtkDialog(Gtk::Window* parent);

  Runner m_runner;
};

// Prints every page through a GTK print operation on the chosen printer, without a further
// dialog; each page is painted by report::PaintPage scaled to the paper. The job is handed to
// the print system when this returns. Throws std::runtime_error when GTK reports an error.
Gtk::PrintOperationResult PrintReport(const report::PreparedReport& report,
                                      const PrintDialog::Choice& choice, Gtk::Window* parent);

}  // namespace pattario
