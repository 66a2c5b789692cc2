/*
 * Shows the GTK printer dialog and prints spooled report pages with what the user chose there. The
 * user's answers travel as one Choice: ChoosePrinter fills in settings and paper, Execute adds the
 * page shown, and PrintReport reads all three. PrintReport has two routes: a PDF to a local file
 * goes through ExportPdf, anything else through a GTK print operation whose end is awaited. Both
 * routes load pages from the spool one by one, so the report must stay alive until PrintReport
 * returns. A failed print operation surfaces as std::runtime_error, while a cancelled one is an
 * ordinary result.
 */
#include "platform/gtk/printdialog.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/gtk/dialogs.h"
#include "platform/report/export.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

// The paper offered when the dialog opens, and the fallback in PrintReport when a Choice carries
// no page setup.
Glib::RefPtr<Gtk::PageSetup> A4Portrait() {
  Glib::RefPtr<Gtk::PageSetup> setup = Gtk::PageSetup::create();
  setup->set_paper_size(Gtk::PaperSize(Gtk::PAPER_NAME_A4));
  setup->set_orientation(Gtk::PAGE_ORIENTATION_PORTRAIT);
  return setup;
}

}  // namespace

std::optional<PrintDialog::Choice> PrintDialog::Execute(Gtk::Window* parent, int currentPage) {
  std::optional<Choice> choice = ProgramDialogs().ChoosePrinter(parent, currentPage);
  // ChoosePrinter does not set CurrentPage, so it is filled in here; PrintReport needs it to
  // resolve "current page" after the dialog has gone.
  if (choice) choice->CurrentPage = currentPage;
  return choice;
}

std::optional<PrintDialog::Choice> GtkDialogs::ChoosePrinter(Gtk::Window* parent, int currentPage) {
  // The constructor with a parent takes a reference, so a null parent needs the other one.
  std::unique_ptr<Gtk::PrintUnixDialog> dialog =
      parent ? std::make_unique<Gtk::PrintUnixDialog>(*parent, "Stampa")
             : std::make_unique<Gtk::PrintUnixDialog>("Stampa");
  dialog->set_manual_capabilities(Gtk::PRINT_CAPABILITY_PAGE_SET | Gtk::PRINT_CAPABILITY_COPIES |
                                  Gtk::PRINT_CAPABILITY_COLLATE | Gtk::PRINT_CAPABILITY_REVERSE);
  dialog->set_page_setup(A4Portrait());
  // A negative page means none is shown, and the dialog is then left without a current page.
  if (currentPage >= 0) dialog->set_current_page(currentPage);
  dialog->set_modal(true);
  const int response = dialog->run();
  dialog->hide();
  // Cancel, Escape and the close box all give a response other than OK, so each ends as "nothing
  // chosen".
  if (response != Gtk::RESPONSE_OK) return std::nullopt;

  PrintDialog::Choice choice;
  choice.Settings = dialog->get_settings();
  // The printer's name is stored in the settings because they are all that leaves this function:
  // IsFilePrinter compares that name, and the print operation finds its printer by it.
  if (Glib::RefPtr<Gtk::Printer> printer = dialog->get_selected_printer())
    choice.Settings->set_printer(printer->get_name());
  choice.PageSetup = dialog->get_page_setup();
  return choice;
}

namespace {

// GTK translates the name of its file printer, so the comparison uses GTK's own message catalogue
// rather than the English text. Null settings count as no file printer.
bool IsFilePrinter(const Glib::RefPtr<Gtk::PrintSettings>& settings) {
  return settings && settings->get_printer() == g_dgettext("gtk20", "Print to File");
}

// The pages the settings choose: all, the one shown, or the ranges typed (from 0).
std::vector<std::size_t> ChosenPages(const report::PageSpool& report,
                                     const Glib::RefPtr<Gtk::PrintSettings>& settings, int currentPage) {
  std::vector<std::size_t> pages;
  const std::size_t count = static_cast<std::size_t>(report.Count());
  switch (settings->get_print_pages()) {
    case Gtk::PRINT_PAGES_CURRENT:
      // With 5 pages the valid values are 0 to 4; -1 or 5 leaves the list empty instead of loading
      // a page that does not exist.
      if (currentPage >= 0 && static_cast<std::size_t>(currentPage) < count) pages.push_back(currentPage);
      break;
    case Gtk::PRINT_PAGES_RANGES:
      // Ranges are inclusive and cut to the report: pages 2-4 typed by the user arrive as start 1,
      // end 3 and give 1, 2, 3, or just 1, 2 when the report has 3 pages. Order is kept, and
      // overlapping ranges repeat their common pages.
      for (const Gtk::PrintSettings::PageRange& range : settings->get_page_ranges())
        for (int page = std::max(range.start, 0); page <= range.end && static_cast<std::size_t>(page) < count; ++page)
          pages.push_back(static_cast<std::size_t>(page));
      break;
    default:
      // Covers "all pages" and any other setting without a case of its own.
      for (std::size_t page = 0; page < count; ++page) pages.push_back(page);
  }
  return pages;
}

}  // namespace

