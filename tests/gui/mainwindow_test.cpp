// The main window on a real database file (and, for what it does with the records, on a
// database on a PostgreSQL server): start-up, navigation and text transfer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/fusefolder.h"
#include "tests/support/mainwindow_fixture.h"

namespace pattario {
namespace {

using testing::MainWindowTest;
using testing::Plain;
using testing::RunPendingEvents;
using testing::Rtf;
using testing::ThreeArticles;
using testing::TypeAtEnd;

using pattario::testing::ReadFile;

TEST_F(MainWindowTest, StartsOnTheLastArticleShowingItsMemoText) {
  Open(ThreeArticles());
  EXPECT_EQ(window->get_title(), "Pattario \u2014 datigenerali.sdb");
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
  EXPECT_EQ(window->DBEdit2.get_text(), "Ammontare");
  EXPECT_EQ(window->DBEdit4.get_text(), "Prezzi");
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  EXPECT_EQ(window->Label4.get_text(), "Label4");
  EXPECT_FALSE(Enabled(nbNext));
  EXPECT_FALSE(Enabled(nbLast));
  EXPECT_TRUE(Enabled(nbFirst));
  EXPECT_TRUE(Enabled(nbPrior));
  EXPECT_TRUE(Enabled(nbEdit));
  EXPECT_FALSE(Enabled(nbPost));
  EXPECT_FALSE(Enabled(nbCancel));
}

// A database file the program may not change opens for reading: moves work, every change is
// disabled, and the status band says so.
TEST_F(MainWindowTest, AReadOnlyFileOpensWithChangesDisabled) {
  auto probe = std::make_unique<testing::TempArticleDb>(ThreeArticles());
  const std::string path = probe->Path();
  // The immutable attribute holds even for root, who ignores the file's mode.
  int status = -1;
  Glib::spawn_sync("", std::vector<std::string>{"chattr", "+i", path}, Glib::SPAWN_SEARCH_PATH |
                   Glib::SPAWN_STDOUT_TO_DEV_NULL | Glib::SPAWN_STDERR_TO_DEV_NULL, {}, nullptr, nullptr, &status);
  if (status != 0) GTEST_SKIP() << "cannot make the file read-only here";
  struct Undo {
    std::string path;
    ~Undo() { Glib::spawn_sync("", std::vector<std::string>{"chattr", "-i", path}, Glib::SPAWN_SEARCH_PATH); }
  } undo{path};
  db = std::move(probe);
  window = std::make_unique<TPattarioF>(path);
  PattarioF = window.get();
  testing::ShowAndSettle(*window);
  for (TNavigateBtn button : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel}) EXPECT_FALSE(Enabled(button)) << button;
  EXPECT_TRUE(Enabled(nbFirst));
  EXPECT_NE(window->RecordStatus.get_text().find("sola lettura"), std::string::npos)
      << window->RecordStatus.get_text();
  Press(nbFirst);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
  // Nothing takes typing that could not be stored.
  EXPECT_FALSE(window->RichMemo1.View().get_editable());
  EXPECT_FALSE(window->DBMemo1.View().get_editable());
  EXPECT_FALSE(window->DBMemo2.View().get_editable());
  EXPECT_FALSE(window->DBEdit2.get_editable());
  // Typing into a bound field is refused: the record stays as it is.
  int at = 0;
  window->DBEdit2.insert_text("x", 1, at);
  RunPendingEvents();
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_EQ(window->DBEdit2.get_text(), "Definizioni");
  window.reset();
  PattarioF = nullptr;
}

// A tender on a network file system (a real FUSE mount) opens with a warning under the
// editor; one on a local disk without it. Work goes on as usual.
TEST_F(MainWindowTest, ATenderInANetworkFolderOpensWithAWarning) {
  Open(ThreeArticles());
  EXPECT_FALSE(window->NetworkFolderStatus.get_visible());
  window.reset();
  PattarioF = nullptr;

  testing::FuseFolder fuse(db->Dir());
  if (!fuse.Mounted()) GTEST_SKIP() << "no FUSE on this machine: " << fuse.WhyNot();
  window = std::make_unique<TPattarioF>((fuse.Path() / std::filesystem::path(db->Path()).filename()).string());
  PattarioF = window.get();
  testing::ShowAndSettle(*window);
  EXPECT_TRUE(window->NetworkFolderStatus.get_visible());
  EXPECT_EQ(window->NetworkFolderStatus.get_text(),
            "Attenzione: file su una cartella di rete: usare un server PostgreSQL per lavorare in pi\u00f9 "
            "persone (FUSE)");
  Press(nbFirst);
  Press(nbEdit);
  TypeAtEnd(window->RichMemo1, " in rete");
  Press(nbPost);
  EXPECT_EQ(Plain(window->RichMemo1), "memo uno in rete");
  EXPECT_TRUE(errors.empty()) << errors.front();
  window.reset();
  PattarioF = nullptr;
}

// What the window does with the record set, on a file and on a server.
using RecordWindowTest = testing::MainWindowOnEitherBackend;

TEST_P(RecordWindowTest, EmptyTableOpensWithEmptyFieldsAndEditor) {
  OpenOnBackend({});
  EXPECT_EQ(window->DBEdit3.get_text(), "");
  EXPECT_EQ(window->DBEdit2.get_text(), "");
  EXPECT_EQ(Plain(window->RichMemo1), "");
  EXPECT_FALSE(Enabled(nbDelete));
  EXPECT_FALSE(Enabled(nbNext));
}

TEST_P(RecordWindowTest, NavigationLoadsTheEditorFromTheMemoText) {
  OpenOnBackend(ThreeArticles());
  Press(nbFirst);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
  EXPECT_EQ(Plain(window->RichMemo1), "memo uno");
  EXPECT_FALSE(Enabled(nbFirst));
  Press(nbNext);
  EXPECT_EQ(window->DBEdit2.get_text(), "Oggetto dell'appalto");
  EXPECT_EQ(Plain(window->RichMemo1), "memo due");
}

TEST_P(RecordWindowTest, EditChangePostStoresTheSameRtfInBothFields) {
  OpenOnBackend(ThreeArticles());
  Press(nbEdit);
  window->RichMemo1.SetRtf(Rtf("citt\\u224  nuova"));
  window->RichMemo1.SetModified(true);  // as typing leaves it
  Press(nbPost);
  auto testoArti = Stored(3, "TestoArti");
  auto testomemo = Stored(3, "testomemo");
  ASSERT_TRUE(testoArti && testomemo);
  EXPECT_EQ(*testoArti, *testomemo);
  EXPECT_EQ(*testoArti, window->RichMemo1.Rtf());
  EXPECT_EQ(Plain(window->RichMemo1), "citt\xc3\xa0 nuova");
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
}

TEST_P(RecordWindowTest, EditButtonReloadsAnEditorHoldingNothingTyped) {
  OpenOnBackend(ThreeArticles());
  window->RichMemo1.SetRtf(Rtf("non salvato"));
  Press(nbEdit);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
}

TEST_P(RecordWindowTest, TypingIntoABoundEditEntersEditWithoutReloadingTheEditor) {
  OpenOnBackend(ThreeArticles());
  window->RichMemo1.SetRtf(Rtf("testo cambiato"));
  window->RichMemo1.SetModified(true);  // as typing leaves it
  int position = window->DBEdit2.get_text_length();
  window->DBEdit2.insert_text(" bis", -1, position);
  RunPendingEvents();
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  EXPECT_EQ(Plain(window->RichMemo1), "testo cambiato");
  Press(nbPost);
  EXPECT_EQ(Stored(3, "DesArti"), "Ammontare bis");
  EXPECT_EQ(Plain(window->RichMemo1), "testo cambiato");
  EXPECT_EQ(Stored(3, "testomemo"), window->RichMemo1.Rtf());
}

TEST_P(RecordWindowTest, MovingAfterTypingATitleStoresItWithoutAQuestion) {
  OpenOnBackend(ThreeArticles());
  window->DBEdit2.delete_text(0, -1);
  int position = 0;
  window->DBEdit2.insert_text("Nuovo titolo", -1, position);
  Press(nbPrior);
  EXPECT_EQ(Stored(3, "DesArti"), "Nuovo titolo");
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
}

TEST_P(RecordWindowTest, InsertThenMoveStoresDashInMemoText) {
  OpenOnBackend(ThreeArticles());
  Press(nbInsert);
  EXPECT_EQ(window->ZTable1.State(), dsInsert);
  EXPECT_EQ(Plain(window->RichMemo1), "");
  EXPECT_EQ(window->DBMemo2.Text(), "-");
  Press(nbFirst);
  EXPECT_EQ(StoredCount(), 4);
  EXPECT_EQ(StoredCount("testomemo = '-' AND (TestoArti IS NULL OR TestoArti = '')"), 1);
}

TEST_P(RecordWindowTest, InsertThenCancelDiscardsTheNewRecord) {
  OpenOnBackend(ThreeArticles());
  Press(nbInsert);
  Press(nbCancel);
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
}

TEST_P(RecordWindowTest, DeleteAnsweredWithCancelKeepsThePendingWorkAndOkDeletesIt) {
  OpenOnBackend(ThreeArticles());
  std::vector<std::string> questions;
  dialogs.confirmDelete = [&](const std::string& q) {
    questions.push_back(q);
    return false;
  };
  window->DBEdit2.set_text("Titolo in sospeso");  // the record in edit state
  TypeAtEnd(window->RichMemo1, " scritto");
  Press(nbDelete);
  EXPECT_EQ(questions, std::vector<std::string>{"Delete record?"});
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre scritto");
  EXPECT_TRUE(window->RichMemo1.Modified());
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  EXPECT_EQ(window->DBEdit2.get_text(), "Titolo in sospeso");
  Press(nbPrior);  // the kept work is stored by the next move
  EXPECT_EQ(*Stored(3, "DesArti"), "Titolo in sospeso");
  EXPECT_NE(Stored(3, "testomemo")->find("memo tre scritto"), std::string::npos);
  EXPECT_NE(Stored(3, "TestoArti")->find("memo tre scritto"), std::string::npos);

  Press(nbLast);
  TypeAtEnd(window->RichMemo1, " da buttare");
  dialogs.confirmDelete = [](const std::string&) { return true; };
  Press(nbDelete);  // OK: the article goes, its pending changes with it
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(window->DBEdit3.get_text(), "2");  // the last was deleted: the preceding is current
  EXPECT_EQ(Plain(window->RichMemo1), "memo due");
  EXPECT_FALSE(window->RichMemo1.Modified());
}

TEST_P(RecordWindowTest, RtfToMemoOnAnEmptyTableAppendsARecordInInsertState) {
  OpenOnBackend({});
  window->RichMemo1.SetRtf(Rtf("dall'editor"));
  window->btnRTFtoMemo.clicked();
  RunPendingEvents();
  EXPECT_EQ(window->ZTable1.State(), dsInsert);
  EXPECT_EQ(window->DBMemo2.Text(), window->RichMemo1.Rtf());
  EXPECT_EQ(window->ZTable1.FieldByName("TestoArti").AsString(), "");
}

TEST_P(RecordWindowTest, RdbMemoToRtfReadsThePendingMemoText) {
  OpenOnBackend(ThreeArticles());
  Press(nbEdit);
  window->ZTable1.FieldByName("testomemo").SetAsString(Rtf("in sospeso"));
  window->btnRTFtoMemo1.clicked();
  RunPendingEvents();
  EXPECT_EQ(Plain(window->RichMemo1), "in sospeso");
}

INSTANTIATE_ON_BOTH_BACKENDS(RecordWindowTest);

TEST_F(MainWindowTest, FailedPostShowsTheDefaultErrorAndKeepsTheEditor) {
  Open(ThreeArticles());
  db->Exec(
      "CREATE TRIGGER no_updates BEFORE UPDATE ON pattcga BEGIN SELECT RAISE(ABORT, 'bloccato'); END");
  Press(nbEdit);
  window->RichMemo1.SetRtf(Rtf("da non perdere"));
  window->RichMemo1.SetModified(true);  // as typing leaves it
  window->DBNavigator1.Button(nbPost).clicked();  // the error escapes to the default handler
  RunPendingEvents();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bloccato"), std::string::npos);
  EXPECT_NE(errors[0].find("\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program."),
            std::string::npos);
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  EXPECT_EQ(Plain(window->RichMemo1), "da non perdere");
}

TEST_F(MainWindowTest, RecordFileHoldsSixHundredBytesPerArticleInOrder) {
  Open(ThreeArticles());
  auto out = db->Dir() / "record.dat";
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(out.string()); };
  window->BitBtn4.clicked();
  RunPendingEvents();
  const std::string bytes = ReadFile(out);
  ASSERT_EQ(bytes.size(), 1800u);
  EXPECT_EQ(bytes.substr(0, Rtf("testo uno").size()), Rtf("testo uno"));
  EXPECT_EQ(bytes.substr(600, Rtf("testo due").size()), Rtf("testo due"));
  EXPECT_EQ(bytes.substr(1200, Rtf("testo tre").size()), Rtf("testo tre"));
  EXPECT_TRUE(window->ZTable1.Eof());
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
}

