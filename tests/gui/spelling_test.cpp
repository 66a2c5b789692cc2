// Italian spelling in the editors, under Xvfb: misspelt words underlined after a load and as
// they are typed, the right-click menu's corrections, "Ignora" and "Aggiungi al dizionario",
// and no trace of the underline in the model, the RTF, the undo history or the database.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/spellchecking.h"
#include "platform/rtf/rtf.h"
#include "preview/vistastampa.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/richmemo_builders.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

using namespace testing;

const TFontParams kItalic = Font("FreeSans", 11, fsItalic);

// Every test loads the dictionary afresh, with its personal word list in a folder of its own.
class SpellingEnvironment {
 public:
  // The folder is put in place before the shared speller is dropped, so the speller built next
  // finds its personal words there and not in the user's own configuration.
  SpellingEnvironment() {
    environment.Set("XDG_CONFIG_HOME", config.Path().string());
    ForgetSharedSpeller();
  }
  // The body runs before the members are destroyed, so the speller goes while the variable and the
  // folder are still there. The words one test ignores or adds do not reach the next.
  ~SpellingEnvironment() { ForgetSharedSpeller(); }
  ScopedEnvironment environment;
  TempDir config{"spelling"};
};

// The characters of `word` in the memo's text.
int OffsetOf(RichMemo& memo, const std::string& word) {
  // Takes the first occurrence only, so a test that looks for a word needs it to be unique, or to
  // come first, in the text.
  const std::string text = memo.Text();
  const std::size_t at = text.find(word);
  EXPECT_NE(at, std::string::npos) << word;
  // The view counts characters while find counts bytes: in "la città e" the "e" is at byte 10 but
  // at character 9. When the word is missing the test has already failed above, and npos turns
  // into -1, which makes g_utf8_strlen count up to the terminating zero, so the result is the end
  // of the text.
  return static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(at)));
}

// Puts one editor with its own spell checking in a shown window. The helpers work on character
// offsets found anew from the word at each call, so they stay right after the text has changed.
class SpellingTest : public ::testing::Test {
 protected:
  // The window is really shown because RightClickOn needs the view's GDK window and laid-out lines
  // to turn a word into a click position.
  void SetUp() override {
    memo.SetDefaultFont(RichMemo::DocumentFont());
    window.add(memo);
    window.set_default_size(600, 300);
    window.show_all();
    RunPendingEvents();
  }
  // Waits for this fixture's checker alone; a second editor needs a wait of its own. The ASSERT
  // leaves only this function when the ten seconds run out, so the test goes on to its
  // expectations.
  void Settle() { ASSERT_TRUE(RunUntil([&] { return !spelling.Busy(); }, std::chrono::seconds(10))); }
  // True only when the whole word is marked and the mark begins exactly with it. The character
  // after the word is not looked at.
  bool Marked(const std::string& word) {
    const int at = OffsetOf(memo, word);
    const int length = static_cast<int>(g_utf8_strlen(word.data(), static_cast<gssize>(word.size())));
    for (int i = 0; i < length; ++i)
      if (!spelling.Marked(at + i)) return false;
    // The character before must be free of the mark, which shows that the underline has not spread
    // leftwards over the space. A word at offset 0 has nothing before it.
    return at == 0 || !spelling.Marked(at - 1);
  }
  // Not the opposite of Marked: a word underlined in part fails both, so a leftover of an old mark
  // is noticed.
  bool Unmarked(const std::string& word) {
    const int at = OffsetOf(memo, word);
    const int length = static_cast<int>(g_utf8_strlen(word.data(), static_cast<gssize>(word.size())));
    for (int i = 0; i < length; ++i)
      if (spelling.Marked(at + i)) return false;
    return true;
  }
  // One keystroke as the text view makes it: one user action at the caret.
  void Key(const std::string& character) {
    memo.Buffer()->begin_user_action();
    // The interactive insertion respects text that is not editable; the second argument says that
    // text is editable where no tag decides it.
    memo.Buffer()->insert_interactive_at_cursor(character, true);
    // The loop below runs what is already queued and does not wait for Busy() to end, so an
    // expectation placed right after Key also requires the check to keep up with the typing.
    memo.Buffer()->end_user_action();
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
  }
  // The right button pressed on the word: the view's own menu, as it pops up.
  Gtk::Menu* RightClickOn(const std::string& word) {
    Gtk::TextView& view = memo.View();
    // One character into the word, so that the click falls inside it and not on the border with
    // the space before.
    Gtk::TextIter at = memo.Buffer()->get_iter_at_offset(OffsetOf(memo, word) + 1);
    Gdk::Rectangle place;
    view.get_iter_location(at, place);
    int x = 0, y = 0;
    // The iterator's rectangle is in buffer coordinates, which ignore scrolling, while the
    // simulated click wants those of the text window. Half the height is added to aim at the
    // middle of the line.
    view.buffer_to_window_coords(Gtk::TEXT_WINDOW_TEXT, place.get_x(), place.get_y() + place.get_height() / 2, x, y);
    Gtk::Menu* shown = nullptr;
    // The menu is known only through this signal, which the view emits while it builds the popup.
    sigc::connection watch = view.signal_populate_popup().connect([&](Gtk::Menu* menu) { shown = menu; });
    gdk_test_simulate_button(view.get_window(Gtk::TEXT_WINDOW_TEXT)->gobj(), x, y, 3, GdkModifierType(0),
                             GDK_BUTTON_PRESS);
    // Being populated is not enough: the menu must also be on screen before a test activates its
    // items. If no menu is built in time, null is returned.
    RunUntil([&] { return shown != nullptr && shown->get_visible(); });
    // The slot writes to a local variable by reference, so it must be gone before this function
    // returns.
    watch.disconnect();
    return shown;
  }
  // Activates the menu's item of that label and closes the menu.
  bool Choose(Gtk::Menu* menu, const std::string& label) {
    // Looks for the exact text of the label, mnemonics already removed by get_text. Returns false
    // when no item carries it.
    for (Gtk::Widget* child : menu->get_children()) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      // Separators and items built from something other than a plain label give null here and are
      // passed over.
      auto* text = item ? dynamic_cast<Gtk::Label*>(item->get_child()) : nullptr;
      if (!text || text->get_text() != label) continue;
      item->activate();
      menu->popdown();
      // Lets the work queued by the item and by the closing menu finish, so the caller can look at
      // the result at once.
      RunPendingEvents();
      return true;
    }
    // The menu is closed even when the label is not found, since an open menu keeps the pointer
    // and keyboard grab.
    menu->popdown();
    RunPendingEvents();
    return false;
  }
  // Keeps the menu's own order, so the first label is that of the topmost item that has one.
  std::vector<std::string> Labels(Gtk::Menu* menu) {
    std::vector<std::string> labels;
    for (Gtk::Widget* child : menu->get_children()) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      if (auto* text = item ? dynamic_cast<Gtk::Label*>(item->get_child()) : nullptr)
        labels.push_back(text->get_text());
    }
    return labels;
  }

  // Declared first, so it is built before the checker below and destroyed after it: the
  // dictionary's folder is there for the checker's whole life.
  SpellingEnvironment environment;
  Gtk::Window window;
  RichMemo memo;
  // Holds on to the memo, so it has to stay below it: it is built after the memo and destroyed
  // before it.
  SpellChecking spelling{memo};
};

