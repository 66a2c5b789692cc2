#pragma once
// Clicks the cancel button of the program's progress window the moment the window is mapped,
// however short the walk behind it.
#include <gtk/gtk.h>

#include "platform/gtk/progresswindow.h"

namespace pattario::testing {

class CancelWhenProgressShows {
 public:
  CancelWhenProgressShows()
      : m_signal(g_signal_lookup("map", GTK_TYPE_WIDGET)),
        m_hook(g_signal_add_emission_hook(m_signal, 0, &OnMap, this, nullptr)) {}
  ~CancelWhenProgressShows() { g_signal_remove_emission_hook(m_signal, m_hook); }
  CancelWhenProgressShows(const CancelWhenProgressShows&) = delete;
  CancelWhenProgressShows& operator=(const CancelWhenProgressShows&) = delete;

  bool Shown() const { return m_shown; }

 private:
  static gboolean OnMap(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* self = static_cast<CancelWhenProgressShows*>(data);
    ProgressWindow* current = ProgressWindow::Current();
    if (current && g_value_get_object(&params[0]) == G_OBJECT(current->gobj())) {
      self->m_shown = true;
      current->CancelButton.clicked();
    }
    return TRUE;  // stays hooked
  }

  guint m_signal;
  gulong m_hook;
  bool m_shown = false;
};

}  // namespace pattario::testing
