// The preview window on a real database file: layout, assembly into its editor from the main
// window's table, saving, and the hand-off of the saved file to the real xdg-open, whose
// desktop entry for RTF files is the test's own recorder. LibreOffice reads the saved file.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "platform/rtf/rtf.h"
#include "preview/assembly.h"
#include "platform/gtk/opendocument.h"
#include "platform/gtk/progresswindow.h"
#include "platform/gtk/question.h"
#include "preview/vistastampa.h"
#include "tests/support/boxes.h"
#include "tests/support/bytes.h"
#include "tests/support/exportedtext.h"
#include "tests/support/files.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/progresscancel.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

namespace fs = std::filesystem;
using testing::ArticleRow;
using testing::MainWindowTest;
using testing::ScopedEnvironment;
using testing::RunCommand;
using testing::RunPendingEvents;
using testing::Rtf;
using testing::ThreeArticles;

using pattario::testing::ReadFile;

// The default permissions include the execute bit, which the shell scripts written here need in
// order to be started. Plain data files pass read and write only.
void Write(const fs::path& path, const std::string& bytes, fs::perms perms = fs::perms::owner_all) {
  testing::WriteFile(path, bytes);
  fs::permissions(path, perms);
}

// A desktop whose default application for RTF files is a script that copies the file it is
// given and records its name. xdg-open takes its generic road: no desktop is detected.
class RecordingDesktop {
 public:
  // Builds a small desktop configuration under dir and points the XDG variables at it, so that
  // xdg-open looks up the RTF application there and not in the user's own settings. The object has
  // to stay alive until the hand-off has been seen.
  explicit RecordingDesktop(const fs::path& dir) : m_dir(dir) {
    fs::create_directories(dir / "data" / "applications");
    fs::create_directories(dir / "config");
    // The order of the script matters to WaitForFile: the document is copied first, then the name
    // is written to a side file and renamed to "received". Once that name exists, the copy is
    // finished and the recorded name is complete. The name is printed without a newline, so it
    // compares equal to the path.
    Write(dir / "recorder.sh",
          "#!/bin/sh\n"
          "cp \"$1\" '" + (dir / "copy").string() + "'\n"
          "printf '%s' \"$1\" > '" + (dir / "received.part").string() + "'\n"
          "mv '" + (dir / "received.part").string() + "' '" + Received().string() + "'\n");
    // %f hands the script one file name as one argument. Both MIME names for RTF are listed, here
    // and in mimeapps.list, so the lookup works whichever of them the type detection reports.
    Write(dir / "data" / "applications" / "pattario-recorder.desktop",
          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + (dir / "recorder.sh").string() +
              " %f\nMimeType=application/rtf;text/rtf;\nNoDisplay=true\n",
          fs::perms::owner_read | fs::perms::owner_write);
    Write(dir / "config" / "mimeapps.list",
          "[Default Applications]\napplication/rtf=pattario-recorder.desktop\n"
          "text/rtf=pattario-recorder.desktop\n",
          fs::perms::owner_read | fs::perms::owner_write);
    m_env.Set("XDG_DATA_HOME", (dir / "data").string());
    m_env.Set("XDG_CONFIG_HOME", (dir / "config").string());
    // An inherited value of one of these could send xdg-open to a particular desktop's opener, or
    // to a browser, and the recorder would never run.
    for (const char* name : {"DE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"})
      m_env.Set(name, std::nullopt);
  }

  fs::path Received() const { return m_dir / "received"; }
  fs::path Copy() const { return m_dir / "copy"; }

  // The name the recorder was given, once it has run; nothing after the wait.
  std::optional<std::string> WaitForFile(std::chrono::seconds wait = std::chrono::seconds(20)) {
    // Waits through RunUntil because the opener is another process that finishes after the click
    // has returned. Tests that expect no hand-off pass a short wait, since they always sit through
    // all of it.
    if (!testing::RunUntil([&] { return fs::exists(Received()); }, wait)) return std::nullopt;
    return ReadFile(Received());
  }

 private:
  fs::path m_dir;
  ScopedEnvironment m_env;
};

// Fixture for the preview beside a real main window. OpenPreview builds both and replaces the save
// dialog and the message box with recorders, ShowPreview triggers the assembly, and the tests then
// read the editor, the table and the file. Question boxes are not replaced here: a test that
// expects one sets dialogs.question or answers the real box. CloseCase lets a single test go
// through several databases.
class PreviewTest : public MainWindowTest {
 public:
  void OpenPreview(const std::vector<ArticleRow>& rows) {
    Open(rows);
    // The main window must be open before this, as the preview is built on its data source and
    // article walker. It therefore follows the same current record as the main window.
    preview = std::make_unique<Tstampa>(window->Datasource1, window->ArticleWalker());
    stampa = preview.get();
    // The dialog gives back whatever chosen holds when it is called, so a test sets the name just
    // before the click. No value stands for a cancelled dialog.
    dialogs.plainSave = [this](const std::string&) {
      ++dialogRuns;
      return chosen;
    };
    // Information goes to messages and every other kind of box to errors, which lets a test demand
    // one and exclude the other.
    dialogs.box = [this](BoxKind kind, const std::string& text) {
      (kind == BoxKind::Info ? messages : errors).push_back(text);
      return ErrorAnswer::Ok;
    };
  }
  void TearDown() override {
    // Order matters: the shared pointer is cleared before the window it points to is destroyed,
    // and the preview goes before the main window whose data source it uses. The events still
    // queued run in between.
    stampa = nullptr;
    preview.reset();
    RunPendingEvents();
    MainWindowTest::TearDown();
  }
  // Ends one case of a table, so that the next opens afresh.
  void CloseCase() {
    // Clears what the recorders collected as well, otherwise the error or file name of one case
    // would count in the next. googletest calls TearDown again after the last case, when the
    // preview is already gone; resetting an empty pointer does nothing.
    TearDown();
    errors.clear();
    messages.clear();
    chosen.reset();
    dialogRuns = 0;
  }
  // Shown, and activated by the window manager: its first activation has assembled the document.
  void ShowPreview() {
    // Without a window manager no activation can be waited for, so the wait is skipped. Its result
    // is not checked here: tests that depend on the window being active assert it themselves.
    Click(window->Button6);
    if (testing::WindowManagerRuns()) testing::RunUntil([&] { return preview->property_is_active().get_value(); });
    RunPendingEvents();
  }
  // A click on the tool item's own button, as the pointer gives it.
  void ClickTool(Gtk::ToolButton& button) {
    // A GtkToolButton is a container around an ordinary button. Clicking that inner button runs
    // the same chain of signals as the pointer does.
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(button.gobj()))));
    RunPendingEvents();
  }
  std::string Text() { return preview->RichMemo1.Text(); }
  fs::path Dir() { return db->Dir(); }

  std::unique_ptr<Tstampa> preview;
  std::optional<std::string> chosen;
  int dialogRuns = 0;
  std::vector<std::string> messages;
};

