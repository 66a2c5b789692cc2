#pragma once
// Runs a window's activation handler when the user comes to the window:
// - once after every show, also where no window manager makes the window active;
// - whenever the window becomes active again after the focus was elsewhere, except when it
//   comes back from its own popups (drop-down lists, menus) or its own dialogs (modal or
//   dialog windows transient for it): those are part of working in the window.
// The handler runs inside the default-error funnel.
#include <gtkmm.h>

#include <functional>

namespace pattario {

class ActivationWatch : public sigc::trackable {
 public:
  ActivationWatch(Gtk::Window& window, std::function<void()> onActivate);
  ActivationWatch(const ActivationWatch&) = delete;
  ActivationWatch& operator=(const ActivationWatch&) = delete;

  // True when the focus, as the window lost it last, went to one of its own popups or dialogs.
  static bool FocusWentToOwnWindow(GtkWindow* window);

 private:
  void OnShow();
  void OnActiveChanged();
  void ActivateIfNoneCame();
  void Activate();

  Gtk::Window& m_window;
  std::function<void()> m_onActivate;
  bool m_activeSinceShow = false;
  bool m_awayToOwnWindow = false;
};

}  // namespace pattario
