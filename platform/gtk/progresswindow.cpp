#include "platform/gtk/progresswindow.h"

#include <algorithm>
#include <chrono>

namespace pattario {

ProgressWindow* ProgressWindow::s_current = nullptr;

namespace {

void RunPendingEvents() {
  while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

}  // namespace

ProgressWindow::ProgressWindow(const std::string& reportName, Gtk::Window* parent)
    : m_previous(s_current) {
  s_current = this;
  set_title(reportName.empty() ? "Preparazione" : reportName);
  // Modal: while the pages are prepared the events run, and the main window must not start
  // another command.
  set_modal(true);
  if (parent) set_transient_for(*parent);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  set_resizable(false);
  set_border_width(12);
  set_default_size(320, -1);

  Layout.set_spacing(8);
  Layout.pack_start(Message, Gtk::PACK_SHRINK);
  Layout.pack_start(Bar, Gtk::PACK_SHRINK);
  Buttons.set_layout(Gtk::BUTTONBOX_END);
  Buttons.pack_start(CancelButton, Gtk::PACK_SHRINK);
  Layout.pack_start(Buttons, Gtk::PACK_SHRINK);
  add(Layout);
  CancelButton.signal_clicked().connect(sigc::mem_fun(*this, &ProgressWindow::Cancel));
  show_all_children();
}

ProgressWindow::~ProgressWindow() { s_current = m_previous; }

bool ProgressWindow::on_delete_event(GdkEventAny*) {
  Cancel();
  return true;  // the preparation closes the window when it stops
}

bool ProgressWindow::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) {
    Cancel();
    return true;
  }
  return Gtk::Window::on_key_press_event(event);
}

bool ProgressWindow::Step(const report::PrepareProgress& progress) {
  return Step(progress.Record, progress.RecordCount,
              "Preparazione delle pagine: pagina " + std::to_string(progress.Pages));
}

bool ProgressWindow::Step(int done, int count, const std::string& message) {
  // A few updates a second keep the window alive and the cancel button answering; running the
  // events after every record would have every bound view lay out each article in turn.
  const auto now = std::chrono::steady_clock::now();
  const bool last = count > 0 && done >= count;
  if (!last && m_lastUpdate && now - *m_lastUpdate < std::chrono::milliseconds(100)) return !m_cancelled;
  m_lastUpdate = now;
  if (count > 0) {
    Bar.set_fraction(std::min(1.0, static_cast<double>(done) / count));
    Bar.set_text(std::to_string(done) + " di " + std::to_string(count));
  } else {
    Bar.pulse();
  }
  Message.set_text(message);
  RunPendingEvents();
  return !m_cancelled;
}

bool SpoolWithProgress(report::Report& report, report::PageSpool& pages, Gtk::Window* parent,
                       const std::function<void(ProgressWindow&)>& onPage) {
  ProgressWindow window(report.Name, parent);
  window.show();
  RunPendingEvents();
  if (window.Cancelled()) return false;
  report::PrepareOptions options;
  options.OnProgress = [&window](const report::PrepareProgress& progress) {
    return window.Step(progress);
  };
  const std::optional<int> count = report.PrepareEach(
      [&](report::Page page) {
        pages.Add(page);
        if (onPage) onPage(window);
      },
      options);
  window.hide();
  return count && !window.Cancelled();
}

}  // namespace pattario
