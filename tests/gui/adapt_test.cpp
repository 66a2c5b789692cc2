// Adapting a tender in the main window: the replace dialog (Ctrl+H) over the real database,
// the renumbering dialog, the number an inserted article is proposed, and the check before
// output, its real box answered with keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "adapt/bulkchange.h"
#include "platform/gtk/reportpreview.h"
#include "platform/rtf/rtf.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"
#include "tests/support/mainwindow_fixture.h"

namespace pattario::testing {
namespace {

// Sends a hand-built key press straight to the window, without a display server event. The window
// must be realized, since its GdkWindow goes into the event, and the pending events are run so
// that whatever the shortcut opens is there when the call returns.
void PressCtrl(Gtk::Window& window, guint key) {
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.window = window.get_window()->gobj();
  event.keyval = key;
  event.state = GDK_CONTROL_MASK;
  window.event(reinterpret_cast<GdkEvent*>(&event));
  RunPendingEvents();
}

void Respond(Gtk::Button* button) {
  button->clicked();
  RunPendingEvents();
}

// Article 1 holds the citation four times: in the title, once in TestoArti and twice in testomemo,
// first wholly bold, then with italic ending after "D.Lgs.", so that one hit spans a change of
// format. Article 2 has none and shows that other articles are left out.
std::vector<ArticleRow> LawArticles() {
  return {
      {1, "Oggetto (D.Lgs. 50/2016)", Rtf("Ai sensi del D.Lgs. 50/2016."),
       Rtf("Ai sensi del {\\b D.Lgs. 50/2016} e del {\\i D.Lgs.} 50/2016."), 1, "Norme"},
      {2, "Consegna", Rtf("Nulla."), Rtf("Nulla."), 1, "Norme"},
  };
}

class AdaptTest : public MainWindowTest {
 protected:
  // Previews are closed and their events run first, while the report forms still exist. The global
  // pointers are then cleared, because RepF points into `repo`, which goes with the fixture after
  // this method.
  void TearDown() override {
    ReportPreview::CloseAll();
    RunPendingEvents();
    QRPattarioF = nullptr;
    RepF = nullptr;
    Rep2F = nullptr;
    MainWindowTest::TearDown();
  }
  // The window has to be open first: the report form is built on its ReportArticles. RepF only
  // borrows the form that `repo` owns.
  void OpenReports(const std::vector<ArticleRow>& rows) {
    Open(rows);
    repo = std::make_unique<TRepF>(window->ReportArticles);
    RepF = repo.get();
  }
  std::unique_ptr<TRepF> repo;
};

TEST_F(AdaptTest, CtrlHReplacesTheTickedHitsKeepingTheFormatAndSaysWhereTheCopyIs) {
  Open(LawArticles());
  TypeAtEnd(window->RichMemo1, " Modificato.");  // a pending edit of article 2, stored first
  PressCtrl(*window, GDK_h);
  ReplaceDialog* dialog = window->ReplaceWindow();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->get_visible());
  // Typed in lower case to show that the search ignores case: the articles have "D.Lgs.".
  dialog->FindEntry.set_text("d.lgs. 50/2016");
  dialog->ReplacementEntry.set_text("D.Lgs. 36/2023");
  dialog->InChaptersCheck.set_active(false);
  Respond(dialog->FindButton);
  ASSERT_EQ(dialog->Chosen().size(), 4u);  // TestoArti, testomemo twice, the title
  EXPECT_NE(Plain(window->RichMemo1).find("Modificato."), std::string::npos);
  EXPECT_NE(db->Column(2, "testomemo")->find("Modificato."), std::string::npos) << "stored before the walk";
  // "0" is the tree path of the first row, so this unticks the first hit as a click on its box
  // would.
  g_signal_emit_by_name(dialog->ChosenToggle.gobj(), "toggled", "0");  // TestoArti stays as it is
  EXPECT_EQ(dialog->Chosen(), (std::vector<bool>{false, true, true, true}));
  // Read after the search has stored the pending edit and before anything is replaced: the backup
  // must match these bytes, " Modificato." included.
  const std::string before = ReadFile(db->Path());
  Respond(dialog->ReplaceButton);

