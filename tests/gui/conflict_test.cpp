// Two programs on one tender: the main window (B) and another program (A, a record set of its
// own on its own connection) edit the same article, in one file or in one database on a
// PostgreSQL server. B's post never writes over what A saved unseen: it asks, and no answer
// loses either text; a record B only browses follows A's saves, and on a server B is told that
// A is editing the article. Run under a window manager (the test command starts openbox).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "platform/gtk/conflictquestion.h"
#include "platform/gtk/question.h"
#include "store/recovery.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

using testing::MainWindowOnEitherBackend;
using testing::PgServer;
using testing::Plain;
using testing::ReadFile;
using testing::Rtf;
using testing::RunPendingEvents;
using testing::RunUntil;
using testing::ShowAndSettle;
using testing::ThreeArticles;
using testing::TypeAtEnd;

class ConflictWindowTest : public MainWindowOnEitherBackend {
 public:
  void SetUp() override {
    environment.Set("XDG_DATA_HOME", dataHome.Path().string());
    dialogs.conflict = [this](const std::string& text) {
      asked.push_back(text);
      if (answers.empty()) return ConflictChoice::Keep;
      const ConflictChoice answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    dialogs.comparison = [this](const TextComparison& texts) { compared.push_back(texts); };
  }
  void TearDown() override {
    dialogs.conflict = nullptr;
    dialogs.comparison = nullptr;
    dialogs.question = nullptr;
    other.reset();
    MainWindowTest::TearDown();
  }
  // The window on article 3 ("memo tre"), and the other program on the same article.
  void OpenBoth() {
    other.reset();
    OpenOnBackend(ThreeArticles());
    other = std::make_unique<ArticleStore>(Tender());
    other->ZTable1.MoveTo(3);
    asked.clear();
    compared.clear();
    errors.clear();
  }
  // The other program saves article 3's text (both fields) and, if given, its title.
  void OtherSaves(const std::string& text, const std::string& title = {}) {
    Table& articles = other->ZTable1;
    articles.Edit();
    articles.FieldByName("TestoArti").SetAsString(Rtf(text));
    articles.FieldByName("testomemo").SetAsString(Rtf(text));
    if (!title.empty()) articles.FieldByName("DesArti").SetAsString(title);
    articles.Post();
  }
  // Ctrl+S as the window's key handler takes it.
  void SaveByKey() {
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.window = window->get_window()->gobj();
    key.state = GDK_CONTROL_MASK;
    key.keyval = GDK_s;
    gtk_main_do_event(reinterpret_cast<GdkEvent*>(&key));
    RunPendingEvents();
  }
  std::string Stored(const char* column) { return MainWindowOnEitherBackend::Stored(3, column).value_or("(nessuno)"); }
  // Every recovery file's content, joined.
  std::string Recovered() {
    std::string all;
    const std::filesystem::path folder = RecoveryFolder();
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) all += ReadFile(entry.path());
    return all;
  }
  std::string Clipboard() { return Gtk::Clipboard::get()->wait_for_text(); }
  std::string OutlineRow(std::size_t article) { return window->ArticleOutline.RowText(article); }
  static void SaveIn(TPattarioF& program) {
    program.DBNavigator1.Button(nbPost).clicked();
    RunPendingEvents();
  }