// Leaves TestoArti empty and fixes the chapter, so a case states only what the heading and the
// body are made of. No value for numArti stores a missing number.
ArticleRow Row(std::optional<int> numArti, const std::string& desArti, const std::string& testomemo) {
  return {numArti, desArti, "", testomemo, 1, "Capitolo"};
}

// The assembled form: "Art.", the number, three blanks and the title on one line, then the
// article's text. Every paragraph ends in a newline, the last one too.
const char* const kThreeArticlesText =
    "Art. 1   Definizioni\nmemo uno\n"
    "Art. 2   Oggetto dell'appalto\nmemo due\n"
    "Art. 3   Ammontare\nmemo tre\n";

// ---- Layout --------------------------------------------------------------------------------

TEST_F(PreviewTest, LayoutAsDesigned) {
  OpenPreview(ThreeArticles());
  Tstampa& w = *preview;
  EXPECT_FALSE(w.get_visible());  // created hidden
  EXPECT_EQ(w.get_title(), "Anteprima Pattario");
  EXPECT_EQ(w.RichMemo1.Text(), "");  // one empty line
  EXPECT_EQ(w.RichMemo1.Buffer()->get_line_count(), 1);
  ShowPreview();
  int width = 0, height = 0;
  w.get_size(width, height);
  EXPECT_EQ(width, 728);
  EXPECT_EQ(height, 771);

  struct Expected {
    const char* name;
    Gtk::Widget& widget;
    int left, top, width, height;  // -1: not fixed
  };
  // The designed geometry in window coordinates. Panel1 takes the top 72 pixels and the editor
  // starts right under it, ending at 72 + 408 = 480. The bound memo is placed from the bottom
  // edge, at 771 - 282 = 489, which leaves a gap of 9 pixels between the two.
  for (const Expected& e : {Expected{"Panel1", w.Panel1, 0, 0, 728, 72},
                            Expected{"ToolBar1", w.ToolBar1, 0, 0, 728, 29},
                            Expected{"Button1", w.Button1, 1, 32, 183, 32},
                            Expected{"Button2", w.Button2, 184, 31, 256, 33},
                            Expected{"SpeedButton2", w.SpeedButton2, 680, 32, 28, 25},
                            Expected{"RichMemo1", w.RichMemo1, 0, 72, 728, 408},
                            Expected{"DBMemo1", w.DBMemo1, 0, 771 - 282, 728, 282}}) {
    SCOPED_TRACE(e.name);
    int x = -1, y = -1;
    // Gives the widget's corner relative to the window, whatever containers lie between. It fails
    // for widgets that are not realized, which is why the window is shown first.
    ASSERT_TRUE(e.widget.translate_coordinates(w, 0, 0, x, y));
    EXPECT_EQ(x, e.left);
    EXPECT_EQ(y, e.top);
    EXPECT_EQ(e.widget.get_allocation().get_width(), e.width);
    EXPECT_EQ(e.widget.get_allocation().get_height(), e.height);
  }
  EXPECT_EQ(w.Button1.get_label(), "Salva su File e Stampa");
  EXPECT_EQ(w.Button2.get_label(), "Recupera testo da archivio");
  EXPECT_EQ(w.SpeedButton2.get_tooltip_text(), "Fine Lavoro");
  EXPECT_TRUE(w.Button4.is_ancestor(w.ToolBar1));
  EXPECT_EQ(w.Button4.get_label(), "Seleziona Tutto");
  EXPECT_EQ(w.Button4.get_allocation().get_width(), 168);
  EXPECT_EQ(w.ToolBar1.CBSize.get_model()->children().size(), 16u);  // filled on show
}

TEST_F(PreviewTest, ToolbarWorksOnThePreviewEditorOnly) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  const std::string mainRtf = window->RichMemo1.Rtf();
  const std::string before = preview->RichMemo1.Rtf();
  ClickTool(preview->ToolBar1.ToolButton11);  // no action in this window
  EXPECT_EQ(preview->RichMemo1.Rtf(), before);
  Click(preview->Button4);
  EXPECT_EQ(preview->RichMemo1.SelStart(), 0);
  EXPECT_EQ(preview->RichMemo1.SelLength(), preview->RichMemo1.CharCount());
  // The assembly centres the headings, so finding paragraph 0 justified afterwards proves that the
  // button acted on the selection in this editor.
  ClickTool(preview->ToolBar1.ToolButton29);
  EXPECT_EQ(preview->RichMemo1.GetParaAlignment(0), paJustify);
  EXPECT_EQ(window->RichMemo1.Rtf(), mainRtf);
}

// ---- Assembly ------------------------------------------------------------------------------

