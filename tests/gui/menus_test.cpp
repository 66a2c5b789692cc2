// The menu bar: every command found by its label, the keys it shows, the keys that reach their
// commands through the menu's accelerators, and the help boxes.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/mainwindow_fixture.h"
#include "tests/support/menus.h"

namespace pattario::testing {
namespace {

// Adds two ways to give a command to the open window: Item finds a menu entry by its labels, for
// reading its key or activating it, and SendKey goes in at the keyboard, so the window has to map
// the key itself. SendKey handles the pending events before it returns; after Item(...).activate()
// the test does that itself.
class MenusTest : public MainWindowTest {
 protected:
  // The path runs from the top menu's label down to the entry's. A label that matches nothing
  // throws, so the test fails naming the last label instead of dereferencing null.
  Gtk::MenuItem& Item(const std::vector<std::string>& path) {
    Gtk::MenuItem* item = FindMenuItem(window->MenuBar1, path);
    if (!item) throw std::runtime_error("no menu item " + path.back());
    return *item;
  }
  // The key goes to the top-level window, not to the focused widget. The call's result is dropped,
  // so a key that did not arrive shows only in the expectations that follow.
  void SendKey(guint key, guint modifiers) {
    gtk_test_widget_send_key(GTK_WIDGET(window->gobj()), key, static_cast<GdkModifierType>(modifiers));
    RunPendingEvents();
  }
};

TEST_F(MenusTest, EveryCommandShowsItsKey) {
  Open(ThreeArticles());
  struct Case {
    std::vector<std::string> path;
    std::string key;
  };
  // An empty key means the entry must show none. Such rows still prove that the entry exists,
  // since Item throws otherwise.
  for (const Case& c : std::vector<Case>{
           {{"Capitolato", "Nuovo\u2026"}, "Ctrl+N"},
           {{"Capitolato", "Apri\u2026"}, "Ctrl+O"},
           {{"Capitolato", "Esci"}, "Ctrl+Q"},
           {{"Modifica", "Annulla"}, "Ctrl+Z"},
           {{"Modifica", "Ripeti"}, "Ctrl+Y"},
           {{"Modifica", "Cerca negli articoli"}, "Ctrl+F"},
           {{"Modifica", "Vai all'articolo\u2026"}, "Ctrl+G"},
           {{"Modifica", "Sostituisci\u2026"}, "Ctrl+H"},
           {{"Modifica", "Rinumera articoli\u2026"}, ""},
           {{"Modifica", "Colore del testo\u2026"}, ""},
           {{"Capitolato", "Propriet\u00e0 del documento\u2026"}, ""},
           {{"Articolo", "Primo"}, "Alt+Home"},
           {{"Articolo", "Precedente"}, "Alt+Page Up"},
           {{"Articolo", "Successivo"}, "Alt+Page Down"},
           {{"Articolo", "Ultimo"}, "Alt+End"},
           {{"Articolo", "Salva"}, "Ctrl+S"},
           {{"Articolo", "Nuovo articolo"}, ""},
           {{"Stampa", "Con Fortes RTF"}, ""},
           {{"Stampa", "Documento completo"}, ""},
           {{"Stampa", "Pubblica PDF/A\u2026"}, ""},
           {{"Stampa", "Stampante\u2026"}, "Ctrl+P"},
           {{"Aiuto", "Scorciatoie da tastiera"}, "F1"},
       }) {
    SCOPED_TRACE(c.path.back());
    EXPECT_EQ(ShownKey(Item(c.path)), c.key);
  }
}

TEST_F(MenusTest, NavigationKeysReachTheNavigatorThroughTheMenu) {
  Open(ThreeArticles());
  ASSERT_EQ(window->DBEdit3.get_text(), "3");
  window->RichMemo1.View().grab_focus();  // the editor has the focus, as when typing
  struct Case {
    guint key;
    std::string article;
  };
  // Each key starts from the article the one before it reached: from 3, Page Up gives 2, Home 1,
  // Page Down 2 and End 3. The order matters, and the typing below relies on ending at article 3.
  for (const Case& c : std::vector<Case>{{GDK_Page_Up, "2"}, {GDK_Home, "1"}, {GDK_Page_Down, "2"}, {GDK_End, "3"}}) {
    SCOPED_TRACE(c.article);
    SendKey(c.key, GDK_MOD1_MASK);
    EXPECT_EQ(window->DBEdit3.get_text(), c.article);
    EXPECT_EQ(Plain(window->RichMemo1), c.article == "1" ? "memo uno" : c.article == "2" ? "memo due" : "memo tre");
  }
  // A move from a modified editor stores it first, as the navigator's button does.
  TypeAtEnd(window->RichMemo1, " nuovo");
  EXPECT_EQ(window->get_title(), "Pattario \u2014 datigenerali.sdb *");
  SendKey(GDK_Home, GDK_MOD1_MASK);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
  // Article 1 is current by now, so the typed word must be looked for in record 3, the one that
  // was left.
  EXPECT_NE(db->Column(3, "testomemo")->find("nuovo"), std::string::npos);
  EXPECT_EQ(window->get_title(), "Pattario \u2014 datigenerali.sdb");
}

TEST_F(MenusTest, EditCommandsOfTheMenuDoWhatTheirKeysDo) {
  Open(ThreeArticles());
  TypeAtEnd(window->RichMemo1, " scritto");
  // Activating the entry sends no key, so this covers the command behind the entry apart from its
  // accelerator.
  Item({"Modifica", "Annulla"}).activate();
  RunPendingEvents();
  // One undo takes back the whole typed addition, and one redo returns it.
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  Item({"Modifica", "Ripeti"}).activate();
  RunPendingEvents();
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre scritto");
  Item({"Articolo", "Salva"}).activate();
  RunPendingEvents();
  EXPECT_EQ(*db->Column(3, "testomemo"), window->RichMemo1.Rtf());
  EXPECT_FALSE(window->HasPendingChanges());
  Item({"Modifica", "Cerca negli articoli"}).activate();
  RunPendingEvents();
  EXPECT_TRUE(window->ArticleOutline.SearchEntry.has_focus());
  Item({"Modifica", "Sostituisci\u2026"}).activate();
  RunPendingEvents();
  ASSERT_NE(window->ReplaceWindow(), nullptr);
  EXPECT_TRUE(window->ReplaceWindow()->get_visible());

  // The colour button's dialog, from the menu: red chosen, the selection turns red.
  window->ToolBar1.Button4Click();  // "Seleziona Tutto"
  int shown = 0;
  dialogs.colorDialog = [&shown](Gtk::ColorSelectionDialog& dialog) {
    ++shown;
    Gdk::Color red;
    // Colour channels here have 16 bits: the high byte of 0xC800 is 0xC8, or 200, hence the
    // \red200 expected in the RTF.
    red.set_rgb(0xC800, 0, 0);
    dialog.get_colorsel()->set_current_color(red);
    return static_cast<int>(Gtk::RESPONSE_OK);
  };
  Item({"Modifica", "Colore del testo\u2026"}).activate();
  RunPendingEvents();
  EXPECT_EQ(shown, 1);
  EXPECT_NE(window->RichMemo1.Rtf().find("\\red200\\green0\\blue0"), std::string::npos)
      << window->RichMemo1.Rtf();
}

TEST_F(MenusTest, HelpListsTheKeysAndTheVersion) {
  Open(ThreeArticles());
  Item({"Aiuto", "Scorciatoie da tastiera"}).activate();
  RunPendingEvents();
  // The help boxes arrive in the same list as error messages, so the count goes to 1 and then 2,
  // and is asserted before indexing.
  ASSERT_EQ(errors.size(), 1u);
  // The newline closing each string makes the key end there, so a longer key name would not match.
  for (const char* line : {"Successivo: Alt+Page Down\n", "Vai all'articolo\u2026: Ctrl+G\n", "Salva: Ctrl+S\n",
                           "Grassetto: Ctrl+B\n"})
    EXPECT_NE(errors[0].find(line), std::string::npos) << line;
  Item({"Aiuto", "Informazioni su Pattario"}).activate();
  RunPendingEvents();
  ASSERT_EQ(errors.size(), 2u);
  // Only the form is checked, three numbers joined by dots on the first line, so a new version
  // number does not break the test.
  EXPECT_TRUE(std::regex_search(errors[1], std::regex("^Pattario [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << errors[1];
}

}  // namespace
}  // namespace pattario::testing
