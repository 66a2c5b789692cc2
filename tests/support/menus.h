#pragma once
// Finds a menu bar's commands by their labels, as a user reads them (mnemonics aside).
#include <gtkmm.h>

#include <string>
#include <vector>

namespace pattario::testing {

inline std::string ItemText(Gtk::MenuItem& item) {
  auto* label = dynamic_cast<Gtk::Label*>(item.get_child());
  return label ? std::string(label->get_text()) : std::string();
}

inline Gtk::MenuItem* FindItem(Gtk::MenuShell& shell, const std::string& text) {
  for (Gtk::Widget* child : shell.get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child); item && ItemText(*item) == text) return item;
  return nullptr;
}

// The item at the end of `path` ({"Capitolato", "Apri…"}), or nullptr.
inline Gtk::MenuItem* FindMenuItem(Gtk::MenuShell& bar, const std::vector<std::string>& path) {
  Gtk::MenuShell* shell = &bar;
  Gtk::MenuItem* item = nullptr;
  for (const std::string& text : path) {
    if (!shell) return nullptr;
    item = FindItem(*shell, text);
    if (!item) return nullptr;
    shell = item->get_submenu();
  }
  return item;
}

// The key an item shows beside its label ("Ctrl+O"), as GTK writes it.
inline std::string ShownKey(Gtk::MenuItem& item) {
  auto* label = dynamic_cast<Gtk::AccelLabel*>(item.get_child());
  if (!label) return {};
  gtk_accel_label_refetch(label->gobj());
  std::string key = label->gobj()->accel_string ? label->gobj()->accel_string : "";
  key.erase(0, key.find_first_not_of(' '));  // the label's own padding
  return key;
}

}  // namespace pattario::testing