TEST_F(PreviewTest, ShowingAssemblesEveryArticleAndLeavesTheTableOnTheLast) {
  OpenPreview(ThreeArticles());
  // Moves away from the last article first. Otherwise the table could stand on number 3 at the end
  // without the assembly having walked it.
  Press(nbFirst);
  ShowPreview();
  EXPECT_TRUE(preview->get_visible());
  EXPECT_EQ(Text(), kThreeArticlesText);
  TFontParams heading;
  preview->RichMemo1.GetTextAttributes(0, heading);
  EXPECT_EQ(heading.Size, 11);
  EXPECT_EQ(preview->RichMemo1.GetParaAlignment(0), paCenter);
  // The main window and both bound memos show the last article.
  EXPECT_EQ(window->ZTable1.FieldByName("NumArti").AsInteger(), 3);
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
  // The bound memo shows the stored column as it is, RTF codes included, while the editor above
  // shows the formatted text.
  EXPECT_EQ(preview->DBMemo1.Text(), Rtf("memo tre"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PreviewTest, Button2RebuildsFromTheTableDroppingEditsInThePreview) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  // SetRtf replaces the content from the program and does not count as the user's touch-up, so
  // Button2 rebuilds without asking. Text entered with TypeAtEnd does count, as the touch-up tests
  // further on show.
  preview->RichMemo1.SetRtf(Rtf("ritoccato"));
  Press(nbFirst);
  Press(nbEdit);
  window->ZTable1.FieldByName("DesArti").SetAsString("Definizioni nuove");
  Press(nbPost);
  Click(preview->Button2);
  EXPECT_EQ(Text(),
            "Art. 1   Definizioni nuove\nmemo uno\n"
            "Art. 2   Oggetto dell'appalto\nmemo due\n"
            "Art. 3   Ammontare\nmemo tre\n");
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
}

TEST_F(PreviewTest, HiddenAndShownAgainItRebuilds) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  Click(preview->SpeedButton2);
  EXPECT_FALSE(preview->get_visible());
  // No record changes in this test, yet the next showing rebuilds, because the editor no longer
  // holds the document assembled from the records.
  preview->RichMemo1.SetRtf(Rtf("ritoccato"));
  Press(nbFirst);
  ShowPreview();
  EXPECT_TRUE(preview->get_visible());
  EXPECT_EQ(Text(), kThreeArticlesText);
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
}

TEST_F(PreviewTest, ComingBackFromTheMainWindowRebuilds) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  preview->RichMemo1.SetRtf(Rtf("ritoccato"));
  window->present();
  // The result is left unchecked so that the test also runs without a window manager; with one,
  // the main window must really become active, or raising the preview later would be no new
  // activation.
  testing::RunUntil([&] { return window->property_is_active().get_value(); });
  RunPendingEvents();
  Press(nbFirst);
  ShowPreview();  // raises it: the activation rebuilds
  EXPECT_TRUE(testing::RunUntil([&] { return preview->property_is_active().get_value(); }));
  RunPendingEvents();
  EXPECT_EQ(Text(), kThreeArticlesText);
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
}

// Coming back to the preview when nothing in the records changed keeps the document built
// from them (the table still ends on its last record); a change by this program or by another
// one on the same file rebuilds it.
TEST_F(PreviewTest, ComingBackRebuildsOnlyWhenTheRecordsChanged) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  OpenPreview(ThreeArticles());
  ShowPreview();
  ASSERT_TRUE(testing::RunUntil([&] { return preview->property_is_active().get_value(); }));
  ASSERT_EQ(Text(), kThreeArticlesText);
  // Connected after the first assembly, so the counter starts from a finished document. A rebuild
  // raises the change signal exactly once, and the count adds up over the three returns: 0, then
  // 1, then 2.
  int loads = 0;
  preview->RichMemo1.SignalChanged().connect([&] { ++loads; });
  const auto comeBack = [&] {
    window->present();
    EXPECT_TRUE(testing::RunUntil([&] { return window->property_is_active().get_value(); }));
    // Puts the table on article 1 at every round, so that a 3 in DBEdit3 afterwards can only come
    // from the return to the preview.
    Press(nbFirst);
    preview->present();
    EXPECT_TRUE(testing::RunUntil([&] { return preview->property_is_active().get_value(); }));
    // The first time back nothing may be rebuilt: no rebuild is nothing to wait for, so give
    // a late one the time to show.
    RunPendingEvents(std::chrono::milliseconds(100));
  };

  comeBack();
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(Text(), kThreeArticlesText);
  EXPECT_EQ(window->DBEdit3.get_text(), "3");

  // Writes to the database file directly, past the main window's table, as another program would.
  // The preview has to notice it by itself at the next activation.
  db->Exec("UPDATE pattcga SET testomemo = '" + Rtf("memo nuovo") + "' WHERE NumArti = 2");
  comeBack();
  EXPECT_EQ(loads, 1);
  EXPECT_NE(Text().find("memo nuovo"), std::string::npos) << Text();

  // The last return left the table on article 3, so this edit goes to that article's title.
  Press(nbEdit);
  window->ZTable1.FieldByName("DesArti").SetAsString("Definizioni nuove");
  Press(nbPost);
  comeBack();
  EXPECT_EQ(loads, 2);
  EXPECT_NE(Text().find("Definizioni nuove"), std::string::npos) << Text();
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
  EXPECT_TRUE(errors.empty());
}

// A long table: the assembly shows a progress window, whose cancel keeps the document as it was.
TEST_F(PreviewTest, ALongAssemblyShowsItsProgressAndCancelKeepsTheDocument) {
  // Enough articles for the progress window to come up and be cancelled while the walk is still
  // under way.
  std::vector<ArticleRow> rows;
  for (int i = 1; i <= 3000; ++i)
    rows.push_back({i, "Articolo " + std::to_string(i), Rtf("testo"), Rtf("memo " + std::to_string(i)), 1, "Capo"});
  OpenPreview(rows);
  preview->SetProgressDelay(std::chrono::milliseconds(0));  // "long" is any length here
  ShowPreview();
  const std::string before = Text();
  ASSERT_NE(before.find("Art. 3000   Articolo 3000\nmemo 3000"), std::string::npos);
  // Starting from the first article makes the RecNo check at the end meaningful: a walk cut short
  // would have left the table further on.
  Press(nbFirst);

  // The watcher must exist before the click, since the click returns only when the rebuild is
  // over. It is held in an optional so that it can be ended right after its answer has been read,
  // before the other checks.
  std::optional<testing::CancelWhenProgressShows> cancel(std::in_place);
  Click(preview->Button2);
  const bool progressShown = cancel->Shown();
  cancel.reset();
  EXPECT_TRUE(progressShown);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 3000 articles each.
  EXPECT_TRUE(Text() == before);
  EXPECT_EQ(ProgressWindow::Current(), nullptr);
  EXPECT_TRUE(errors.empty());
  // Back on the article the user was on, not where the walk stopped.
  EXPECT_EQ(window->ZTable1.RecNo(), 1);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
}