TEST_F(MainWindowTest, RecordFileThatCannotBeWrittenSaysSoAndLeavesNoFile) {
  Open(ThreeArticles());
  auto out = db->Dir() / "missing-folder" / "record.dat";
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(out.string()); };
  window->BitBtn4.clicked();
  RunPendingEvents();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Il file \u00ab" + out.string() +
                           "\u00bb non pu\u00f2 essere scritto: la cartella non esiste.");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The file's place is claimed before the walk: when it cannot be created nothing moves, and
// the article being edited is neither posted nor reloaded.
TEST_F(MainWindowTest, RecordFileThatCannotBeCreatedLeavesTheCursorAndTheEditorAlone) {
  Open(ThreeArticles());
  Press(nbFirst);
  testing::TypeAtEnd(window->RichMemo1, " in corso");
  auto out = db->Dir() / "missing-folder" / "record.dat";
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(out.string()); };
  window->BitBtn4.clicked();
  RunPendingEvents();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("la cartella non esiste"), std::string::npos) << errors[0];
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
  EXPECT_EQ(window->ZTable1.RecNo(), 1);
  EXPECT_FALSE(window->ZTable1.Eof());
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_TRUE(window->RichMemo1.Modified());
  EXPECT_EQ(Plain(window->RichMemo1), "memo uno in corso");
  EXPECT_EQ(db->Column(1, "testomemo"), Rtf("memo uno"));
}

