// Many tenders in one program: opening another file through the menu (the pending edit asked
// about and stored in its own file), a file that cannot be used, the recent files, a copy made
// while editing, new files, the title bar, and the first start without the file.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <fstream>

#include "app/tenders.h"
#include "platform/gtk/question.h"
#include "platform/gtk/tenderchooser.h"
#include "store/recenttenders.h"
#include "tests/support/environment.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/menus.h"
#include "tests/support/tempdir.h"
#include "tests/support/tenders_fixture.h"

namespace pattario::testing {
namespace {

// Opens its own read-only connection, so it counts what has reached the file and not what the
// program still holds in an edit.
int ArticleCount(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  return db.execAndGet("SELECT count(*) FROM pattcga").getInt();
}

// Gives the stored RTF of the article, or an empty string when the file has no article with that
// number.
std::string Memo(const std::string& path, int numArti) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  SQLite::Statement query(db, "SELECT testomemo FROM pattcga WHERE NumArti = ?");
  query.bind(1, numArti);
  return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

class TendersTest : public TendersFixture {
 protected:
  // The base and the two paths below are initialised before this body, so the files can be made
  // here. Article 7 exists only in the second file and 1 to 3 only in the first, so a memo stored
  // in the wrong place cannot be taken for a right one.
  TendersTest() : TendersFixture("tenders") {
    CreateArticleDb(first, ThreeArticles());
    CreateArticleDb(second, {{7, "Altro capitolato", Rtf("sette"), Rtf("memo sette"), 1, "Unico"}});
  }