// Touch-ups made in the preview are the user's work: coming back to the window and showing it
// again keep them; only "Recupera testo da archivio" rebuilds, after asking.
TEST_F(PreviewTest, TouchUpsSurviveComingBackAndARebuildAsksFirst) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  OpenPreview(ThreeArticles());
  ShowPreview();
  ASSERT_TRUE(testing::RunUntil([&] { return preview->property_is_active().get_value(); }));
  // Typed text marks the document as touched up, and from here on neither activation nor a new
  // showing may replace it.
  testing::TypeAtEnd(preview->RichMemo1, " ritocco");
  const std::string touched = Text();
  window->present();
  ASSERT_TRUE(testing::RunUntil([&] { return window->property_is_active().get_value(); }));
  Press(nbFirst);
  ShowPreview();
  ASSERT_TRUE(testing::RunUntil([&] { return preview->property_is_active().get_value(); }));
  RunPendingEvents();
  EXPECT_EQ(Text(), touched);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");  // no assembly walked the table
  Click(preview->SpeedButton2);
  ShowPreview();
  // Nothing may be rebuilt: give a late rebuild the time to show.
  RunPendingEvents(std::chrono::milliseconds(100));
  EXPECT_EQ(Text(), touched);

  std::vector<std::string> questions;
  Answer answer = Answer::No;
  // The handler reads answer by reference, so changing the variable between clicks changes the
  // next reply. It is taken out again before the locals it refers to go out of scope.
  dialogs.question = [&](const std::string& text) {
    questions.push_back(text);
    return answer;
  };
  Click(preview->Button2);
  EXPECT_EQ(Text(), touched);
  answer = Answer::Yes;
  Click(preview->Button2);
  EXPECT_EQ(Text(), kThreeArticlesText);
  Click(preview->Button2);  // nothing to lose: no question
  dialogs.question = nullptr;
  // Three clicks but two questions: the first was refused, the second accepted, and after that
  // rebuild there was nothing left to lose.
  EXPECT_EQ(questions, std::vector<std::string>(
                           2, "Ricostruire il documento? Le modifiche fatte qui andranno perse."));
}

