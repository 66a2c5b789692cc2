// The menu bar: every command of the main window, each with its key. A menu is a table of
// (label, key, handler); adding a command is one line.
#include <filesystem>
#include <vector>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "store/recenttenders.h"

namespace pattario {

namespace {

// How a command's key reaches it: through the menu's accelerator, or through the widget that
// already takes it (the editor's Ctrl+Z, the window's Ctrl+S), the menu only showing it.
enum class KeyPath { Accelerator, ShownOnly };

struct MenuCommand {
  const char* label;  // with its mnemonic; nullptr: a separator
  const char* key;    // GTK's accelerator notation ("<Control>s"), or ""
  KeyPath path;
  std::function<void()> handler;
};

constexpr const char* kSeparator = nullptr;

Gtk::Menu& AddMenu(Gtk::MenuBar& bar, const char* label) {
  auto* item = Gtk::manage(new Gtk::MenuItem(label, true));
  auto* menu = Gtk::manage(new Gtk::Menu);
  item->set_submenu(*menu);
  bar.append(*item);
  return *menu;
}

// Keys the menus only show: a group of accelerators never attached to a window, whose keys
// its menu items' labels show all the same.
const Glib::RefPtr<Gtk::AccelGroup>& ShownKeys() {
  static const Glib::RefPtr<Gtk::AccelGroup> keys = Gtk::AccelGroup::create();
  return keys;
}

void Fill(Gtk::Menu& menu, const Glib::RefPtr<Gtk::AccelGroup>& accelerators,
          const std::vector<MenuCommand>& commands) {
  menu.set_accel_group(accelerators);
  for (const MenuCommand& command : commands) {
    if (!command.label) {
      menu.append(*Gtk::manage(new Gtk::SeparatorMenuItem));
      continue;
    }
    auto* item = Gtk::manage(new Gtk::MenuItem(command.label, true));
    guint key = 0;
    Gdk::ModifierType modifiers{};
    if (*command.key) Gtk::AccelGroup::parse(command.key, key, modifiers);
    if (key)
      item->add_accelerator("activate", command.path == KeyPath::Accelerator ? accelerators : ShownKeys(), key,
                            modifiers, Gtk::ACCEL_VISIBLE);
    item->signal_activate().connect([handler = command.handler] { RunInErrorFunnel(handler); });
    menu.append(*item);
  }
}

}  // namespace

void TPattarioF::BuildMenus() {
  add_accel_group(m_accelerators);
  Gtk::Menu& tender = AddMenu(MenuBar1, "_Capitolato");
  Fill(tender, m_accelerators,
       {
           {"_Nuovo\u2026", "<Control>n", KeyPath::Accelerator, [this] { NewTenderClick(); }},
           {"_Apri\u2026", "<Control>o", KeyPath::Accelerator, [this] { OpenTenderClick(); }},
       });
  auto* recent = Gtk::manage(new Gtk::MenuItem("_Recenti", true));
  recent->set_submenu(m_recentMenu);
  tender.append(*recent);
  Fill(tender, m_accelerators,
       {
           {"Salva una _copia come\u2026", "", KeyPath::Accelerator, [this] { CopyTenderClick(); }},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"_Esci", "<Control>q", KeyPath::Accelerator, [this] { SpeedButton2Click(); }},
       });
  // The list is read when the menu opens: another window of the program may have changed it.
  tender.signal_show().connect([this] { FillRecentMenu(); });
  FillRecentMenu();
}

void TPattarioF::FillRecentMenu() {
  for (Gtk::Widget* child : m_recentMenu.get_children()) m_recentMenu.remove(*child);
  const RecentTenders recent;
  for (const std::string& path : recent.Paths()) {
    auto* item = Gtk::manage(new Gtk::MenuItem(std::filesystem::path(path).filename().string(), false));
    std::error_code error;
    const bool present = std::filesystem::exists(path, error);
    item->set_sensitive(present);
    item->set_tooltip_text(present ? path : path + " (il file non esiste)");
    item->signal_activate().connect([this, path] { RunInErrorFunnel([&] { OpenRecentTender(path); }); });
    m_recentMenu.append(*item);
  }
  if (recent.Paths().empty()) {
    auto* none = Gtk::manage(new Gtk::MenuItem("(nessuno)", false));
    none->set_sensitive(false);
    m_recentMenu.append(*none);
  }
  m_recentMenu.show_all();
}

}  // namespace pattario