// Loads words with straight and curly apostrophes, accents and an abbreviation, across runs of
// different formats. An elided article belongs to its word: the mark on "L'appaltatroe" starts at
// the L, at offset 0.
TEST_F(SpellingTest, ALoadedTextIsMarkedInTheViewOnly) {
  const RichText document = Doc({Para({{"L'appaltatroe consegna ", kPlain},
                                                 {"dell\u2019articolo", kBold},
                                                 {" la citt\u00e0 e i documenti perch\u00e8 ", kPlain},
                                                 {"richiesti", kItalic}}, kPlain, paJustify),
                                 Para({{"Ai sensi del D.Lgs. 50/2016 qual'\u00e8 l'importo.", kPlain}}, kPlain, paLeft)});
  memo.SetRichText(document);
  Settle();
  EXPECT_TRUE(Marked("L'appaltatroe"));
  EXPECT_TRUE(Marked("perch\u00e8"));
  EXPECT_TRUE(Marked("qual'\u00e8"));
  for (const std::string word : {"consegna", "dell\u2019articolo", "citt\u00e0", "richiesti", "D.Lgs", "l'importo"})
    EXPECT_TRUE(Unmarked(word)) << word;
  // Nothing of the underline is the document's.
  EXPECT_EQ(memo.GetRichText(), document);
  // The RTF is compared with one written from the source document, so an underline that got in as
  // formatting would show even if the model left it out.
  EXPECT_EQ(memo.Rtf(), WriteRtf(document));
  EXPECT_FALSE(memo.Modified());
  EXPECT_FALSE(memo.CanUndo());
}