// Closing the program with touch-ups not saved asks after the article's question: "Salva…"
// saves through the preview's dialog and closes, "Non salvare" closes, "Annulla" stays. The real
// box, answered by keys.
TEST_F(PreviewTest, ClosingWithUnsavedTouchUpsAsksToSaveThem) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  struct Case {
    const char* answer;
    std::function<void(GtkWidget*)> press;
    bool closes;
    bool saved;
  };
  // Between them the cases cover the three ways out of the box by keyboard: Enter takes its
  // default, saving, N its mnemonic and Escape the cancel.
  const Case cases[] = {
      {"Salva\u2026", [](GtkWidget* box) { testing::PressEnter(box); }, true, true},
      {"Non salvare", [](GtkWidget* box) { testing::PressMnemonic(box, GDK_n); }, true, false},
      {"Annulla", [](GtkWidget* box) { testing::PressEscape(box); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    OpenPreview(ThreeArticles());
    ShowPreview();
    testing::TypeAtEnd(preview->RichMemo1, " ritocco");
    window->present();
    ASSERT_TRUE(testing::RunUntil([&] { return window->property_is_active().get_value(); }));
    testing::TypeAtEnd(window->RichMemo1, " articolo");  // the article's question comes first
    // Set in every case, not only in the saving one. If the other answers opened the dialog by
    // mistake, a file would appear and the check on its existence would fail.
    chosen = (Dir() / "composto.rtf").string();
    std::vector<std::string> seen;
    // "Sì" for the article, the case's answer for the document, and "Sì" again when saving
    // asks about the article just stored, which the touched-up document misses.
    sigc::connection answering = testing::AnswerBoxes(
        [&](GtkWidget* box, std::size_t index) {
          if (index == 1)
            c.press(box);
          else
            testing::PressMnemonic(box, GDK_s);
        },
        &seen);
    // The boxes open while this call is running, so the answers had to be connected beforehand.
    // Box 0 is the article's question, box 1 the document's, and box 2, seen only when saving, the
    // warning about article 3.
    const bool closes = window->ConfirmClose();
    answering.disconnect();
    std::vector<std::string> asked{"Salvare le modifiche all'articolo 3?", "Salvare il documento composto?"};
    if (c.saved) asked.push_back("Il documento non comprende le modifiche successive agli articoli: 3. Salvarlo comunque?");
    EXPECT_EQ(seen, asked);
    EXPECT_EQ(closes, c.closes);
    EXPECT_EQ(fs::exists(*chosen), c.saved);
    if (c.saved) {
      EXPECT_NE(ReadFile(*chosen).find(" ritocco"), std::string::npos);
    }
    // Holds for all three answers, "Annulla" included: the article's question came first and was
    // answered yes, so the record is stored before the document is asked about.
    EXPECT_NE(db->Column(3, "testomemo")->find("memo tre articolo"), std::string::npos);
    EXPECT_NE(Text().find(" ritocco"), std::string::npos);  // the touch-ups stay on screen
    if (c.saved) {
      // Saved and not touched since: closing asks nothing more.
      seen.clear();
      // Any box that opened now would be dismissed and its text recorded, so an empty list shows
      // that none came and the test cannot hang on one.
      answering = testing::AnswerBoxes([](GtkWidget* box) { testing::PressEscape(box); }, &seen);
      EXPECT_TRUE(window->ConfirmClose());
      answering.disconnect();
      EXPECT_TRUE(seen.empty());
    }
    EXPECT_TRUE(errors.empty());
    CloseCase();
  }
}

// A touched-up document that later changes of the articles missed says so, names them, and
// asks before it is saved; "Ricomponi" rebuilds after the usual question.
TEST_F(PreviewTest, AStaleTouchedUpDocumentSaysWhichArticlesItMisses) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  OpenPreview(ThreeArticles());
  ShowPreview();
  EXPECT_FALSE(preview->StaleBar.get_visible());
  testing::TypeAtEnd(preview->RichMemo1, " ritocco");

  // Changed in the main window and stored there.
  window->present();
  ASSERT_TRUE(testing::RunUntil([&] { return window->property_is_active().get_value(); }));
  // Showing the preview left the table on article 3; moving to the first makes article 1 the one
  // that is changed.
  Press(nbFirst);
  testing::TypeAtEnd(window->RichMemo1, " nuovo");
  Press(nbPost);
  ShowPreview();
  // The bar appears as a result of the activation, so it is waited for and not just read.
  ASSERT_TRUE(testing::RunUntil([&] { return preview->StaleBar.get_visible(); }));
  EXPECT_EQ(preview->StaleLabel.get_text(),
            "Il documento non comprende le modifiche successive agli articoli: 1");
  EXPECT_NE(Text().find(" ritocco"), std::string::npos);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");  // the look left the user on the article
  EXPECT_EQ(testing::Plain(window->RichMemo1), "memo uno nuovo");

  // Changed by another program: named too.
  window->present();
  ASSERT_TRUE(testing::RunUntil([&] { return window->property_is_active().get_value(); }));
  // Goes straight to the file while article 1 is already listed. The warning must add 3 to the
  // list and keep 1.
  db->Exec("UPDATE pattcga SET DesArti = 'Ammontare rivisto' WHERE NumArti = 3");
  ShowPreview();
  ASSERT_TRUE(testing::RunUntil([&] { return preview->StaleLabel.get_text().find("1, 3") != std::string::npos; }));

  // Saving asks first; "No" saves nothing.
  chosen = (Dir() / "vecchio.rtf").string();
  std::vector<std::string> questions;
  Answer answer = Answer::No;
  dialogs.question = [&](const std::string& text) {
    questions.push_back(text);
    return answer;
  };
  Click(preview->Button1);
  EXPECT_EQ(questions, std::vector<std::string>{
                           "Il documento non comprende le modifiche successive agli articoli: 1, 3. "
                           "Salvarlo comunque?"});
  EXPECT_EQ(dialogRuns, 0);
  EXPECT_FALSE(fs::exists(*chosen));

  // "Ricomponi": asked as "Recupera testo da archivio" asks, then the document is whole again.
  questions.clear();
  answer = Answer::Yes;
  // The rebuild picks up both changes, the one posted in the main window and the one made in the
  // file, and hides the bar because no article is missed any more.
  Click(preview->StaleRebuild);
  dialogs.question = nullptr;
  EXPECT_EQ(questions,
            std::vector<std::string>{"Ricostruire il documento? Le modifiche fatte qui andranno perse."});
  EXPECT_FALSE(preview->StaleBar.get_visible());
  EXPECT_EQ(Text().find(" ritocco"), std::string::npos);
  EXPECT_NE(Text().find("memo uno nuovo"), std::string::npos);
  EXPECT_NE(Text().find("Art. 3   Ammontare rivisto"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

TEST_F(PreviewTest, PendingRecordIsResolvedBeforeTheAssembly) {
  struct Case {
    const char* name;
    // A value is written to the field before the preview opens. Without one the record is merely
    // in edit state, and the assembly has to leave that state without storing anything.
    std::optional<std::string> typedTitle;  // nothing: edit state without a change
    std::string storedTitle;
  };
  for (const Case& c : {Case{"changed record is posted", "Definizioni riviste", "Definizioni riviste"},
                        Case{"unchanged record is dropped", std::nullopt, "Definizioni"}}) {
    SCOPED_TRACE(c.name);
    OpenPreview(ThreeArticles());
    Press(nbFirst);
    Press(nbEdit);
    if (c.typedTitle) window->ZTable1.FieldByName("DesArti").SetAsString(*c.typedTitle);
    ShowPreview();
    EXPECT_EQ(window->ZTable1.State(), dsBrowse);
    EXPECT_EQ(db->Column(1, "DesArti"), c.storedTitle);
    // Takes the first line only, the heading of article 1, which shows that the record was settled
    // before the text was read from the table.
    EXPECT_EQ(Text().substr(0, Text().find('\n')), "Art. 1   " + c.storedTitle);
    EXPECT_TRUE(errors.empty());
    CloseCase();
  }
}

TEST_F(PreviewTest, TypingIntoTheBoundMemoIsPostedByTheNextAssembly) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  // Works on the text view's own buffer, the same way typing does, so the change reaches the table
  // and puts it into edit state. The assembly has left the table on article 3, which is the record
  // that receives the text.
  auto buffer = preview->DBMemo1.View().get_buffer();
  buffer->set_text("");  // the user selects all and types over it
  buffer->insert_at_cursor(Rtf("memo tre corretto"));
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  Click(preview->Button2);
  EXPECT_EQ(db->Column(3, "testomemo"), Rtf("memo tre corretto"));
  EXPECT_NE(Text().find("\nmemo tre corretto\n"), std::string::npos);
}

TEST_F(PreviewTest, TextTypedIntoTheBoundMemoIsAskedAboutWhenTheMainWindowCloses) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  preview->DBMemo1.View().get_buffer()->insert_at_cursor("x");
  std::vector<std::string> questions;
  dialogs.question = [&](const std::string& text) {
    questions.push_back(text);
    return Answer::Yes;
  };
  Click(window->SpeedButton2);
  dialogs.question = nullptr;
  EXPECT_EQ(questions, std::vector<std::string>{"Salvare le modifiche all'articolo 3?"});
  // The "x" ends up after the closing brace of the RTF, because the cursor stands at the end of
  // the loaded text. The memo stores it as typed and does not treat it as RTF.
  EXPECT_EQ(db->Column(3, "testomemo"), Rtf("memo tre") + "x");
}

TEST_F(PreviewTest, EmptyTableLeavesTheEditorEmpty) {
  OpenPreview({});
  // Left-over content that has to disappear even though there is no article to assemble.
  preview->RichMemo1.SetRtf(Rtf("resto"));
  ShowPreview();
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(preview->RichMemo1.CharCount(), 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(PreviewTest, HeadingsShowNumberAndTitleAsTyped) {
  struct Case {
    const char* name;
    ArticleRow row;
    std::string text;
  };
  // A title is plain text, so braces, backslashes and even a literal \par must come out as typed
  // and not act as RTF. A missing number reads as 0, and an empty text still gives a paragraph of
  // its own: "Art. 12   Oneri" is followed by an empty line.
  const std::vector<Case> cases = {
      {"empty text", Row(12, "Oneri", ""), "Art. 12   Oneri\n\n"},
      {"empty number", Row(std::nullopt, "Senza numero", Rtf("x")), "Art. 0   Senza numero\nx\n"},
      {"braces", Row(4, "Simboli {graffe}", Rtf("a")), "Art. 4   Simboli {graffe}\na\n"},
      {"backslashes", Row(5, "C:\\Lavori\\par \\b", Rtf("b")), "Art. 5   C:\\Lavori\\par \\b\nb\n"},
      {"unbalanced brace", Row(6, "chiusa } qui", Rtf("c")), "Art. 6   chiusa } qui\nc\n"},
      {"accents and euro",
       Row(7, "Citt\xC3\xA0 \xE2\x82\xAC \xE2\x80\x9Cvirgolette\xE2\x80\x9D", Rtf("d")),
       "Art. 7   Citt\xC3\xA0 \xE2\x82\xAC \xE2\x80\x9Cvirgolette\xE2\x80\x9D\nd\n"},
      {"escape with the blank of the print preparation", Row(8, "Prezzi", Rtf("citt\\u224   e")),
       "Art. 8   Prezzi\ncitt\xC3\xA0  e\n"},
  };
  // Headings of an empty text or a missing number are printed after the check before output.
  const testing::ScopedConnection carryOn{
      testing::AnswerBoxes([](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); })};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPreview({c.row});
    ShowPreview();
    EXPECT_EQ(Text(), c.text);
    EXPECT_TRUE(errors.empty());
    CloseCase();
  }
}

TEST_F(PreviewTest, EditorHoldsWhatTheToolkitFreeAssemblyBuilds) {
  OpenPreview(ThreeArticles());
  ShowPreview();
  testing::TempArticleDb copy(ThreeArticles());
  ArticleStore store(copy.Path());
  RichText document;
  // The same rows from a second database, assembled without a window. The editor's default
  // attributes are passed in because the headings take their font from them; with other defaults
  // the RTF would differ.
  AssembleDocument(store.ZTable1, document, preview->RichMemo1.DefaultAttributes());
  EXPECT_EQ(preview->RichMemo1.Rtf(), WriteRtf(document));
}

// The articles of the batch tool's sample tender document, read from a database it creates.
std::vector<ArticleRow> SampleRows() {
  const testing::TempDir dir("sample");
  const fs::path path = dir.Path() / "esempio.sdb";
  std::vector<ArticleRow> rows;
  auto init = RunCommand(std::string(PATTARIO_CLI) + " init '" + path.string() + "' --sample");
  // The ASSERT macros return without a value and cannot be used in a function that returns one.
  // The caller checks that rows came back.
  EXPECT_EQ(init.status, 0) << init.output;
  {
    SQLite::Database sample(path.string(), SQLite::OPEN_READONLY);
    // The columns are selected in the order of the fields of ArticleRow, as the row is filled by
    // position.
    SQLite::Statement query(
        sample, "SELECT NumArti, DesArti, TestoArti, testomemo, NumCap, DesCap FROM pattcga");
    while (query.executeStep())
      rows.push_back({query.getColumn(0).getInt(), query.getColumn(1).getString(),
                      query.getColumn(2).getString(), query.getColumn(3).getString(),
                      query.getColumn(4).getInt(), query.getColumn(5).getString()});
  }
  return rows;
}

// "Salva su File e Stampa" after the window's assembly and `pattario-cli assemble` write the
// same bytes for the same database: headings in the editor's own font, whatever the theme.
TEST_F(PreviewTest, BatchToolWritesWhatTheWindowSaves) {
  struct Case {
    const char* name;
    std::vector<ArticleRow> rows;
  };
  const std::vector<Case> cases = {
      {"three articles", ThreeArticles()},
      {"headings without text",
       {Row(12, "Oneri", ""), Row(std::nullopt, "Citt\xC3\xA0 {graffe} C:\\par", "")}},
      {"sample document", SampleRows()},
  };
  // Headings without text are assembled after the check before output.
  const testing::ScopedConnection carryOn{
      testing::AnswerBoxes([](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); })};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.rows.empty());
    OpenPreview(c.rows);
    RecordingDesktop desktop(Dir() / "desktop");
    ShowPreview();
    chosen = (Dir() / "finestra.rtf").string();
    Click(preview->Button1);
    EXPECT_TRUE(errors.empty());
    // The opener runs on after the click. Waiting for it here keeps the folder and the environment
    // in place until the recorder is done.
    ASSERT_TRUE(desktop.WaitForFile());

    const fs::path batch = Dir() / "batch.rtf";
    // The tool reads the very file the window has open, so both sides assemble the same records.
    auto result = RunCommand(std::string(PATTARIO_CLI) + " --db '" + db->Path() + "' assemble '" +
                             batch.string() + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string saved = ReadFile(*chosen);
    const std::string tool = ReadFile(batch);
    // Two empty or nearly empty files would also be equal; this excludes that.
    EXPECT_GT(saved.size(), 100u);
    EXPECT_TRUE(testing::SameBytes(saved, tool));
    CloseCase();
  }
}

