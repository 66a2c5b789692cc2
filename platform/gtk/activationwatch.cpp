#include "platform/gtk/activationwatch.h"

#include "platform/gtk/errormessage.h"

namespace pattario {

namespace {

bool TransientFor(GtkWindow* candidate, GtkWindow* owner) {
  for (GtkWindow* parent = gtk_window_get_transient_for(candidate); parent;
       parent = gtk_window_get_transient_for(parent))
    if (parent == owner) return true;
  return false;
}

// A dialog of the window: modal, or a dialog window, transient for it.
bool IsOwnDialog(GtkWindow* candidate, GtkWindow* owner) {
  if (candidate == owner || !TransientFor(candidate, owner)) return false;
  return gtk_window_get_modal(candidate) ||
         gtk_window_get_type_hint(candidate) == GDK_WINDOW_TYPE_HINT_DIALOG;
}

}  // namespace

ActivationWatch::ActivationWatch(Gtk::Window& window, std::function<void()> onActivate)
    : m_window(window), m_onActivate(std::move(onActivate)) {
  window.signal_show().connect(sigc::mem_fun(*this, &ActivationWatch::OnShow));
  window.property_is_active().signal_changed().connect(
      sigc::mem_fun(*this, &ActivationWatch::OnActiveChanged));
}

bool ActivationWatch::FocusWentToOwnWindow(GtkWindow* window) {
  // A drop-down list or menu holds a grab while it is open; so does a modal dialog.
  if (GtkWidget* grab = gtk_grab_get_current()) {
    GtkWidget* top = gtk_widget_get_toplevel(grab);
    if (GTK_IS_WINDOW(top) && GTK_WINDOW(top) != window &&
        (gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP ||
         IsOwnDialog(GTK_WINDOW(top), window)))
      return true;
  }
  GList* toplevels = gtk_window_list_toplevels();
  bool own = false;
  for (GList* item = toplevels; item && !own; item = item->next) {
    GtkWindow* candidate = GTK_WINDOW(item->data);
    own = gtk_widget_get_visible(GTK_WIDGET(candidate)) && IsOwnDialog(candidate, window);
  }
  g_list_free(toplevels);
  return own;
}

void ActivationWatch::OnShow() {
  m_activeSinceShow = false;
  m_awayToOwnWindow = false;
  // Without a window manager nothing makes the window active: the first activation still
  // follows the show, as on a desktop.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ActivationWatch::ActivateIfNoneCame));
}

void ActivationWatch::ActivateIfNoneCame() {
  if (m_activeSinceShow || !m_window.get_visible()) return;
  Activate();
}

void ActivationWatch::OnActiveChanged() {
  RunInErrorFunnel([this] {
    if (!m_window.property_is_active().get_value()) {
      m_awayToOwnWindow = FocusWentToOwnWindow(m_window.gobj());
      return;
    }
    const bool fromOwnWindow = m_awayToOwnWindow && m_activeSinceShow;
    m_awayToOwnWindow = false;
    if (!fromOwnWindow) Activate();
  });
}

void ActivationWatch::Activate() {
  m_activeSinceShow = true;
  RunInErrorFunnel(m_onActivate);
}

}  // namespace pattario
