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

// Appends the commands to the menu; each command with a key joins `shortcuts` as
// "Label: key".
void Fill(Gtk::Menu& menu, const Glib::RefPtr<Gtk::AccelGroup>& accelerators,
          const std::vector<MenuCommand>& commands, std::vector<std::string>& shortcuts) {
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
    if (key) {
      std::string label = command.label;
      std::erase(label, '_');
      shortcuts.push_back(label + ": " + Gtk::AccelGroup::get_label(key, modifiers));
    }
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
       },
       m_shortcuts);
  auto* recent = Gtk::manage(new Gtk::MenuItem("_Recenti", true));
  recent->set_submenu(m_recentMenu);
  tender.append(*recent);
  Fill(tender, m_accelerators,
       {
           {"Salva una _copia come\u2026", "", KeyPath::Accelerator, [this] { CopyTenderClick(); }},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"_Propriet\u00e0 del documento\u2026", "", KeyPath::Accelerator, [this] { PropertiesButtonClick(); }},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"_Esci", "<Control>q", KeyPath::Accelerator, [this] { SpeedButton2Click(); }},
       },
       m_shortcuts);
  // The list is read when the menu opens: another window of the program may have changed it.
  tender.signal_show().connect([this] { FillRecentMenu(); });
  FillRecentMenu();

  // A navigator's button, pressed only where the user could press it.
  auto press = [this](TNavigateBtn button) {
    return [this, button] {
      if (DBNavigator1.Button(button).is_sensitive()) DBNavigator1.BtnClick(button);
    };
  };
  Fill(AddMenu(MenuBar1, "_Modifica"), m_accelerators,
       {
           {"_Annulla", "<Control>z", KeyPath::ShownOnly, [this] { RichMemo1.Undo(); }},
           {"_Ripeti", "<Control>y", KeyPath::ShownOnly, [this] { RichMemo1.Redo(); }},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"Seleziona _paragrafo", "", KeyPath::Accelerator, [this] { ToolBar1.Button2Click(); }},
           {"Seleziona _tutto", "", KeyPath::Accelerator, [this] { ToolBar1.Button4Click(); }},
           {"_Carattere\u2026", "", KeyPath::Accelerator, [this] { ToolBar1.Button3Click(); }},
           {"C_olore del testo\u2026", "", KeyPath::Accelerator, [this] { ToolBar1.ColorButton1.clicked(); }},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"C_erca negli articoli", "<Control>f", KeyPath::ShownOnly, [this] { ArticleOutline.FocusSearch(); }},
           {"_Vai all'articolo\u2026", "<Control>g", KeyPath::ShownOnly, [this] { GoToArticleNumber(); }},
           {"_Sostituisci\u2026", "<Control>h", KeyPath::ShownOnly, [this] { ShowReplaceDialog(); }},
           {"Ri_numera articoli\u2026", "", KeyPath::Accelerator, [this] { ShowRenumberDialog(); }},
       },
       m_shortcuts);
  Fill(AddMenu(MenuBar1, "_Articolo"), m_accelerators,
       {
           {"_Primo", "<Alt>Home", KeyPath::Accelerator, press(nbFirst)},
           {"P_recedente", "<Alt>Page_Up", KeyPath::Accelerator, press(nbPrior)},
           {"_Successivo", "<Alt>Page_Down", KeyPath::Accelerator, press(nbNext)},
           {"_Ultimo", "<Alt>End", KeyPath::Accelerator, press(nbLast)},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"_Nuovo articolo", "", KeyPath::Accelerator, press(nbInsert)},
           {"_Elimina articolo", "", KeyPath::Accelerator, press(nbDelete)},
           {"_Modifica", "", KeyPath::Accelerator, press(nbEdit)},
           {"Sal_va", "<Control>s", KeyPath::ShownOnly, press(nbPost)},
           {"Annulla le m_odifiche", "", KeyPath::Accelerator, press(nbCancel)},
           {"Ri_leggi", "", KeyPath::Accelerator, press(nbRefresh)},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"Testo dell'editor nel campo (RTF to DBMemo)", "", KeyPath::Accelerator, [this] { btnRTFtoMemoClick(); }},
           {"Campo nell'editor (RDBMemo To RTF)", "", KeyPath::Accelerator, [this] { btnRTFtoMemo1Click(); }},
           {"A_datta il testo per le stampe", "", KeyPath::Accelerator, [this] { Button1Click(); }},
           {"Modifica testo per _Fortes", "", KeyPath::Accelerator, [this] { Button5Click(); }},
           {"Salva un re_cord\u2026", "", KeyPath::Accelerator, [this] { BitBtn4Click(); }},
       },
       m_shortcuts);
  Fill(AddMenu(MenuBar1, "_Stampa"), m_accelerators,
       {
           {"Con Fortes _RTF", "", KeyPath::Accelerator, [this] { BitBtn1Click(); }},
           {"_Anteprima con codici", "", KeyPath::Accelerator, [this] { BitBtn2Click(); }},
           {"Con Fortes _non DB-RTF", "", KeyPath::Accelerator, [this] { BitBtn3Click(); }},
           {"_Documento completo", "", KeyPath::Accelerator, [this] { Button6Click(); }},
           {"_Pubblica PDF/A\u2026", "", KeyPath::Accelerator, [this] { PublishButtonClick(); }},
           {kSeparator, "", KeyPath::Accelerator, {}},
           {"_Stampante\u2026", "<Control>p", KeyPath::Accelerator, [this] { ToolButton11Click(); }},
       },
       m_shortcuts);
  Fill(AddMenu(MenuBar1, "A_iuto"), m_accelerators,
       {
           {"_Scorciatoie da tastiera", "F1", KeyPath::Accelerator,
            [this] { ShowInfoBox("Scorciatoie da tastiera\n\n" + ShortcutsText(), this); }},
           {"_Informazioni su Pattario", "", KeyPath::Accelerator, [this] { ShowInfoBox(AboutText(), this); }},
       },
       m_shortcuts);

  // The navigator's buttons and the post name their keys.
  for (auto [button, hint] : {std::pair{nbFirst, "Primo articolo (Alt+Home)"},
                              std::pair{nbPrior, "Articolo precedente (Alt+Page Up)"},
                              std::pair{nbNext, "Articolo successivo (Alt+Page Down)"},
                              std::pair{nbLast, "Ultimo articolo (Alt+End)"},
                              std::pair{nbPost, "Salva (Ctrl+S)"}})
    DBNavigator1.Button(button).set_tooltip_text(hint);
  ToolBar1.ToolButton11.set_tooltip_text("Stampa (Ctrl+P)");
}

std::string TPattarioF::ShortcutsText() const {
  std::string text;
  for (const std::string& line : m_shortcuts) text += line + "\n";
  // Keys of the editor that no menu holds.
  text += "Grassetto: Ctrl+B\nItalico: Ctrl+I\nSottoliniato: Ctrl+U\n";
  return text;
}

std::string TPattarioF::AboutText() {
  return "Pattario " PATTARIO_VERSION "\nEditor degli articoli del capitolato d'appalto";
}

void TPattarioF::FillRecentMenu() {
  for (Gtk::Widget* child : m_recentMenu.get_children()) m_recentMenu.remove(*child);
  const RecentTenders recent;
  for (const std::string& path : recent.Paths()) {
    auto* item = Gtk::manage(new Gtk::MenuItem(TenderShortName(path), false));
    // A server is not asked while the menu opens: opening it says what is wrong.
    std::error_code error;
    const bool present = IsServerUri(path) || std::filesystem::exists(path, error);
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