// ---- Saving and the hand-off ---------------------------------------------------------------

TEST_F(PreviewTest, SavedFileIsTheEditorsRtfAndXdgOpenGetsIt) {
  OpenPreview(ThreeArticles());
  RecordingDesktop desktop(Dir() / "desktop");
  ShowPreview();
  // A touch-up after the assembly is saved too.
  preview->RichMemo1.SetSelStart(0);
  // Selects the first five characters of the first heading, which ToolButton1 then makes bold. The
  // check for the bold code makes sure that the text compared below really differs from a plain
  // assembly.
  preview->RichMemo1.SetSelLength(5);
  ClickTool(preview->ToolBar1.ToolButton1);
  const std::string rtf = preview->RichMemo1.Rtf();
  ASSERT_NE(rtf.find("\\b "), std::string::npos);

  chosen = (Dir() / "documento finale.rtf").string();
  Click(preview->Button1);
  EXPECT_EQ(ReadFile(*chosen), rtf);
  std::optional<std::string> received = desktop.WaitForFile();
  ASSERT_TRUE(received) << "xdg-open did not start the desktop's application";
  // The name contains a blank, so equality also shows that it arrived whole, as one argument.
  EXPECT_EQ(*received, *chosen);
  EXPECT_EQ(ReadFile(desktop.Copy()), rtf);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(preview->RichMemo1.Rtf(), rtf);  // saving changes nothing
}

