// The main window never drops what the user typed: activation, the window's own popups and
// dialogs, moves, edit, closing, errors in handlers and a locked database file. Run under a
// window manager (the test command starts openbox), where focus and activation are real.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "platform/gtk/activationwatch.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/question.h"
#include "tests/support/boxes.h"
#include "tests/support/dblock.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/otherprogram.h"

namespace pattario {
namespace {

using testing::ExclusiveLock;
using testing::MainWindowTest;
using testing::Plain;
using testing::RunPendingEvents;
using testing::RunUntil;
using testing::Rtf;
using testing::ThreeArticles;
using testing::TypeAtEnd;
using testing::WindowManagerRuns;

// Drives a real main window over a three-article database and, after each step, compares what the
// widgets show, the state of the table and what the row holds. A typical test opens the articles,
// types into the editor or a memo, presses a navigator button and reads the row back through
// Stored. Questions are answered by the `dialogs` hooks, or by timers and box answerers set up
// beforehand, because a modal box blocks the test in its own event loop. Error texts gather in
// `errors`, so an empty list is part of the expected result. Focus changes arrive as events, so
// tests wait for the activation property to change before they go on.
bool Active(Gtk::Window& window) { return window.property_is_active().get_value(); }

class UnsavedWorkTest : public MainWindowTest {
 public:
  // A skip here keeps the test body from running, but GoogleTest still calls TearDown, which
  // therefore has to work with nothing opened.
  void SetUp() override {
    if (!WindowManagerRuns()) GTEST_SKIP() << "needs a window manager (the test command starts openbox)";
  }
  // The question hook goes first because tests set it to lambdas that capture their locals by
  // reference, and those are gone once the body has ended. Tests that loop over cases also call
  // this themselves, so it runs more than once in a test and must accept members that are already
  // empty.
  void TearDown() override {
    dialogs.question = nullptr;
    other.reset();
    MainWindowTest::TearDown();
  }
  // Another window takes the focus, then the main window gets it back.
  void SwitchAwayAndBack() {
    // Created on first use, so tests that never leave the window do not pay for it, and then kept
    // for later switches until TearDown.
    if (!other) other = std::make_unique<testing::OtherProgram>();
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on with its next line.
    ASSERT_TRUE(other->SwitchAwayAndBack(*window));
  }
  // A column without a value comes back as "?", which tells it apart from a column holding an
  // empty text.
  std::string Stored(int numArti, const char* column) { return db->Column(numArti, column).value_or("?"); }

  std::unique_ptr<testing::OtherProgram> other;
};

TEST_F(UnsavedWorkTest, ComingBackKeepsAModifiedEditorAndReloadsAnUnmodifiedOne) {
  Open(ThreeArticles());
  // The row is changed behind the window's back, so the new text can reach the editor only if the
  // window reads the record again.
  db->Exec("UPDATE pattcga SET testomemo = '{\\rtf1 cambiato da fuori}' WHERE NumArti = 3");
  TypeAtEnd(window->RichMemo1, " incollato");
  SwitchAwayAndBack();
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre incollato");
  EXPECT_TRUE(window->RichMemo1.Modified());

  Press(nbCancel);  // nothing pending in the record: the editor is loaded again
  Press(nbRefresh);
  EXPECT_FALSE(window->RichMemo1.Modified());
  EXPECT_EQ(Plain(window->RichMemo1), "cambiato da fuori");
  // SetRtf loads text without marking the editor as modified, so the next activation replaces it
  // with the text of the record.
  window->RichMemo1.SetRtf("{\\rtf1 solo caricato}");
  SwitchAwayAndBack();
  EXPECT_EQ(Plain(window->RichMemo1), "cambiato da fuori");
}

// The selection is the witness here: a reload would give the same letters in an unmodified editor,
// but it would lose the selected range.
TEST_F(UnsavedWorkTest, TheWindowsOwnPopupAndDialogsAreNotLeavingIt) {
  Open(ThreeArticles());
  window->RichMemo1.SetSelStart(5);
  window->RichMemo1.SetSelLength(3);  // "tre", in an unmodified editor
  auto selectionKept = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(window->RichMemo1.Modified());
    EXPECT_EQ(window->RichMemo1.SelStart(), 5);
    EXPECT_EQ(window->RichMemo1.SelLength(), 3);
  };

