#pragma once
// The window shown while a report's pages are prepared: how far the preparation is, and a
// button that cancels it. Preparation runs on the toolkit's thread; the window keeps the screen
// alive by running pending events at progress steps, a few times a second.
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/report/pagespool.h"
#include "platform/report/report.h"

namespace pattario {

class ProgressWindow : public Gtk::Window {
 public:
  // Titled with the report's name (or any title).
  ProgressWindow(const std::string& reportName, Gtk::Window* parent);
  ~ProgressWindow() override;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  Gtk::VBox Layout;
  Gtk::Label Message{"Preparazione delle pagine..."};
  Gtk::ProgressBar Bar;
  Gtk::HButtonBox Buttons;
  Gtk::Button CancelButton{"Annulla"};

  // For report::PrepareOptions::OnProgress: shows the step and runs pending events (at most
  // every 100 ms) and answers false once the user has cancelled.
  bool Step(const report::PrepareProgress& progress);
  // The same for any walk over the records: `done` of `count`, and what is being done.
  bool Step(int done, int count, const std::string& message);
  bool Cancelled() const { return m_cancelled; }

  // The newest window alive, if any (tests reach its button through it).
  static ProgressWindow* Current() { return s_current; }

 private:
  bool on_delete_event(GdkEventAny* event) override;
  bool on_key_press_event(GdkEventKey* event) override;  // Escape cancels, as in any dialog
  void Cancel() { m_cancelled = true; }

  bool m_cancelled = false;
  std::optional<std::chrono::steady_clock::time_point> m_lastUpdate;
  ProgressWindow* m_previous;
  static ProgressWindow* s_current;
};

// Prepares the report with a progress window over parent, each page kept in `pages` as soon as
// it is finished (memory for one page at a time); `onPage` runs after each page is kept, with
// the window, so that the first pages can be shown while the rest are prepared. False when the
// user cancelled; an error of the preparation reaches the caller after the window has gone.
bool SpoolWithProgress(report::Report& report, report::PageSpool& pages, Gtk::Window* parent,
                       const std::function<void(ProgressWindow&)>& onPage = {});

}  // namespace pattario