  std::string first = dir.File("primo.sdb");
  std::string second = dir.File("secondo.sdb");
};

// Edits the first file, opens the second from the menu and checks three things: the question, the
// file that received the edit, and the window on the new tender.
TEST_F(TendersTest, OpeningAnotherFileAsksAboutTheEditAndStoresItInItsOwnFile) {
  Start(first);
  EXPECT_EQ(tenders->Main().get_title(), "Pattario \u2014 primo.sdb");
  // The window stands on article 3, the one named in the question below. Typing alone is enough to
  // put the star in the title.
  TypeAtEnd(tenders->Main().RichMemo1, " aggiunto");
  EXPECT_EQ(tenders->Main().get_title(), "Pattario \u2014 primo.sdb *");
  // The file the chooser will answer with; it has to be set before the menu item is activated,
  // since the dialog is answered during the call.
  chosen = {second};
  Activate({"Capitolato", "Apri\u2026"});

  ASSERT_EQ(questions, std::vector<std::string>{"Salvare le modifiche all'articolo 3?"});
  EXPECT_TRUE(errors.empty());
  // Main() is asked again after the change, and the global pointer must agree with it: a reference
  // taken before could belong to the earlier tender.
  TPattarioF& now = tenders->Main();
  EXPECT_EQ(now.TenderPath(), second);
  EXPECT_EQ(PattarioF, &now);
  EXPECT_EQ(now.get_title(), "Pattario \u2014 secondo.sdb");
  EXPECT_EQ(now.DBEdit2.get_text(), "Altro capitolato");
  EXPECT_EQ(Plain(now.RichMemo1), "memo sette");
  // The history starts empty, so an undo cannot bring the first tender's text into the second.
  EXPECT_FALSE(now.RichMemo1.CanUndo());
  EXPECT_NE(Memo(first, 3).find("aggiunto"), std::string::npos);
  EXPECT_EQ(Memo(second, 7).find("aggiunto"), std::string::npos);
  EXPECT_EQ(now.DocumentOutline().Articles.size(), 1u);
}

// Three unusable files, then "Annulla" to the question. In each of these the window, the typed
// text and the stored file must stay as they were.
TEST_F(TendersTest, SteppingBackOrAFileThatCannotBeUsedLeavesTheOpenTenderAsItWas) {
  const std::string notADatabase = dir.File("appunti.sdb");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // program tries the file.
  std::ofstream(notADatabase) << "non sono un database";
  // A valid database without the articles' table, which has to be told apart from a file that is
  // no database at all. The braces below close the connection before the file is used.
  const std::string noArticles = dir.File("vuoto.sdb");
  { SQLite::Database db(noArticles, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); db.exec("CREATE TABLE x (a)"); }
  struct Case {
    std::string path;
    std::string cause;
  };
  Start(first);
  TypeAtEnd(tenders->Main().RichMemo1, " mio");
  TPattarioF* before = &tenders->Main();
  for (const Case& c : std::vector<Case>{{notADatabase, "non \u00e8 un database"},
                                         {noArticles, "Tabella \u00abpattcga\u00bb non trovata"},
                                         {dir.File("manca/altro.sdb"), "il file non esiste"}}) {
    SCOPED_TRACE(c.path);
    // Each case looks at its own message only; the question list is not cleared, so it must stay
    // empty through the whole loop.
    errors.clear();
    chosen = {c.path};
    Activate({"Capitolato", "Apri\u2026"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.path), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.cause), std::string::npos) << errors[0];
    EXPECT_TRUE(questions.empty());  // the file is tried before the open one is touched
    // The address is compared, not the path: the window must be the very same object.
    EXPECT_EQ(&tenders->Main(), before);
    EXPECT_EQ(Plain(before->RichMemo1), "memo tre mio");
  }
  // "Annulla" to the question keeps the tender and the edit.
  answer = Answer::Cancel;
  chosen = {second};
  Activate({"Capitolato", "Apri\u2026"});
  // This is the first question of the test, as the three failures above asked nothing.
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(&tenders->Main(), before);
  EXPECT_TRUE(before->RichMemo1.Modified());
  // The file still holds the text it was made with: the edit lives only in the editor.
  EXPECT_EQ(Memo(first, 3), Rtf("memo tre"));
}

// Opens three files in turn and deletes the oldest. A deleted file stays in the list, insensitive,
// with its full path in the hint.
TEST_F(TendersTest, RecentFilesNewestFirstAMissingOneGreyedWithItsPath) {
  const std::string gone = dir.File("sparito.sdb");
  CreateArticleDb(gone);
  // Opening at the start counts as well as opening from the menu, which is why this file ends up
  // third in the list.
  Start(gone);
  chosen = {first};
  Activate({"Capitolato", "Apri\u2026"});
  chosen = {second};
  Activate({"Capitolato", "Apri\u2026"});
  std::filesystem::remove(gone);
  EXPECT_EQ(RecentTenders().Paths(), (std::vector<std::string>{second, first, gone}));

  std::vector<std::string> shown;
  // The items are built from the files as they are now, so the deletion made just before is seen.
  for (const RecentItem& item : RecentItems()) {
    shown.push_back(item.text);
    const bool isGone = item.text == "sparito.sdb";
    EXPECT_EQ(item.sensitive, !isGone);
    if (isGone) {
      EXPECT_EQ(item.tooltip, gone + " (il file non esiste)");
    }
  }
  // The items show the bare file names, and those are the labels by which the menu is used next.
  EXPECT_EQ(shown, (std::vector<std::string>{"secondo.sdb", "primo.sdb", "sparito.sdb"}));

  // Back to the first file from the list: it comes first again.
  Activate({"Capitolato", "Recenti", "primo.sdb"});
  EXPECT_EQ(tenders->Main().TenderPath(), first);
  // Opening a file already in the list moves it to the front and leaves the list at three entries.
  EXPECT_EQ(RecentTenders().Paths(), (std::vector<std::string>{first, second, gone}));
}

// Copies a tender with an unfinished edit, then tries to copy it onto itself.
TEST_F(TendersTest, ACopyMadeWhileEditingHoldsEveryArticleAndNeverReplacesTheOpenFile) {
  Start(first);
  TypeAtEnd(tenders->Main().RichMemo1, " copiato");
  const std::string copy = dir.File("copie/copia.sdb");
  chosen = {copy};
  Activate({"Capitolato", "Salva una copia come\u2026"});
  // Notices arrive in the same list as the errors, so here one entry means success.
  ASSERT_EQ(errors, std::vector<std::string>{"Copia del capitolato salvata in \u00ab" + copy + "\u00bb."});
  // The pending edit is asked about first, which is how it can be part of the copy.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(ArticleCount(copy), 3);
  EXPECT_NE(Memo(copy, 3).find("copiato"), std::string::npos);
  EXPECT_EQ(Memo(copy, 1), Rtf("memo uno"));
  EXPECT_EQ(tenders->Main().TenderPath(), first);  // the copy is not opened
  {
    // A file copied in the middle of a write could have the right count and still be damaged, so
    // SQLite checks its whole structure.
    SQLite::Database db(copy, SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  }

  // Onto the open file: refused, the file unchanged.
  errors.clear();
  // Size and number of articles are both taken again after the refusal, to show that the file was
  // neither emptied nor replaced.
  const std::uintmax_t size = std::filesystem::file_size(first);
  chosen = {first};
  Activate({"Capitolato", "Salva una copia come\u2026"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("capitolato aperto"), std::string::npos) << errors[0];
  EXPECT_EQ(std::filesystem::file_size(first), size);
  EXPECT_EQ(ArticleCount(first), 3);
}

// Makes a tender in each of the three ways and checks that the new file is opened with the right
// articles, then refuses to replace an existing one.
TEST_F(TendersTest, NewTenderEmptyOrACopyOfTheOpenOneOrOfAnotherFileIsOpened) {
  struct Case {
    std::size_t kind;  // the button: empty, a copy of this tender, a copy of another file
    std::vector<std::string> chosen;
    int articles;
  };
  Start(first);
  int made = 0;
  for (const Case& c : std::vector<Case>{{0, {}, 0}, {1, {}, 3}, {2, {second}, 1}}) {
    SCOPED_TRACE(c.kind);
    // The case before has opened an empty tender. The first file is opened again so that "a copy
    // of this tender" has three articles to copy.
    if (c.kind == 1) {
      Activate({"Capitolato", "Recenti", "primo.sdb"});
      ASSERT_EQ(tenders->Main().TenderPath(), first);
    }
    const std::string path = dir.File("nuovo" + std::to_string(++made));  // ".sdb" is added
    // The chooser's answers are used in order: for a copy of another file the source comes first,
    // then the name of the new one.
    chosen = c.chosen;
    chosen.push_back(path);
    // The lambda refers to the loop's case, so it may be called only during this iteration; a new
    // one is set at each round and again after the loop.
    dialogs.among = [&](const std::string&, const std::vector<std::string>&) { return c.kind; };
    Activate({"Capitolato", "Nuovo\u2026"});
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(tenders->Main().TenderPath(), path + ".sdb");
    EXPECT_EQ(ArticleCount(path + ".sdb"), c.articles);
    // The table in the window must agree with the count in the file, so the program is working on
    // the new tender and not on the one before.
    EXPECT_EQ(tenders->Main().ZTable1.RecordCount(), c.articles);
  }

  // A name completed with ".sdb" that exists is replaced only when the user says so.
  const std::string open = tenders->Main().TenderPath();
  // Picks the empty tender, the kind that would wipe out the articles if the existing file were
  // replaced.
  dialogs.among = [](const std::string&, const std::vector<std::string>&) { return std::size_t{0}; };
  questions.clear();
  answer = Answer::No;
  // Given without the extension: the test for an existing file has to be made on "primo.sdb", the
  // completed name.
  chosen = {dir.File("primo")};
  Activate({"Capitolato", "Nuovo\u2026"});
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("primo.sdb\u00bb esiste gi\u00e0"), std::string::npos) << questions[0];
  EXPECT_EQ(ArticleCount(first), 3);
  EXPECT_EQ(tenders->Main().TenderPath(), open);
}

// Runs the start once for each button of the question, numbered from 0 in the order in which they
// are shown.
TEST_F(TendersTest, FirstStartWithoutTheFileOffersFourAnswers) {
  struct Case {
    std::size_t answer;
    bool opens;
    int articles;  // made at the missing path by "vuoto"
  };
  for (const Case& c : std::vector<Case>{{0, true, 0}, {1, true, 0}, {2, true, 0}, {3, false, 0}}) {
    SCOPED_TRACE(c.answer);
    // A folder of its own for each answer, so a tender made by one case is not found by the next.
    const std::string missing = dir.File("assente" + std::to_string(c.answer) + "/datigenerali.sdb");
    std::vector<std::vector<std::string>> asked;
    dialogs.among = [&](const std::string& text, const std::vector<std::string>& buttons) {
      asked.push_back(buttons);
      EXPECT_NE(text.find("il file non esiste"), std::string::npos);
      return c.answer;
    };
    chosen = {second};
    // Gives the opened tender, or null when the user chooses to quit.
    tenders = OpenFirstTender(missing);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"Crea un capitolato _vuoto", "Crea il capitolato d'_esempio",
                                                  "_Apri un altro file\u2026", "E_sci"}));
    ASSERT_EQ(tenders != nullptr, c.opens);
    if (c.answer == 3) {
      // Quitting leaves nothing behind at the missing path.
      EXPECT_FALSE(std::filesystem::exists(missing));
    } else if (c.answer == 2) {
      EXPECT_EQ(tenders->Main().TenderPath(), second);
    } else if (c.answer == 1) {
      // The sample tender comes with articles, more than ten, unlike the empty one.
      EXPECT_GT(ArticleCount(missing), 10);
    } else {
      EXPECT_EQ(ArticleCount(missing), c.articles);
    }
    // The tender is closed and its events are run before the next start, so two programs are never
    // open together.
    tenders.reset();
    RunPendingEvents();
  }
}

// The path exists here but is unusable, so the question has other buttons: nothing is offered that
// would create a tender there.
TEST_F(TendersTest, AFileThatIsNotATenderAtStartOffersAnotherFile) {
  const std::string notADatabase = dir.File("appunti.sdb");
  std::ofstream(notADatabase) << "non sono un database";
  std::vector<std::string> asked;
  dialogs.among = [&](const std::string& text, const std::vector<std::string>& buttons) {
    asked.push_back(text);
    EXPECT_EQ(buttons, (std::vector<std::string>{"_Apri un altro file\u2026", "_OK"}));
    // Asks for another file. The chooser then gives a usable one, so the question is put only
    // once.
    return std::size_t{0};
  };
  chosen = {first};
  tenders = OpenFirstTender(notADatabase);
  ASSERT_NE(tenders, nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("non \u00e8 un database"), std::string::npos) << asked[0];
  EXPECT_EQ(tenders->Main().TenderPath(), first);
}

}  // namespace
}  // namespace pattario::testing