  window->ToolBar1.CBSize.popup();
  // Waiting for the loss of activation proves that the popup really took the focus; otherwise the
  // check below could pass without anything having happened.
  ASSERT_TRUE(RunUntil([&] { return !Active(*window); })) << "the drop-down list took no focus";
  window->ToolBar1.CBSize.popdown();
  ASSERT_TRUE(RunUntil([&] { return Active(*window); }));
  // Handlers that react to the return of activation get their turn before the selection is
  // checked.
  RunPendingEvents();
  selectionKept("after the drop-down list");

  Gtk::MessageDialog box(*window, "domanda", false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_OK, true);
  // The answer is scheduled before run(), which blocks in a nested main loop. The timer fires
  // inside that loop, waits until the box has taken activation from the main window, and only then
  // responds, which ends run().
  Glib::signal_timeout().connect_once(
      [&] {
        RunUntil([&] { return !Active(*window); });
        box.response(Gtk::RESPONSE_OK);
      },
      50);
  box.run();
  box.hide();
  ASSERT_TRUE(RunUntil([&] { return Active(*window); }));
  RunPendingEvents();
  selectionKept("after the dialog");
}

// The size applies to the selection, so this works only if the selected "tre" survives the popup
// taking the focus. The move afterwards shows that a formatting change alone, with no typing,
// counts as a modification to store.
TEST_F(UnsavedWorkTest, ASizePickedFromTheDropDownStaysAndIsStoredByTheNextMove) {
  Open(ThreeArticles());
  window->RichMemo1.SetSelStart(5);
  window->RichMemo1.SetSelLength(3);
  Gtk::ComboBoxText& sizes = window->ToolBar1.CBSize;
  sizes.popup();
  ASSERT_TRUE(RunUntil([&] { return !Active(*window); }));
  sizes.set_active_text("16");  // the pick the popup delivers
  sizes.popdown();
  ASSERT_TRUE(RunUntil([&] { return Active(*window); }));
  RunPendingEvents();
  TFontParams params;
  // Offset 6 lies inside the selected range, which runs from 5 up to but not including 8.
  window->RichMemo1.GetTextAttributes(6, params);
  EXPECT_EQ(params.Size, 16);
  Press(nbPrior);
  // RTF gives font sizes in half points, so size 16 is written as \\fs32.
  EXPECT_NE(Stored(3, "testomemo").find("\\fs32"), std::string::npos) << Stored(3, "testomemo");
  EXPECT_EQ(Stored(3, "TestoArti"), Stored(3, "testomemo"));
}

// Each case types into one article, leaves it by one button and then looks at the row of the
// article it left, not at the one now shown.
TEST_F(UnsavedWorkTest, LeavingTheRecordStoresTheTypedTextInBothFields) {
  struct Case {
    const char* name;
    TNavigateBtn start;  // where the case begins
    TNavigateBtn button;
    int left;            // the article typed into
  };
  // The start is chosen so that the button has somewhere to go: first and prior begin on article
  // 3, next and last on article 1. Refresh stays on the article but reads it again, so it too has
  // to store the text first.
  for (const Case& c : {Case{"first", nbLast, nbFirst, 3}, Case{"prior", nbLast, nbPrior, 3},
                        Case{"next", nbFirst, nbNext, 1}, Case{"last", nbFirst, nbLast, 1},
                        Case{"insert", nbLast, nbInsert, 3}, Case{"refresh", nbLast, nbRefresh, 3}}) {
    SCOPED_TRACE(c.name);
    Open(ThreeArticles());
    Press(c.start);
    TypeAtEnd(window->RichMemo1, " aggiunto");
    Press(c.button);
    EXPECT_TRUE(errors.empty());
    EXPECT_NE(Stored(c.left, "testomemo").find(" aggiunto"), std::string::npos)
        << Stored(c.left, "testomemo");
    EXPECT_EQ(Stored(c.left, "TestoArti"), Stored(c.left, "testomemo"));
    // Insert leaves the table on a new row in insert state; the other buttons end in browse state,
    // so nothing is left half posted.
    EXPECT_EQ(window->ZTable1.State(), c.button == nbInsert ? dsInsert : dsBrowse);
    // Ends the case, so that the next Open starts from fresh rows and a new window. The framework
    // calls TearDown once more after the last case.
    TearDown();
  }
}

// Going into edit state must not load the editor from the record, since the text typed before the
// button was pressed exists nowhere else. After the post the editor counts as unmodified, because
// row and editor agree again.
TEST_F(UnsavedWorkTest, EditKeepsTextTypedWhileBrowsing) {
  Open(ThreeArticles());
  TypeAtEnd(window->RichMemo1, " nuovo");
  Press(nbEdit);
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre nuovo");
  Press(nbPost);
  EXPECT_NE(Stored(3, "testomemo").find("memo tre nuovo"), std::string::npos);
  EXPECT_FALSE(window->RichMemo1.Modified());
}

// These two buttons are meant to replace the editor's text with the text of the record, so here
// the typing must go, unlike on a move.
TEST_F(UnsavedWorkTest, CancelAndRdbMemoToRtfStillLoadTheEditor) {
  Open(ThreeArticles());
  TypeAtEnd(window->RichMemo1, " da buttare");
  Press(nbEdit);
  Press(nbCancel);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  TypeAtEnd(window->RichMemo1, " da buttare");
  Click(window->btnRTFtoMemo1);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  // The discarded text must not have reached the row on the way: the button reads the field and
  // stores nothing.
  EXPECT_EQ(Stored(3, "testomemo"), testing::Rtf("memo tre"));
}

TEST_F(UnsavedWorkTest, AFailedPostOnLeavingKeepsEverythingAndShowsTheError) {
  Open(ThreeArticles());
  // The trigger makes each UPDATE of the table fail with the text "bloccato", which is then looked
  // for in the error shown.
  db->Exec("CREATE TRIGGER no_updates BEFORE UPDATE ON pattcga BEGIN SELECT RAISE(ABORT, 'bloccato'); END");
  TypeAtEnd(window->RichMemo1, " prezioso");
  Press(nbPrior);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bloccato"), std::string::npos);
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
  // The failed post leaves the table in edit state on article 3 with the text still in the editor,
  // so pressing the same button again is enough once the cause is gone.
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre prezioso");
  db->Exec("DROP TRIGGER no_updates");
  Press(nbPrior);
  EXPECT_NE(Stored(3, "testomemo").find("memo tre prezioso"), std::string::npos);
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
}

// A walk over every article (the record file here; the reports and the preview's assembly take
// the same road) first stores a modified editor into its own record; afterwards the editor
// shows the record the walk left current, never another article's text.
TEST_F(UnsavedWorkTest, AWalkStoresTheEditorIntoItsOwnRecordFirst) {
  Open(ThreeArticles());
  // The walk has to start away from where it ends: typing into article 1 and ending on 3 shows
  // whether the text went into the right row.
  Press(nbFirst);
  TypeAtEnd(window->RichMemo1, " prima del giro");
  auto out = db->Dir() / "record.dat";
  // Stands in for the save dialog and returns the chosen path at once, so the click runs the whole
  // walk without a box.
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(out.string()); };
  Click(window->BitBtn4);
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(Stored(1, "testomemo").find("memo uno prima del giro"), std::string::npos);
  EXPECT_EQ(Stored(1, "TestoArti"), Stored(1, "testomemo"));
  // Article 3 is visited after the typed text was taken from the editor, and its row must be
  // untouched by it.
  EXPECT_EQ(Stored(3, "testomemo"), testing::Rtf("memo tre"));
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  EXPECT_FALSE(window->RichMemo1.Modified());
  TypeAtEnd(window->RichMemo1, " dopo");
  Press(nbPrior);
  // Typing after the walk belongs to article 3, now current; finding it in article 1 would mean
  // that the editor was still tied to the record it held before.
  EXPECT_EQ(Stored(1, "testomemo").find(" dopo"), std::string::npos);
  EXPECT_NE(Stored(3, "testomemo").find("memo tre dopo"), std::string::npos);
}