// Types a misspelt word, mends it in the middle, then goes back and forth through the history.
TEST_F(SpellingTest, TheWordBeingTypedIsCheckedAtEachKeystrokeAndUndoIsUntouched) {
  memo.SetRichText(Doc({Para({{"Il contratto ", kBold}}, kPlain, paLeft)}));
  memo.SetSelStart(memo.CharCount());
  const RichText before = memo.GetRichText();
  // Eight keystrokes with no space after them: the word is expected to be marked while the caret
  // still stands at its end.
  for (const std::string key : {"d", "'", "a", "p", "a", "l", "t", "o"}) Key(key);
  EXPECT_TRUE(Marked("d'apalto"));
  Key(" ");
  // "Il contratto " takes 13 characters and "d'" two more, so "apalto" starts at 15 and the caret
  // goes to 16, between "a" and "p". The next "p" makes "appalto".
  memo.SetSelStart(OffsetOf(memo, "apalto") + 1);
  Key("p");
  EXPECT_TRUE(Unmarked("d'appalto")) << "the mark follows the word as it is mended";
  // The steps hold the text and its attributes, never the mark.
  memo.Undo();
  // Only the mending "p" is undone: it was typed at another place, so it is a step apart from the
  // typing before it.
  EXPECT_EQ(memo.Text(), "Il contratto d'apalto ");
  Settle();
  EXPECT_TRUE(Marked("d'apalto"));
  // The second undo takes back the nine characters "d'apalto " together, which brings the document
  // back to what it was before the first key.
  memo.Undo();
  EXPECT_EQ(memo.GetRichText(), before);
  memo.Redo();
  memo.Redo();
  EXPECT_EQ(memo.Text(), "Il contratto d'appalto ");
  TFontParams font;
  memo.GetTextAttributes(OffsetOf(memo, "appalto"), font);
  // The word was typed after a bold run and took its style, and two redos have to restore that as
  // well.
  EXPECT_TRUE(font.Style & fsBold);
}

// The misspelt word is a bold run between two plain ones, so a correction inserted without its
// attributes would change the runs of the document.
TEST_F(SpellingTest, TheMenuOffersCorrectionsThatKeepTheWordsFormat) {
  memo.SetRichText(Doc({Para({{"Paga ", kPlain}, {"l'appaltatroe", kBold}, {" entro il mese.", kPlain}}, kPlain, paLeft)}));
  Settle();
  Gtk::Menu* menu = RightClickOn("l'appaltatroe");
  ASSERT_NE(menu, nullptr);
  const std::vector<std::string> labels = Labels(menu);
  // At least one correction beside the two fixed items.
  ASSERT_GE(labels.size(), 3u);
  // The best correction comes first and keeps the article "l'" in front of the mended word.
  EXPECT_EQ(labels[0], "l'appaltatore");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Ignora"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Aggiungi al dizionario"), labels.end());
  ASSERT_TRUE(Choose(menu, "l'appaltatore"));
  EXPECT_EQ(memo.Text(), "Paga l'appaltatore entro il mese.");
  EXPECT_EQ(memo.GetRichText(),
            Doc({Para({{"Paga ", kPlain}, {"l'appaltatore", kBold}, {" entro il mese.", kPlain}}, kPlain, paLeft)}));
  EXPECT_TRUE(memo.Modified());
  EXPECT_TRUE(Unmarked("l'appaltatore"));
  memo.Undo();
  EXPECT_EQ(memo.Text(), "Paga l'appaltatroe entro il mese.");
  // One undo empties the history: removing the old word and inserting the new one count as one
  // step, and loading the document left none.
  EXPECT_FALSE(memo.CanUndo()) << "the correction is one step";

  // A correct word offers nothing of the spelling's.
  Gtk::Menu* plain = RightClickOn("entro");
  ASSERT_NE(plain, nullptr);
  const std::vector<std::string> plainLabels = Labels(plain);
  EXPECT_EQ(std::find(plainLabels.begin(), plainLabels.end(), "Ignora"), plainLabels.end());
  plain->popdown();
  RunPendingEvents();
}

// Two editors, each with its own checker, show the same text. What is chosen in the menu of one
// must also clear the marks of the other.
TEST_F(SpellingTest, IgnoredAndAddedWordsLeaveEveryEditor) {
  RichMemo other;
  SpellChecking otherSpelling{other};
  Gtk::Window otherWindow;
  otherWindow.add(other);
  otherWindow.show_all();
  const RichText document = Doc({Para({{"Sgarbozzi e Tribolini firmano.", kPlain}}, kPlain, paLeft)});
  memo.SetRichText(document);
  other.SetRichText(document);
  Settle();
  ASSERT_TRUE(RunUntil([&] { return !otherSpelling.Busy(); }));
  ASSERT_TRUE(Marked("Sgarbozzi"));
  ASSERT_TRUE(Marked("Tribolini"));

  ASSERT_TRUE(Choose(RightClickOn("Tribolini"), "Ignora"));
  EXPECT_TRUE(Unmarked("Tribolini"));
  ASSERT_TRUE(Choose(RightClickOn("Sgarbozzi"), "Aggiungi al dizionario"));
  EXPECT_TRUE(Unmarked("Sgarbozzi"));
  // "Sgarbozzi" starts at 0 and "Tribolini" at 12, after nine letters and " e ". The other editor
  // is given time, as its marks may go in a later event.
  EXPECT_TRUE(RunUntil([&] { return !otherSpelling.Marked(0) && !otherSpelling.Marked(12); }))
      << "the other editor follows";
  // Only the added word is written, one per line; the ignored one leaves no trace in the file.
  EXPECT_EQ(ReadFile(environment.config.Path() / "pattario" / "parole.txt"), "Sgarbozzi\n");
  EXPECT_EQ(memo.GetRichText(), document);
  EXPECT_FALSE(memo.Modified());
}