Gtk::PrintOperationResult PrintReport(const report::PageSpool& report,
                                      const PrintDialog::Choice& choice, Gtk::Window* parent) {
  // "Print to File" as PDF is written here, through the program's own save, so that its file is
  // there or the user is told why: GTK's file printer, run without its dialog, ends "finished"
  // having written nothing.
  if (IsFilePrinter(choice.Settings)) {
    const Glib::ustring uri = choice.Settings->get(Gtk::PrintSettings::Keys::OUTPUT_URI);
    const Glib::ustring format = choice.Settings->get(Gtk::PrintSettings::Keys::OUTPUT_FILE_FORMAT);
    // An unset key reads as an empty string, so a missing format is taken as PDF. Another format,
    // or a destination that is not a local file, falls through to the print operation below.
    if (Glib::str_has_prefix(uri, "file://") && (format.empty() || format == "pdf")) {
      const std::vector<std::size_t> pages = ChosenPages(report, choice.Settings, choice.CurrentPage);
      // The stream loads a page only when it is visited, so the selected pages are not all held in
      // memory. The lambda refers to the local page list and to the report, and both must outlive
      // the stream.
      report::ExportPdf(report::PageStream(report.Title(),
                                           [&](const report::PageStream::Visitor& visit) {
                                             for (std::size_t page : pages)
                                               visit(report.Load(static_cast<int>(page)));
                                           }),
                        Glib::filename_from_uri(uri));
      // Reports the same result as a successful print operation, so the caller need not know which
      // route was taken.
      return Gtk::PRINT_OPERATION_RESULT_APPLY;
    }
  }
  Glib::RefPtr<Gtk::PrintOperation> operation = Gtk::PrintOperation::create();
  operation->set_job_name(report.Title().empty() ? "Pattario" : report.Title());
  // Settings and paper may both be null in a Choice built without the dialog; each then gets a
  // default.
  operation->set_print_settings(choice.Settings ? choice.Settings : Gtk::PrintSettings::create());
  operation->set_default_page_setup(choice.PageSetup ? choice.PageSetup : A4Portrait());
  // The pages carry their own margins: paint on the whole sheet.
  operation->set_use_full_page(true);
  // GTK requires at least one page, so an empty report still prints one sheet; the draw handler
  // gives it a default Page instead of loading from the spool.
  operation->set_n_pages(std::max(report.Count(), 1));
  if (choice.CurrentPage >= 0) operation->set_current_page(choice.CurrentPage);
  operation->signal_draw_page().connect(
      [&report](const Glib::RefPtr<Gtk::PrintContext>& context, int pageNumber) {
        // Each page is read back as it is printed: one page in memory.
        const report::Page page =
            pageNumber < report.Count() ? report.Load(pageNumber) : report::Page{};
        Cairo::RefPtr<Cairo::Context> cr = context->get_cairo_context();
        // One factor serves both axes, which keeps the proportions: a context 600 wide and a page
        // 300 wide give 2, so everything is drawn twice as large. The height plays no part.
        const double scale = context->get_width() / page.Width;
        cr->scale(scale, scale);
        report::PaintPage(page, cr->cobj());
      });
  Gtk::PrintOperationResult result;
  try {
    result = parent ? operation->run(Gtk::PRINT_OPERATION_ACTION_PRINT, *parent)
                    : operation->run(Gtk::PRINT_OPERATION_ACTION_PRINT);
  } catch (const Glib::Error& error) {
    // GTK's error type is turned into std::runtime_error, the type used for the other print
    // failures here.
    throw std::runtime_error("Stampa non riuscita: " + error.what());
  }
  if (result == Gtk::PRINT_OPERATION_RESULT_ERROR) throw std::runtime_error("Stampa non riuscita.");
  // Only an applied operation has a job to wait for; a cancelled one goes straight back to the
  // caller.
  if (result != Gtk::PRINT_OPERATION_RESULT_APPLY) return result;
  // The job is handed on after run() returns (a file is written in the background): its end
  // is what tells whether anything was printed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The job advances through main loop events, so they must be run while waiting. The short sleep
  // avoids a busy loop when none are pending, and the deadline keeps a stalled job from blocking
  // the program beyond about 30 seconds. A job still unfinished then is not treated as a failure.
  while (!operation->is_finished() && std::chrono::steady_clock::now() < deadline) {
    if (Gtk::Main::events_pending())
      Gtk::Main::iteration(false);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (operation->get_status() == Gtk::PRINT_STATUS_FINISHED_ABORTED)
    throw std::runtime_error("Stampa non riuscita: il lavoro \u00e8 stato interrotto.");
  // "Print to File": the file must be there.
  const Glib::RefPtr<Gtk::PrintSettings> settings = operation->get_print_settings();
  const Glib::ustring uri = settings ? settings->get(Gtk::PrintSettings::Keys::OUTPUT_URI) : "";
  // Reached by file jobs that did not take the PDF route. The file is looked for only once the job
  // has finished, since after a timeout it may still be on its way.
  if (IsFilePrinter(settings) && operation->is_finished() && Glib::str_has_prefix(uri, "file://")) {
    const std::string file = Glib::filename_from_uri(uri);
    if (!Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR))
      throw std::runtime_error("Stampa su file non riuscita: il file " + Quoted(file) +
                               " non \u00e8 stato scritto.");
  }
  return result;
}

}  // namespace pattario