// ---- Closing ---------------------------------------------------------------------------

// The close box: the window manager's delete event, as Alt+F4 sends it.
void SendDeleteEvent(Gtk::Window& window) {
  // gdk_event_free drops a reference to the event's window, so one is added here; without it the
  // window would lose a reference it still needs. The window must be realized, as only then does
  // it have a GDK window to name in the event.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  RunPendingEvents();
}

TEST_F(UnsavedWorkTest, ClosingWithPendingChangesAsks) {
  struct Case {
    const char* name;
    Answer answer;
    bool closeBox;  // else the close button SpeedButton2
    bool staysOpen;
    bool stored;
  };
  for (const Case& c : {Case{"yes stores, then closes", Answer::Yes, true, false, true},
                        Case{"no drops, then closes", Answer::No, false, false, false},
                        Case{"cancel keeps the window", Answer::Cancel, true, true, false},
                        Case{"cancel from the close button", Answer::Cancel, false, true, false}}) {
    SCOPED_TRACE(c.name);
    Open(ThreeArticles());
    std::vector<std::string> questions;
    // The hook records each question before it answers, so the comparison below checks the number
    // of questions as well as the wording.
    dialogs.question = [&](const std::string& text) {
      questions.push_back(text);
      return c.answer;
    };
    TypeAtEnd(window->RichMemo1, " ultimo");
    if (c.closeBox)
      SendDeleteEvent(*window);
    else
      Click(window->SpeedButton2);
    EXPECT_EQ(questions, std::vector<std::string>{"Salvare le modifiche all'articolo 3?"});
    EXPECT_EQ(window->get_visible(), c.staysOpen);
    EXPECT_EQ(Stored(3, "testomemo").find(" ultimo") != std::string::npos, c.stored);
    // Closing hides the window but does not clear the editor, so the text can be checked in all
    // cases, also after Yes and No.
    EXPECT_EQ(Plain(window->RichMemo1), "memo tre ultimo");
    TearDown();
  }
}