  // The window's notices land in `errors` too, successes included. Three of the four hits were
  // ticked, all in article 1.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Sostituite 3 occorrenze in 1 articoli"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(BackupPathOf(db->Path())), std::string::npos) << errors[0];
  EXPECT_TRUE(ReadFile(BackupPathOf(db->Path())) == before);
  EXPECT_EQ(*db->Column(1, "TestoArti"), Rtf("Ai sensi del D.Lgs. 50/2016."));
  // Both sides are parsed, so the formatting is compared and not the RTF's spelling. The hit that
  // began in italic and ended in plain text comes out wholly italic: a replacement takes the
  // format of the hit's start.
  EXPECT_EQ(ReadRtf(*db->Column(1, "testomemo")),
            ReadRtf(Rtf("Ai sensi del {\\b D.Lgs. 36/2023} e del {\\i D.Lgs. 36/2023}.")));
  EXPECT_EQ(*db->Column(1, "DesArti"), "Oggetto (D.Lgs. 36/2023)");
  EXPECT_TRUE(dialog->Chosen().empty()) << "the hits replaced are no longer listed";
  EXPECT_FALSE(window->RichMemo1.Modified());
  EXPECT_EQ(window->ZTable1.RecNo(), 2) << "the user stays on the article being edited";
}

TEST_F(AdaptTest, AnEmptyFindTextIsRefusedWithAMessage) {
  Open(LawArticles());
  window->ShowReplaceDialog();
  ReplaceDialog& dialog = *window->ReplaceWindow();
  Respond(dialog.FindButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Indicare il testo da cercare.");
  EXPECT_FALSE(dialog.ReplaceButton->is_sensitive());
}

TEST_F(AdaptTest, RenumberingAfterAnInsertion) {
  Open({{1, "Uno", Rtf("x"), Rtf("Vedi art. 3."), 1, ""}, {2, "Due", Rtf("y"), Rtf("y"), 1, ""},
        {3, "Tre", Rtf("z"), Rtf("z"), 1, ""}});
  Press(nbFirst);
  Press(nbNext);
  // Inserting from article 2 proposes 2 + 1 = 3, a number "Tre" already has; the duplicate is what
  // the renumbering must resolve.
  Press(nbInsert);
  EXPECT_EQ(window->DBEdit3.get_text(), "3") << "the number after the current article";
  window->DBEdit2.set_text("Nuovo");
  Press(nbPost);
  window->ShowRenumberDialog();
  RenumberDialog& dialog = *window->RenumberWindow();
  dialog.ReferencesCheck.set_active(true);
  Respond(dialog.PreviewButton);
  // Two articles bore 3: "art. 3" names neither for sure, and is left alone.
  EXPECT_TRUE(dialog.Chosen().empty());
  Respond(dialog.RenumberButton);
  // From 1, 2, 3, 3 a single changed number is enough to reach 1 to 4, and the ambiguous reference
  // in article 1 counts as none updated.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Rinumerati 1 articoli, aggiornati 0 riferimenti"), std::string::npos) << errors[0];
  EXPECT_EQ(db->Column(3, "DesArti"), "Tre");
  EXPECT_EQ(db->Column(4, "DesArti"), "Nuovo");
  EXPECT_TRUE(std::filesystem::exists(BackupPathOf(db->Path())));
}

TEST_F(AdaptTest, TheCheckBeforeAReportShowsOnceUntilTheMarksChange) {
  // The two articles numbered 1 are the two with problems; the gap before 3 is not one.
  OpenReports({{1, "Uno", Rtf("x"), Rtf("x"), 1, ""}, {1, "Doppio", Rtf("y"), Rtf("y"), 1, ""},
               {3, "Tre", Rtf("z"), Rtf("z"), 1, ""}});
  std::vector<std::string> texts;
  // The first box gets Alt+A (Annulla), later ones Alt+C (Continua): the index is held to the last
  // answer. The handler refers to this vector, so changing it later changes the answers.
  std::vector<guint> answers{GDK_a, GDK_c};
  sigc::connection answering = AnswerBoxes(
      [&](GtkWidget* box, std::size_t index) { PressMnemonic(box, answers[std::min(index, answers.size() - 1)]); },
      &texts);
  Click(window->BitBtn1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("2 articoli hanno problemi"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Art. 1  Doppio: Numero di articolo ripetuto"), std::string::npos) << texts[0];
  EXPECT_TRUE(ReportPreview::OpenPreviews().empty()) << "Annulla: no report";

  Click(window->BitBtn1);
  EXPECT_EQ(texts.size(), 2u);
  EXPECT_EQ(ReportPreview::OpenPreviews().size(), 1u) << "Continua: the report";
  ReportPreview::CloseAll();
  RunPendingEvents();

  Click(window->BitBtn1);
  EXPECT_EQ(texts.size(), 2u) << "the same marks: no box again";
  EXPECT_EQ(ReportPreview::OpenPreviews().size(), 1u);
  ReportPreview::CloseAll();
  RunPendingEvents();

  // A new mark: the box again; "Vai al primo" goes to the first marked article.
  window->ZTable1.Last();
  // Emptying the third article's title adds a mark to the two known ones, which is enough to bring
  // the box back.
  window->ZTable1.Edit();
  window->ZTable1.FieldByName("DesArti").SetAsString("");
  window->ZTable1.Post();
  // With one answer left, the held index gives Alt+V whatever the count of boxes so far.
  answers = {GDK_v};
  const std::size_t shown = texts.size();
  Click(window->BitBtn1);
  answering.disconnect();
  ASSERT_EQ(texts.size(), shown + 1);
  EXPECT_NE(texts.back().find("Art. 3: Titolo vuoto"), std::string::npos) << texts.back();
  EXPECT_TRUE(ReportPreview::OpenPreviews().empty());
  // The user was on record 3, where the new mark is, but the first marked article is still "Uno"
  // with its repeated number.
  EXPECT_EQ(window->ZTable1.RecNo(), 1);
  EXPECT_EQ(Plain(window->RichMemo1), "x");
}

}  // namespace
}  // namespace pattario::testing
