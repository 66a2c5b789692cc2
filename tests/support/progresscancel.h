#pragma once
// Clicks the cancel button of the program's progress window the moment the window is mapped,
// however short the walk behind it.
#include <gtk/gtk.h>

#include "platform/gtk/progresswindow.h"

namespace pattario::testing {

class CancelWhenProgressShows {
 public:
  // By its button, or by the Escape key as a person would.
  enum class How { Button, EscapeKey };
  explicit CancelWhenProgressShows(How how = How::Button)
      : m_how(how),
        m_signal(g_signal_lookup("map", GTK_TYPE_WIDGET)),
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
      if (self->m_how == How::Button) {
        current->CancelButton.clicked();
      } else {
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(current->gobj()))));
        key->key.keyval = GDK_KEY_Escape;
        gtk_widget_event(GTK_WIDGET(current->gobj()), key);
        gdk_event_free(key);
      }
    }
    return TRUE;  // stays hooked
  }

  How m_how;
  guint m_signal;
  gulong m_hook;
  bool m_shown = false;
};

}  // namespace pattario::testing