// Calls ConfirmClose directly, which returns whether the window may close, and counts the
// questions. A result of true with an unchanged count means that it agreed without asking.
TEST_F(UnsavedWorkTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
  Open(ThreeArticles());
  int questions = 0;
  dialogs.question = [&](const std::string&) {
    ++questions;
    return Answer::Cancel;
  };
  Press(nbEdit);  // edit state without a change
  EXPECT_TRUE(window->ConfirmClose());
  Press(nbCancel);
  window->DBEdit2.set_position(-1);
  int position = window->DBEdit2.get_text_length();
  // insert_text takes the position by reference and moves it past the inserted text, hence the
  // variable; starting at the text length makes it append.
  window->DBEdit2.insert_text(" bis", -1, position);
  EXPECT_FALSE(window->ConfirmClose());  // a typed title
  EXPECT_EQ(questions, 1);
  Press(nbPost);
  // The hook would still answer Cancel, so true can only mean that after the post there was
  // nothing left to ask about.
  EXPECT_TRUE(window->ConfirmClose());
  EXPECT_EQ(questions, 1);
}

TEST_F(UnsavedWorkTest, YesWithAFailingPostShowsTheErrorAndKeepsTheWindow) {
  Open(ThreeArticles());
  db->Exec("CREATE TRIGGER no_updates BEFORE UPDATE ON pattcga BEGIN SELECT RAISE(ABORT, 'bloccato'); END");
  dialogs.question = [](const std::string&) { return Answer::Yes; };
  TypeAtEnd(window->RichMemo1, " salvami");
  SendDeleteEvent(*window);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bloccato"), std::string::npos);
  EXPECT_TRUE(window->get_visible());
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre salvami");
  // The changes still count as pending after the failed post, so another attempt to close does not
  // pass as if they had been stored.
  EXPECT_TRUE(window->HasPendingChanges());
}

// ---- Errors in handlers ------------------------------------------------------------------