// ---- The windows --------------------------------------------------------------------------

class SpellingWindowTest : public MainWindowTest {
 protected:
  // Ready before the test body runs, so a window made by Open finds the private folder and a fresh
  // speller.
  SpellingEnvironment environment;
};

TEST_F(SpellingWindowTest, TheMarkNeverReachesTheDatabase) {
  Open({{1, "Oggetto", Rtf("L'appaltatroe {\\b esegue} i lavori."), Rtf("L'appaltatroe {\\b esegue} i lavori."),
         1, "Generalit\u00e0"}});
  RichMemo& memo = window->RichMemo1;
  // Offset 2 is the "a" after "L'". Waiting for the mark first makes sure that the text is
  // underlined when it is edited and stored.
  ASSERT_TRUE(RunUntil([&] { return window->RichMemo1Spelling.Marked(2); }));
  const RichText loaded = memo.GetRichText();
  TypeAtEnd(memo, " Fine");
  window->DBNavigator1.BtnClick(nbPost);
  RunPendingEvents();
  ASSERT_TRUE(errors.empty()) << errors.front();
  const std::string stored = *db->Column(1, "testomemo");
  RichText expected = loaded;
  // " Fine" joins the last run, " i lavori.", and opens no run of its own: the typed text has the
  // same attributes.
  expected.Paragraphs.back().Runs.back().Text += " Fine";
  EXPECT_EQ(ReadRtf(stored, memo.DefaultAttributes()), expected);
  // Posting writes the same RTF to both columns.
  EXPECT_EQ(*db->Column(1, "TestoArti"), stored);
  EXPECT_EQ(window->SpellStatus.get_text(), "");
}

TEST_F(SpellingWindowTest, ThePreviewMarksTheAssembledDocument) {
  // Only the memo column holds text, so the word found in the preview comes from there.
  Open({{1, "Oggetto", "", Rtf("Il contratto d'apalto."), 1, "Generalit\u00e0"}});
  Tstampa preview(window->Datasource1, window->ArticleWalker());
  stampa = &preview;
  preview.show();
  preview.FormActivate();
  RunPendingEvents();
  // The result is kept in a variable, so that the global can be cleared before the expectation is
  // evaluated. The text is read again at each attempt, because the offset depends on what the
  // preview has put before the word.
  const bool marked = RunUntil([&] {
    const std::string text = preview.RichMemo1.Text();
    const std::size_t at = text.find("d'apalto");
    return at != std::string::npos &&
           preview.RichMemo1Spelling.Marked(static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(at))));
  });
  // The global points to a local object and must not outlive it.
  stampa = nullptr;
  EXPECT_TRUE(marked) << preview.RichMemo1.Text();
}

TEST_F(SpellingWindowTest, AMissingDictionaryIsALineInPanel2AndEditingGoesOn) {
  // The private folder holds no dictionary. The variable is set before Open, so it is in force
  // when the window first asks for the speller.
  environment.environment.Set("DICPATH", environment.config.Path().string());
  Open({{1, "Oggetto", Rtf("appaltatroe"), Rtf("appaltatroe"), 1, "Generalit\u00e0"}});
  ASSERT_TRUE(RunUntil([&] { return !window->SpellStatus.get_text().empty(); }));
  // The message has to name the package that brings the dictionary.
  EXPECT_NE(window->SpellStatus.get_text().find("hunspell-it"), std::string::npos) << window->SpellStatus.get_text();
  EXPECT_TRUE(window->SpellStatus.get_visible());
  TypeAtEnd(window->RichMemo1, " scrive");
  window->DBNavigator1.BtnClick(nbPost);
  RunPendingEvents();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(PlainLines(ReadRtf(*db->Column(1, "testomemo"))), std::vector<std::string>{"appaltatroe scrive"});
  // The word is misspelt, yet without a dictionary nothing is marked.
  EXPECT_FALSE(window->RichMemo1Spelling.Marked(0));
}

}  // namespace
}  // namespace pattario