  testing::TempDir dataHome{"conflict"};
  testing::ScopedEnvironment environment;
  std::unique_ptr<ArticleStore> other;
  std::vector<ConflictChoice> answers;
  std::vector<std::string> asked;
  std::vector<TextComparison> compared;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// B types, A saves, B saves.
TEST_P(ConflictWindowTest, APostOverATextSavedElsewhereAsksAndNoAnswerLosesEitherText) {
  struct Case {
    const char* name;
    std::vector<ConflictChoice> answers;
    const char* stored;        // article 3's text in the file afterwards
    const char* editor;        // what the editor shows
    const char* setAside;      // the text that went into a recovery file
    bool onClipboard;          // the user's text is on the clipboard
  };
  const Case cases[] = {
      {"Sovrascrivi", {ConflictChoice::Overwrite}, "memo tre mio", "memo tre mio", "memo dell'altro", false},
      {"Ricarica", {ConflictChoice::Reload}, "memo dell'altro", "memo dell'altro", "memo tre mio", true},
      {"Confronta, then Ricarica", {ConflictChoice::Compare, ConflictChoice::Reload}, "memo dell'altro",
       "memo dell'altro", "memo tre mio", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBoth();
    std::filesystem::remove_all(RecoveryFolder());
    Gtk::Clipboard::get()->set_text("vuoto");
    TypeAtEnd(window->RichMemo1, " mio");
    OtherSaves("memo dell'altro");
    answers = c.answers;
    SaveByKey();
    ASSERT_EQ(asked.size(), c.answers.size());
    EXPECT_EQ(asked.front(),
              "L'articolo 3 \u00e8 stato modificato da un altro programma dopo che l'hai aperto.");
    EXPECT_TRUE(Has(Stored("testomemo"), c.stored)) << Stored("testomemo");
    EXPECT_EQ(Stored("TestoArti"), Stored("testomemo"));
    EXPECT_EQ(Plain(window->RichMemo1), c.editor);
    EXPECT_FALSE(window->RichMemo1.Modified());
    EXPECT_EQ(window->ZTable1.State(), dsBrowse);
    EXPECT_TRUE(Has(Recovered(), c.setAside)) << Recovered();
    EXPECT_EQ(Has(Clipboard(), "memo tre mio"), c.onClipboard) << Clipboard();
    if (c.onClipboard) {
      ASSERT_EQ(errors.size(), 1u);  // where the user's text went
      EXPECT_TRUE(Has(errors[0], "negli appunti e nel file \u00ab" + RecoveryFolder() + "/articolo-3-"));
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
  // Confronta showed both versions, plain, then asked again.
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_TRUE(Has(compared[0].leftText, "Art. 3  Ammontare\nCapitolo 2  Prezzi\n\nmemo tre mio"));
  EXPECT_TRUE(Has(compared[0].rightText, "memo dell'altro"));
  EXPECT_EQ(asked.size(), 2u);
}

TEST_P(ConflictWindowTest, EscapeKeepsTheChangesUnsavedAndTheWindowAsItWas) {
  OpenBoth();
  TypeAtEnd(window->RichMemo1, " mio");
  OtherSaves("memo dell'altro");
  answers = {ConflictChoice::Keep};
  SaveByKey();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(Has(Stored("testomemo"), "memo dell'altro"));
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre mio");
  EXPECT_EQ(window->ZTable1.State(), dsEdit);
  EXPECT_FALSE(window->FollowFile());  // pending changes are never replaced
  // Asked again at the next post; Sovrascrivi then stores them.
  answers = {ConflictChoice::Overwrite};
  Press(nbPost);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre mio"));
}

// B changed only the title, over a text A saved that B has not seen.
TEST_P(ConflictWindowTest, ATitleChangedOverATextSavedElsewhereAsksToo) {
  OpenBoth();
  int at = window->DBEdit2.get_text_length();
  window->DBEdit2.insert_text(" bis", 4, at);
  RunPendingEvents();
  OtherSaves("memo dell'altro");
  answers = {ConflictChoice::Reload};
  Press(nbPost);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Has(Stored("testomemo"), "memo dell'altro"));
  EXPECT_EQ(Stored("DesArti"), "Ammontare");
  EXPECT_EQ(window->DBEdit2.get_text(), "Ammontare");
  EXPECT_EQ(Plain(window->RichMemo1), "memo dell'altro");
  EXPECT_TRUE(Has(Clipboard(), "Art. 3  Ammontare bis"));
  EXPECT_TRUE(Has(Recovered(), "Ammontare bis"));

  // Sovrascrivi writes the title alone: A's text stays.
  OpenBoth();
  at = window->DBEdit2.get_text_length();
  window->DBEdit2.insert_text(" ter", 4, at);
  RunPendingEvents();
  OtherSaves("memo dell'altro");
  answers = {ConflictChoice::Overwrite};
  Press(nbPost);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(Stored("DesArti"), "Ammontare ter");
  EXPECT_TRUE(Has(Stored("testomemo"), "memo dell'altro"));
  EXPECT_EQ(Plain(window->RichMemo1), "memo dell'altro");
}

// B had nothing pending when A saved, and types afterwards: B's record and editor followed the
// file meanwhile, so B's save holds A's text and no question comes.
TEST_P(ConflictWindowTest, ARecordBeingBrowsedFollowsTheFileThenSavesWithoutAQuestion) {
  OpenBoth();
  window->RichMemo1.SetSelStart(4);
  OtherSaves("memo dell'altro", "Ammontare nuovo");
  ASSERT_TRUE(RunUntil([&] { return Plain(window->RichMemo1) == "memo dell'altro"; }))
      << "the idle window did not follow the file: " << Plain(window->RichMemo1);
  EXPECT_EQ(window->DBEdit2.get_text(), "Ammontare nuovo");
  EXPECT_EQ(window->RichMemo1.SelStart(), 4);
  EXPECT_FALSE(window->RichMemo1.Modified());
  ASSERT_TRUE(RunUntil([&] { return OutlineRow(2) == "Art. 3  Ammontare nuovo"; })) << OutlineRow(2);

  // Coming back to the window shows what was stored meanwhile, straight away.
  OtherSaves("memo terzo");
  window->FormActivate();
  EXPECT_EQ(Plain(window->RichMemo1), "memo terzo");

  TypeAtEnd(window->RichMemo1, " mio");
  SaveByKey();
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(Has(Stored("testomemo"), "memo terzo mio"));
  EXPECT_EQ(Stored("DesArti"), "Ammontare nuovo");
  EXPECT_TRUE(errors.empty());
}

// Every road that posts meets the question: a move, the close question's "Sì", a walk.
TEST_P(ConflictWindowTest, MovesClosingAndWalksAskAsThePostDoes) {
  OpenBoth();
  TypeAtEnd(window->RichMemo1, " mio");
  OtherSaves("memo dell'altro");
  answers = {ConflictChoice::Overwrite};
  Press(nbPrior);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre mio"));

  OpenBoth();
  TypeAtEnd(window->RichMemo1, " mio");
  OtherSaves("memo dell'altro");
  answers = {ConflictChoice::Reload};
  dialogs.question = [](const std::string&) { return Answer::Yes; };
  EXPECT_FALSE(window->ConfirmClose()) << "Ricarica closed the window over the reloaded article";
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(Plain(window->RichMemo1), "memo dell'altro");
  EXPECT_TRUE(Has(Clipboard(), "memo tre mio"));
  EXPECT_TRUE(window->ConfirmClose());  // nothing pending now

  OpenBoth();
  TypeAtEnd(window->RichMemo1, " mio");
  OtherSaves("memo dell'altro");
  answers = {ConflictChoice::Overwrite};
  window->WalkArticles([] {});
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre mio"));
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre mio");
}

TEST_P(ConflictWindowTest, AnArticleDeletedElsewhereIsSavedAgainOnSovrascrivi) {
  OpenBoth();
  TypeAtEnd(window->RichMemo1, " mio");
  other->ZTable1.Delete();
  answers = {ConflictChoice::Compare, ConflictChoice::Overwrite};
  SaveByKey();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "L'articolo 3 \u00e8 stato cancellato da un altro programma dopo che l'hai aperto.");
  ASSERT_EQ(compared.size(), 1u);
  EXPECT_EQ(compared[0].rightText, "");
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre mio"));
  EXPECT_EQ(Stored("DesArti"), "Ammontare");
  EXPECT_EQ(window->ZTable1.RecordCount(), 3);
}

// Two windows on one tender edit article 3. On a server the second to start is told in its
// status band that the first is editing it, and edits all the same; its save asks, as every
// post over a text saved unseen does, and Ricarica keeps its text on the clipboard and in a
// recovery file. The first's save took its mark away.
TEST_P(ConflictWindowTest, AnArticleBeingEditedElsewhereIsToldAndStillEditable) {
  const bool onServer = GetParam() == Backend::PostgreSql;
  OpenBoth();
  other.reset();
  TPattarioF first(Tender());
  ShowAndSettle(first);
  TypeAtEnd(first.RichMemo1, " di A");
  TypeAtEnd(window->RichMemo1, " di B");
  EXPECT_FALSE(first.EditingElsewhereStatus.get_visible());
  ASSERT_EQ(window->EditingElsewhereStatus.get_visible(), onServer);
  if (onServer) {
    EXPECT_EQ(window->EditingElsewhereStatus.get_text(),
              "L'articolo 3 \u00e8 in modifica su un altro posto di lavoro");
  }
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre di B");

  SaveIn(first);
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre di A"));
  // The first let go of the article: the second hears of the save and takes the mark.
  ASSERT_TRUE(RunUntil([&] { return !window->EditingElsewhereStatus.get_visible(); }));
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre di B");  // pending: not reloaded
  answers = {ConflictChoice::Reload};
  SaveByKey();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre di A"));
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre di A");
  EXPECT_TRUE(Has(Clipboard(), "memo tre di B"));
  EXPECT_TRUE(Has(Recovered(), "memo tre di B"));
  EXPECT_FALSE(window->EditingElsewhereStatus.get_visible());

  TypeAtEnd(window->RichMemo1, " ancora di B");  // the first is no longer editing
  EXPECT_FALSE(window->EditingElsewhereStatus.get_visible());
  TypeAtEnd(first.RichMemo1, " e di nuovo A");
  EXPECT_EQ(first.EditingElsewhereStatus.get_visible(), onServer);
  SaveByKey();
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre di A ancora di B"));
  ASSERT_EQ(errors.size(), 1u);  // where Ricarica put B's text
  EXPECT_TRUE(Has(errors[0], "Le tue modifiche all'articolo 3 sono negli appunti"));
}

INSTANTIATE_ON_BOTH_BACKENDS(ConflictWindowTest);

// What a server alone does.
class ServerWindowTest : public ConflictWindowTest {};

// The server stops while the user types and comes back: the save fails with the cause in
// Italian and the text stays in the editor; once it is back the next save stores it, and news
// of other programs' saves come again on the new session.
TEST_P(ServerWindowTest, AServerThatStopsWhileTypingLosesNothing) {
  OpenBoth();
  TypeAtEnd(window->RichMemo1, " scritto senza server");
  PgServer::Shared().Stop();
  RunPendingEvents();  // the window hears its socket close
  SaveByKey();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(Has(errors[0], "server")) << errors[0];
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre scritto senza server");
  EXPECT_TRUE(window->RichMemo1.Modified());

  PgServer::Shared().Start();
  SaveByKey();
  EXPECT_EQ(errors.size(), 1u) << errors.back();
  EXPECT_TRUE(Has(Stored("testomemo"), "memo tre scritto senza server"));
  EXPECT_FALSE(window->RichMemo1.Modified());

  other = std::make_unique<ArticleStore>(Tender());
  other->ZTable1.MoveTo(3);
  OtherSaves("memo dell'altro");
  ASSERT_TRUE(RunUntil([&] { return Plain(window->RichMemo1) == "memo dell'altro"; }))
      << "no news on the new session: " << Plain(window->RichMemo1);
}

INSTANTIATE_TEST_SUITE_P(, ServerWindowTest, ::testing::Values(Backend::PostgreSql));

}  // namespace
}  // namespace pattario