TEST_F(UnsavedWorkTest, AnErrorInAnActivationHandlerIsShownAndTheProgramRunsOn) {
  Open(ThreeArticles());
  Gtk::Window failing;
  int runs = 0;
  // The watch is attached before the window is first shown, so that the first activation already
  // runs the throwing handler. The exception must be turned into a shown error before it reaches
  // GTK's C code, which cannot pass it on.
  ActivationWatch watch(failing, [&] {
    ++runs;
    throw std::runtime_error("il file \u00e8 bloccato da un altro programma");
  });
  failing.show();
  failing.present();
  ASSERT_TRUE(RunUntil([&] { return runs >= 1 && !errors.empty(); }));
  // The handler answers a change of activation, so the failing window has to lose it before it can
  // gain it again.
  window->present();
  ASSERT_TRUE(RunUntil([&] { return Active(*window); }));
  failing.present();
  // A second run proves that the first exception neither ended the program nor disconnected the
  // watch. The counts are lower bounds, as a window manager may activate a window more often than
  // asked.
  ASSERT_TRUE(RunUntil([&] { return runs >= 2 && errors.size() >= 2; }));
  EXPECT_NE(errors[0].find("bloccato da un altro programma"), std::string::npos);
  failing.hide();
}

// The real default error box: Escape and the close box carry on, the box sits on the active
// window, and Enter means OK.
TEST_F(UnsavedWorkTest, DefaultErrorBoxEscapeAndCloseBoxMeanOk) {
  Open(ThreeArticles());
  // With the hook removed, the message goes to the real GTK box instead of into `errors`.
  dialogs.box = nullptr;
  for (const char* how : {"escape", "close box"}) {
    SCOPED_TRACE(how);
    GtkWindow* seenParent = nullptr;
    int seenDefault = 0;
    // Scheduled before ShowDefaultErrorMessage, which returns only once the box is closed; the
    // lambda runs inside the box's own event loop and may therefore fill the locals by reference.
    Glib::signal_timeout().connect_once(
        [&] {
          GtkWidget* box = nullptr;
          RunUntil([&] { return (box = testing::ShownMessageBox()) != nullptr; });
          ASSERT_NE(box, nullptr);
          seenParent = gtk_window_get_transient_for(GTK_WINDOW(box));
          GtkWidget* focus = gtk_window_get_default_widget(GTK_WINDOW(box));
          // Translates the default button into its response id. GTK's own ids are negative, so 0
          // for "no default button" cannot pass for OK.
          seenDefault = focus ? gtk_dialog_get_response_for_widget(GTK_DIALOG(box), focus) : 0;
          if (std::string(how) == "escape") {
            gtk_bindings_activate(GTK_OBJECT(box), GDK_Escape, GdkModifierType(0));  // the key's binding
          } else {
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            // The event needs its own reference to the window, for the same reason as in
            // SendDeleteEvent.
            event->any.window = GDK_WINDOW(g_object_ref(box->window));
            event->any.send_event = TRUE;
            gtk_main_do_event(event);
            gdk_event_free(event);
          }
        },
        50);
    ShowDefaultErrorMessage("errore di prova");  // returns: the program was not ended
    EXPECT_EQ(seenParent, GTK_WINDOW(window->gobj()));
    EXPECT_EQ(seenDefault, Gtk::RESPONSE_OK);
  }
}

// ---- A database locked by another program ------------------------------------------------

TEST_F(UnsavedWorkTest, AMoveUnderALockChangesNothingOnScreenAndTheTypedTextIsStoredAfter) {
  Open(ThreeArticles());
  Press(nbFirst);
  TypeAtEnd(window->RichMemo1, " sotto chiave");
  {
    // The lock lasts to the end of this block, so the second press of the same button below meets
    // a free database.
    ExclusiveLock lock(db->Path());
    // If the lock were not held the move would simply succeed, and the checks below would say
    // nothing about locking.
    ASSERT_TRUE(lock.Held());
    Press(nbNext);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("bloccato"), std::string::npos) << errors[0];
    EXPECT_EQ(window->DBEdit3.get_text(), "1");
    EXPECT_EQ(window->DBEdit2.get_text(), "Definizioni");
    EXPECT_EQ(Plain(window->RichMemo1), "memo uno sotto chiave");
    // The typed text has reached the record's field on screen even though the database would not
    // take it.
    EXPECT_NE(window->DBMemo2.Text().find("sotto chiave"), std::string::npos);
  }
  Press(nbNext);
  // The count is still the one from the locked attempt: the repeated move stores the text and adds
  // no error.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
  EXPECT_EQ(Plain(window->RichMemo1), "memo due");
  EXPECT_NE(Stored(1, "testomemo").find("memo uno sotto chiave"), std::string::npos);
}