TEST_F(PreviewTest, NameIsUsedAsChosenAndAnOldFileReplaced) {
  struct Case {
    const char* name;
    std::string fileName;
    std::optional<std::string> oldContent;
  };
  // The odd name begins with a dash and contains blanks, quotes, a dollar sign and a semicolon: an
  // opener could take it for an option, and a shell would split or expand it.
  for (const Case& c : {Case{"new file, no extension added", "capitolato", std::nullopt},
                        Case{"existing file replaced", "vecchio.rtf", "contenuto precedente"},
                        Case{"odd name", "-a 'b' $c;d.rtf", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    OpenPreview(ThreeArticles());
    RecordingDesktop desktop(Dir() / "desktop");
    const fs::path path = Dir() / c.fileName;
    if (c.oldContent) Write(path, *c.oldContent, fs::perms::owner_read | fs::perms::owner_write);
    ShowPreview();
    chosen = path.string();
    Click(preview->Button1);
    EXPECT_EQ(ReadFile(path), preview->RichMemo1.Rtf());
    EXPECT_FALSE(fs::exists(path.string() + ".rtf"));
    EXPECT_EQ(desktop.WaitForFile(), path.string());
    // Nothing else is left in the folder: the temporary file was renamed into place.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir())) names.push_back(entry.path().filename());
    // The whole expected folder: the fixture's database, the recorder's directory and the saved
    // file. Both lists are sorted because a directory is read in no fixed order.
    std::vector<std::string> expected = {"datigenerali.sdb", "desktop", c.fileName};
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(messages.empty());
    CloseCase();
  }
}

TEST_F(PreviewTest, CancellingTheDialogSaysTheEmptyNameDoesNotExist) {
  OpenPreview(ThreeArticles());
  RecordingDesktop desktop(Dir() / "desktop");
  ShowPreview();
  chosen = std::nullopt;
  Click(preview->Button1);
  EXPECT_EQ(dialogRuns, 1);
  // The two blanks in a row are the empty name between the words of the message. It arrives as
  // information, not as an error.
  EXPECT_EQ(messages, std::vector<std::string>{"Il file:  non esiste!"});
  EXPECT_FALSE(desktop.WaitForFile(std::chrono::seconds(1)));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PreviewTest, FailedSaveNamesFileAndCauseAndHandsNothingOn) {
  struct Case {
    const char* name;
    std::string relative;  // under the test's folder
    const char* cause;
  };
  // The last two cases rely on what the set-up leaves in the folder: datigenerali.sdb is a file,
  // so nothing can lie beneath it, and "desktop" is the directory RecordingDesktop has just
  // created.
  for (const Case& c :
       {Case{"folder does not exist", "manca/documento.rtf", "la cartella non esiste"},
        Case{"path through a file", "datigenerali.sdb/documento.rtf",
             "una parte del percorso non \u00e8 una cartella"},
        Case{"name of a folder", "desktop", "\u00e8 una cartella"}}) {
    SCOPED_TRACE(c.name);
    OpenPreview(ThreeArticles());
    RecordingDesktop desktop(Dir() / "desktop");
    ShowPreview();
    chosen = (Dir() / c.relative).string();
    Click(preview->Button1);
    // Stops the test if there is no error, since the next line reads the first entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Il file \u00ab" + *chosen + "\u00bb non pu\u00f2 essere scritto: " +
                             c.cause + ".");
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(desktop.WaitForFile(std::chrono::seconds(1)));
    CloseCase();
  }
}

TEST_F(PreviewTest, ApriFileOnAMissingFileNamesIt) {
  OpenPreview(ThreeArticles());
  preview->ApriFile("/path/doc.rtf");
  EXPECT_EQ(messages, std::vector<std::string>{"Il file: /path/doc.rtf non esiste!"});
}

// The openers are tried in order, each found on PATH, with an argument vector: a name with
// blanks and quotes reaches the program as one argument.
TEST_F(PreviewTest, FirstOpenerFoundOnThePathGetsTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    std::string expectedCall;  // empty: nothing started
  };
  const std::string file = "/tmp/un file 'strano' $HOME.rtf";
  const std::vector<Case> cases = {
      {"xdg-open first", {"xdg-open", "kfmclient", "gnome-open"}, "xdg-open|" + file},
      {"else kfmclient", {"kfmclient", "gnome-open"}, "kfmclient|exec|" + file},
      {"else gnome-open", {"gnome-open"}, "gnome-open|" + file},
      {"none", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir folder("openers");
    const fs::path bin = folder.Path();
    const fs::path log = bin / "call";
    for (const std::string& program : c.installed)
      Write(bin / program,
            "#!/bin/sh\n{ printf '%s' '" + program + "'; for a; do printf '|%s' \"$a\"; done; } > '" +
                (bin / "call.part").string() + "'\n/bin/mv '" + (bin / "call.part").string() + "' '" +
                log.string() + "'\n");
    {
      ScopedEnvironment env;
      env.Set("PATH", bin.string());
      // The narrowed PATH lasts for this block only. The result says whether an opener was found,
      // so it is false just for the case with nothing installed.
      EXPECT_EQ(OpenDocument(file), !c.installed.empty());
    }
    // With no opener, nothing may appear within a second.
    testing::RunUntil([&] { return fs::exists(log); }, std::chrono::seconds(c.installed.empty() ? 1 : 10));
    EXPECT_EQ(fs::exists(log) ? ReadFile(log) : "", c.expectedCall);
  }
}

// ---- Interop -------------------------------------------------------------------------------

struct InteropArticle {
  int number;
  std::string title;
  // One entry for each paragraph of the body, as plain text. The expected output is built from the
  // same strings.
  std::vector<std::string> lines;
};

// LibreOffice's text export: a byte-order mark first, CR LF or LF line ends, and each blank
// of a run of blanks written as U+2006 and a blank.
std::vector<std::string> LibreOfficeLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The character takes three bytes in UTF-8. Erasing it leaves the ordinary blank behind it, so
    // the three blanks of a heading come back as three.
    for (std::size_t at; (at = line.find("\xE2\x80\x86")) != std::string::npos;) line.erase(at, 3);
    lines.push_back(line);
  }
  // The mark can only stand at the very start of the file, so it is removed from the first line
  // alone.
  if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) lines.front().erase(0, 3);
  return lines;
}