// "Salva un Record" onto the database's own file is refused before anything moves or is
// written: the database stays a database and the program runs on.
TEST_F(MainWindowTest, RecordFileOntoTheDatabaseIsRefused) {
  Open(ThreeArticles());
  Press(nbFirst);
  const std::string before = ReadFile(db->Path());
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(db->Path()); };
  window->BitBtn4.clicked();
  RunPendingEvents();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Il file \u00ab" + db->Path() + "\u00bb \u00e8 il database in uso: scegliere un altro nome.");
  EXPECT_TRUE(testing::SameBytes(ReadFile(db->Path()), before));
  EXPECT_EQ(window->ZTable1.RecNo(), 1);
  Press(nbNext);
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
}

// Stored bytes that are not UTF-8 (code page 1252 from an older program) show as that code page
// in the bound controls and the editor; they stay as stored until the user edits that field.
TEST_F(MainWindowTest, TextThatIsNotUtf8ShowsAsCodePage1252AndStaysStored) {
  Open(ThreeArticles());
  db->Exec("UPDATE pattcga SET DesArti = X'43697474E0', TestoArti = X'7065726368E9', "
           "testomemo = X'7B5C727466312076656E6469746120616C6C27617374E07D' WHERE NumArti = 2");
  Press(nbRefresh);
  Press(nbPrior);
  ASSERT_EQ(window->DBEdit3.get_text(), "2");
  EXPECT_EQ(window->DBEdit2.get_text(), "Citt\u00e0");
  EXPECT_EQ(window->DBMemo1.Text(), "perch\u00e9");
  EXPECT_EQ(Plain(window->RichMemo1), "vendita all'ast\u00e0");

  // Another field edited and stored: the foreign bytes are left alone (a post stores the
  // editor's text into both text fields, as always).
  int at = window->DBEdit4.get_text_length();
  window->DBEdit4.insert_text(" nuovo", 6, at);
  Press(nbPost);
  EXPECT_EQ(db->Column(2, "DesCap"), "Generalit\u00e0 nuovo");
  EXPECT_EQ(db->Column(2, "DesArti"), "Citt\xe0");

  // The field edited: stored as the UTF-8 the user sees.
  at = window->DBEdit2.get_text_length();
  window->DBEdit2.insert_text("!", 1, at);
  Press(nbPost);
  EXPECT_EQ(db->Column(2, "DesArti"), "Citt\u00e0!");
  EXPECT_TRUE(errors.empty());
}

TEST(DefaultErrorTextTest, AppendsAFullStopOnlyWhenMissing) {
  const std::string tail =
      "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
  EXPECT_EQ(DefaultErrorText("Errore"), "Errore." + tail);
  EXPECT_EQ(DefaultErrorText("Errore."), "Errore." + tail);
  EXPECT_EQ(DefaultErrorText(""), "." + tail);
}

}  // namespace
}  // namespace pattario