TEST_F(UnsavedWorkTest, RecordFileUnderALockShowsTheErrorAndTheWindowStaysConsistent) {
  Open(ThreeArticles());
  Press(nbFirst);
  auto out = db->Dir() / "record.dat";
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(out.string()); };
  {
    ExclusiveLock lock(db->Path());
    Click(window->BitBtn4);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bloccato"), std::string::npos) << errors[0];
  // The window shows, whole, the article where the walk stopped (texts are read only as the
  // walk needs them, so it may have passed the first).
  const std::string at = window->DBEdit3.get_text();
  ASSERT_TRUE(at == "1" || at == "2") << at;
  // The edit field on screen is compared with the table itself, to show that both stopped at the
  // same record.
  EXPECT_EQ(at, window->ZTable1.FieldByName("NumArti").AsString());
  const std::string memo = at == "1" ? "memo uno" : "memo due";
  // The editor shows that article, or, when its text could not be read under the lock,
  // nothing, and takes no typing meanwhile.
  if (Plain(window->RichMemo1).empty()) {
    // An editor left empty by a failed read must refuse typing, because anything stored from it
    // would replace a text the user never saw.
    EXPECT_FALSE(window->RichMemo1.View().get_editable());
    EXPECT_TRUE(window->DBMemo2.Text().empty() || window->DBMemo2.Text().find(memo) != std::string::npos);
  } else {
    EXPECT_EQ(Plain(window->RichMemo1), memo);
  }
  SwitchAwayAndBack();  // the lock is gone: coming back reads the article
  EXPECT_EQ(Plain(window->RichMemo1), memo);
  EXPECT_TRUE(window->RichMemo1.View().get_editable());
  EXPECT_NE(window->DBMemo2.Text().find(memo), std::string::npos);
  EXPECT_EQ(errors.size(), 1u);
  // The same walk without the lock runs to the last article, so the failed one left nothing behind
  // that blocks it.
  Click(window->BitBtn4);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
}

// ---- Keys and the status band ------------------------------------------------------------

void SendKey(Gtk::Widget& focus, guint key, GdkModifierType modifiers) {
  // Accelerators and bindings depend on which widget has the focus, so it is set before each key.
  // The key is sent as an event, and the pending events must run before its effect can be checked.
  focus.grab_focus();
  gtk_test_widget_send_key(focus.gobj(), key, modifiers);
  RunPendingEvents();
}

TEST_F(UnsavedWorkTest, ControlKeysFormatSelectAndStore) {
  Open(ThreeArticles());
  Gtk::TextView& editor = window->RichMemo1.View();
  SendKey(editor, GDK_a, GDK_CONTROL_MASK);
  // Ctrl+A selects all of "memo tre", which has 8 characters; the style keys that follow act on
  // this selection.
  EXPECT_EQ(window->RichMemo1.SelLength(), 8);
  TFontParams params;
  for (auto [key, style] : {std::pair{GDK_b, fsBold}, std::pair{GDK_i, fsItalic},
                            std::pair{GDK_u, fsUnderline}}) {
    SendKey(editor, key, GDK_CONTROL_MASK);
    window->RichMemo1.GetTextAttributes(2, params);
    EXPECT_EQ(params.Style, TFontStyles(style));
  }
  SendKey(editor, GDK_s, GDK_CONTROL_MASK);
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_NE(Stored(3, "testomemo").find("\\ul"), std::string::npos) << Stored(3, "testomemo");
  EXPECT_EQ(Stored(3, "TestoArti"), Stored(3, "testomemo"));
  EXPECT_FALSE(window->RichMemo1.Modified());
}

TEST_F(UnsavedWorkTest, StatusBandShowsThePlaceAndPendingChanges) {
  Open(ThreeArticles());
  const std::string pending = " \u00b7 modifiche non salvate";
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 3 di 3");
  Press(nbFirst);
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 1 di 3");
  TypeAtEnd(window->RichMemo1, "x");
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 1 di 3" + pending);
  Press(nbNext);
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 2 di 3");
  int position = 0;
  window->DBEdit2.insert_text("Nuovo ", -1, position);
  RunPendingEvents();
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 2 di 3" + pending);
  Press(nbCancel);
  Press(nbInsert);
  // The new row counts before it is posted: inserting on article 2 of 3 gives place 2 of 4,
  // pending from the start. Cancel takes the row away and returns to 2 of 3.
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 2 di 4" + pending);
  Press(nbCancel);
  EXPECT_EQ(window->RecordStatus.get_text(), "Articolo 2 di 3");
}