TEST_F(PreviewTest, LibreOfficeReadsEveryHeadingAndBodyOfTheSavedFile) {
  if (RunCommand("command -v soffice >/dev/null").status != 0) GTEST_SKIP() << "soffice is not installed";
  const std::vector<InteropArticle> articles = {
      {1, "Oggetto dell'appalto",
       {"L'appalto riguarda la citt\xC3\xA0 di Forl\xC3\xAC e i comuni limitrofi.",
        "Perch\xC3\xA9 l'opera sia eseguita \xC3\xA8 richiesta la qualit\xC3\xA0 pi\xC3\xB9 alta."}},
      {2, "Importo: \xE2\x82\xAC 486.250,00",
       {"Ammonta a \xE2\x82\xAC 461.900,00 \xE2\x80\x94 oneri esclusi.",
        "\xC3\x88 vietato l\xE2\x80\x99uso di \xE2\x80\x9Cmateriali non certificati\xE2\x80\x9D."}},
      {3, "Simboli {graffe} e \\barre\\",
       {"Il percorso C:\\Lavori\\{2026} resta com'\xC3\xA8.", "Graffe { aperte e } chiuse: {}."}},
      {10, "Citt\xC3\xA0, \xC3\xB3, \xC3\xBA e \xC3\x89 \xE2\x80\x98singole\xE2\x80\x99",
       {"Jos\xC3\xA9 Mar\xC3\xAD" "a, S\xC3\xA3o Paulo, na\xC3\xAFve, \xC3\x9F, \xC5\x93, \xE2\x80\xA6 fine."}},
  };
  std::vector<ArticleRow> rows;
  std::vector<std::string> expected;
  for (const InteropArticle& a : articles) {
    // The body is stored as formatted RTF, in italics, while the expected lines hold the bare
    // words. A code that leaked into the text would show up as a difference.
    rows.push_back({a.number, a.title, "", testing::ExportedText(a.lines, fsItalic), 1, "Capitolo"});
    expected.push_back("Art. " + std::to_string(a.number) + "   " + a.title);
    expected.insert(expected.end(), a.lines.begin(), a.lines.end());
  }
  OpenPreview(rows);
  RecordingDesktop desktop(Dir() / "desktop");
  ShowPreview();
  chosen = (Dir() / "documento.rtf").string();
  Click(preview->Button1);
  ASSERT_TRUE(errors.empty());
  ASSERT_TRUE(desktop.WaitForFile());

  const fs::path out = Dir() / "txt";
  // A profile of its own keeps the run apart from the user's settings and from an instance that is
  // already open. The timeout ends a conversion that hangs and gives a status other than 0.
  auto result = RunCommand("timeout 300 soffice --headless -env:UserInstallation=file://" +
                           (Dir() / "lo-profile").string() +
                           " --convert-to 'txt:Text (encoded):UTF8' --outdir '" + out.string() + "' '" +
                           *chosen + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<std::string> lines = LibreOfficeLines(ReadFile(out / "documento.txt"));
  // Empty lines are dropped before comparing, so the test is about the words and their order, not
  // about the spacing between paragraphs.
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  EXPECT_EQ(lines, expected);
}

// ---- Figures -------------------------------------------------------------------------------

// Prints the time of assembling 1,000 articles of about 2 KB into the editor.
TEST_F(PreviewTest, FigureThousandArticlesIntoTheEditor) {
  constexpr int kArticles = 1000;
  std::vector<ArticleRow> rows;
  std::size_t storedBytes = 0;
  for (int i = 1; i <= kArticles; ++i) {
    RichText text;
    // The sentence below is 105 bytes long, and three of them make 315, still under 330, so each
    // paragraph gets four, or 420 bytes. Five paragraphs give the 2 KB of text per article, before
    // the RTF codes.
    for (int p = 0; p < 5; ++p) {
      Paragraph& paragraph = text.Paragraphs.emplace_back();
      paragraph.Alignment = paJustify;
      TFontParams plain;
      plain.Name = "Liberation Serif";
      plain.Size = 12;
      TFontParams bold = plain;
      bold.Style = fsBold;
      paragraph.Runs.push_back(TextRun{"Art. " + std::to_string(i) + "." + std::to_string(p) + " ", bold});
      std::string body;
      while (body.size() < 330)
        body += "L'appaltatore \xC3\xA8 tenuto a eseguire le opere a perfetta regola d'arte, "
                "perch\xC3\xA9 la qualit\xC3\xA0 sia garantita. ";
      paragraph.Runs.push_back(TextRun{body, plain});
    }
    // Brings the paragraphs and runs built by hand into regular form before they are written out
    // as RTF.
    Normalize(text);
    rows.push_back({i, "Titolo dell'articolo " + std::to_string(i), "", WriteRtf(text), i / 50, "Capo"});
    storedBytes += rows.back().testomemo.size();
  }
  OpenPreview(rows);
  const auto start = std::chrono::steady_clock::now();
  ShowPreview();
  const double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto rebuildStart = std::chrono::steady_clock::now();
  // Calls the handler directly, so this figure covers the rebuild alone, while the earlier one
  // also includes showing the window and the events that follow.
  preview->Button2Click();
  const double rebuilt =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - rebuildStart).count();
  // The only check on the result: the walk reached the last article. The times are printed, with
  // no limit set on them, so a slow machine does not fail the test.
  EXPECT_EQ(window->DBEdit3.get_text(), std::to_string(kArticles));
  const std::size_t rtfBytes = preview->RichMemo1.Rtf().size();
  std::cout << "[ figure ] " << kArticles << " articles, " << storedBytes / kArticles
            << " bytes of stored text each; Button2 assembly into the editor " << rebuilt
            << " s; show with assembly and first layout " << shown << " s; editor RTF " << rtfBytes
            << " bytes" << std::endl;
  // Puts the rebuild time into googletest's report too, where it can be read without searching the
  // output.
  RecordProperty("assembly_seconds", std::to_string(rebuilt));
}

}  // namespace
}  // namespace pattario