// ---- Delete, and the one meaning of "store" ---------------------------------------------

// Types at the end of a memo as the user does (the memo shows its whole text first).
void TypeIntoMemo(DBMemo& memo, const std::string& text) {
  memo.View().grab_focus();
  RunPendingEvents();
  auto buffer = memo.View().get_buffer();
  // insert_interactive respects whether the text may be edited and marks the insertion as a user
  // action, as real typing does; a plain insert would do neither.
  buffer->insert_interactive(buffer->end(), text, true);
  RunPendingEvents();
}

// "Delete record?" answered Escape or Cancel (the real box, by keys) leaves every change as it
// was; the next move stores it.
TEST_F(UnsavedWorkTest, DeclinedDeleteKeepsTheTypingForTheNextMove) {
  Open(ThreeArticles());
  struct Case {
    const char* how;
    std::function<void(GtkWidget*)> answer;
  };
  const Case cases[] = {{"Escape", [](GtkWidget* box) { testing::PressEscape(box); }},
                        {"Alt+C (Cancel)", [](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The round before ended on article 2 through the prior button, so each round goes back to
    // article 3 first.
    Press(nbLast);
    // Built from the text now shown, since the second round finds what the first one stored: "memo
    // tre Escape" becomes "memo tre Escape Alt+C (Cancel)".
    const std::string typed = Plain(window->RichMemo1) + " " + c.how;
    TypeAtEnd(window->RichMemo1, std::string(" ") + c.how);
    ASSERT_NE(window->RecordStatus.get_text().find("modifiche non salvate"), std::string::npos);
    std::vector<std::string> seen;
    // Connected before the press, which blocks until the box is answered, and disconnected right
    // after, so that it cannot answer a later box unseen.
    sigc::connection answering = testing::AnswerBoxes(c.answer, &seen);
    Press(nbDelete);
    answering.disconnect();
    EXPECT_EQ(seen, std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(db->Count(), 3);
    EXPECT_EQ(Plain(window->RichMemo1), typed);
    EXPECT_TRUE(window->RichMemo1.Modified());
    EXPECT_NE(window->RecordStatus.get_text().find("modifiche non salvate"), std::string::npos);
    Press(nbPrior);
    EXPECT_NE(Stored(3, "testomemo").find(typed), std::string::npos);
    EXPECT_NE(Stored(3, "TestoArti").find(typed), std::string::npos);
  }
  EXPECT_TRUE(errors.empty());
}

// A memo edit with the editor untouched is stored as the memo holds it, whichever way the user
// stores: the post button, Ctrl+S, a move, or "Sì" when closing.
TEST_F(UnsavedWorkTest, EveryWayOfStoringKeepsAMemoEdit) {
  struct Case {
    const char* way;
    std::function<void(UnsavedWorkTest&)> store;
  };
  const Case cases[] = {
      {"post button", [](UnsavedWorkTest& t) { t.Press(nbPost); }},
      {"Ctrl+S", [](UnsavedWorkTest& t) { SendKey(t.window->DBMemo2.View(), GDK_s, GDK_CONTROL_MASK); }},
      {"move", [](UnsavedWorkTest& t) { t.Press(nbPrior); }},
      {"closing, S\u00ec", [](UnsavedWorkTest& t) {
         sigc::connection answering = testing::AnswerBoxes([](GtkWidget* box) { testing::PressEnter(box); });
         EXPECT_TRUE(t.window->ConfirmClose());
         answering.disconnect();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // Each way needs a new window and fresh rows; text stored by the way before would make the
    // check against "memo tre" fail.
    window.reset();
    PattarioF = nullptr;
    Open(ThreeArticles());
    const std::string testoArti = Stored(3, "TestoArti");
    TypeIntoMemo(window->DBMemo2, " dal campo");
    const std::string typed = window->DBMemo2.Text();
    // The memo holds the RTF source, so the typing lands behind the closing brace. Storing must
    // keep exactly this text and not one written anew from the untouched editor.
    ASSERT_EQ(typed, Rtf("memo tre") + " dal campo");
    c.store(*this);
    EXPECT_EQ(Stored(3, "testomemo"), typed);
    // Only testomemo was edited here. The editor, when it is stored, fills both fields, so a
    // change in TestoArti would show that it had been written without need.
    EXPECT_EQ(Stored(3, "TestoArti"), testoArti);
    EXPECT_TRUE(errors.empty());
  }
}

// Editor and memo both edited: the user says which text the field keeps, or steps back.
TEST_F(UnsavedWorkTest, EditorAndMemoBothEditedAskWhichToKeep) {
  const std::string question =
      "Il testo \u00e8 stato modificato sia nell'editor sia nel campo TestoArti: quale conservare?";
  struct Case {
    const char* answer;
    std::function<void(GtkWidget*)> press;
  };
  const Case cases[] = {{"Editor", [](GtkWidget* box) { testing::PressMnemonic(box, GDK_e); }},
                        {"Campo", [](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); }},
                        {"Annulla", [](GtkWidget* box) { testing::PressEscape(box); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    window.reset();
    PattarioF = nullptr;
    Open(ThreeArticles());
    const std::string testoArti = Stored(3, "TestoArti");
    const std::string testomemo = Stored(3, "testomemo");
    // DBMemo1 edits TestoArti, a field the editor also writes when it is stored; this overlap is
    // what calls for the question.
    TypeIntoMemo(window->DBMemo1, " dal campo");
    TypeAtEnd(window->RichMemo1, " dall'editor");
    std::vector<std::string> seen;
    sigc::connection answering = testing::AnswerBoxes(c.press, &seen);
    Press(nbPrior);
    answering.disconnect();
    EXPECT_EQ(seen, std::vector<std::string>{question});
    const std::string answer = c.answer;
    if (answer == "Annulla") {
      // Nothing moved, nothing stored, nothing dropped.
      EXPECT_EQ(window->DBEdit3.get_text(), "3");
      EXPECT_EQ(window->ZTable1.State(), dsEdit);
      EXPECT_EQ(Plain(window->RichMemo1), "memo tre dall'editor");
      EXPECT_EQ(window->DBMemo1.Text(), testoArti + " dal campo");
      EXPECT_EQ(Stored(3, "TestoArti"), testoArti);
      EXPECT_EQ(Stored(3, "testomemo"), testomemo);
      continue;
    }
    EXPECT_EQ(window->DBEdit3.get_text(), "2");
    // The editor's text goes to testomemo whichever of the two is kept, because the choice
    // concerns only TestoArti.
    EXPECT_NE(Stored(3, "testomemo").find("memo tre dall'editor"), std::string::npos);
    if (answer == "Editor") {
      EXPECT_EQ(Stored(3, "TestoArti"), Stored(3, "testomemo"));
    } else {
      EXPECT_EQ(Stored(3, "TestoArti"), testoArti + " dal campo");
    }
  }
  EXPECT_TRUE(errors.empty());
}

// Post and cancel answer for an editor holding changes, as for a record being edited.
TEST_F(UnsavedWorkTest, PostAndCancelAreEnabledWhileTheEditorHoldsChanges) {
  Open(ThreeArticles());
  EXPECT_FALSE(Enabled(nbPost));
  EXPECT_FALSE(Enabled(nbCancel));
  TypeAtEnd(window->RichMemo1, " nuovo");
  EXPECT_TRUE(Enabled(nbPost));
  EXPECT_TRUE(Enabled(nbCancel));
  Press(nbCancel);  // the user drops the typing
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  EXPECT_FALSE(Enabled(nbPost));
  TypeAtEnd(window->RichMemo1, " nuovo");
  Press(nbPost);
  EXPECT_NE(Stored(3, "testomemo").find("memo tre nuovo"), std::string::npos);
  EXPECT_FALSE(Enabled(nbPost));
  EXPECT_FALSE(Enabled(nbCancel));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace pattario
