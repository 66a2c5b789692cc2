#pragma once
// A main window over a real database file in a temporary folder, or a database on the tests'
// private PostgreSQL server, for GUI tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "platform/data/connection.h"
#include "platform/gtk/errormessage.h"
#include "store/tendercopy.h"
#include "tests/support/articledb.h"
#include "tests/support/pgserver.h"
#include "tests/support/gui.h"
#include "tests/support/scripteddialogs.h"

namespace pattario::testing {

inline std::string Rtf(const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 FreeSans;}}\\f0\\fs20 " + body + "}";
}

inline std::vector<ArticleRow> ThreeArticles() {
  return {
      {2, "Oggetto dell'appalto", Rtf("testo due"), Rtf("memo due"), 1, "Generalit\xc3\xa0"},
      {1, "Definizioni", Rtf("testo uno"), Rtf("memo uno"), 1, "Generalit\xc3\xa0"},
      {3, "Ammontare", Rtf("testo tre"), Rtf("memo tre"), 2, "Prezzi"},
  };
}

inline std::string Plain(RichMemo& memo) { return memo.Text(); }

// Types text at the caret as the text view does for keystrokes and pastes: one user action.
inline void TypeInto(RichMemo& memo, const std::string& text) {
  Glib::RefPtr<Gtk::TextBuffer> buffer = memo.Buffer();
  buffer->begin_user_action();
  buffer->insert_interactive_at_cursor(text, true);
  buffer->end_user_action();
  RunPendingEvents();
}

// Types at the end of the text.
inline void TypeAtEnd(RichMemo& memo, const std::string& text) {
  memo.SetSelStart(memo.CharCount());
  TypeInto(memo, text);
}

class MainWindowTest : public ::testing::Test {
 public:
  void Open(const std::vector<ArticleRow>& rows) {
    db = std::make_unique<TempArticleDb>(rows);
    OpenWindow(db->Path());
    server.reset();
  }
  // The same articles (idx as the file's row ids) in a database of its own on the tests'
  // private PostgreSQL server, made as pattario-cli init and copy make one; `db` stays the
  // file they came from.
  void OpenOnServer(const std::vector<ArticleRow>& rows) {
    PattarioF = nullptr;
    window.reset();  // its session goes before its database
    db = std::make_unique<TempArticleDb>(rows);
    server = std::make_unique<PgDatabase>();
    server->Client().Exec(ServerArticleSchema());
    {
      Connection from(db->Path());
      Connection to(server->Uri());
      to.Execute("BEGIN");
      CopyTender(from, to);
      to.Execute("COMMIT");
    }
    OpenWindow(server->Uri());
  }
  // Where the window's articles are: the file's path, or the server database's URI.
  std::string Tender() const { return server ? server->Uri() : db->Path(); }
  // One column of article numArti as the window's database holds it now (null reads as
  // empty), and how many articles it holds where `condition` is true.
  std::optional<std::string> Stored(int numArti, const std::string& column) const {
    if (!server) return db->Column(numArti, column);
    const auto rows =
        server->Client().Query("SELECT " + column + " FROM pattcga WHERE NumArti = $1", {std::to_string(numArti)});
    if (rows.empty()) return std::nullopt;
    return rows[0][0].value_or("");
  }
  int StoredCount(const std::string& condition = "true") const {
    if (!server) return db->Count(condition);
    return std::stoi(server->Client().Value("SELECT count(*) FROM pattcga WHERE " + condition).value_or("-1"));
  }
  void OpenWindow(const std::string& tender) {
    window = std::make_unique<TPattarioF>(tender);
    PattarioF = window.get();
    ShowAndSettle(*window);
    static bool handlerInstalled = false;
    if (!handlerInstalled) InstallDefaultErrorHandler();
    handlerInstalled = true;
    dialogs.box = [this](BoxKind, const std::string& text) {
      errors.push_back(text);
      return ErrorAnswer::Ok;
    };
  }
  void TearDown() override {
    PattarioF = nullptr;
    window.reset();
    RunPendingEvents();
  }
  void Press(TNavigateBtn button) {
    window->DBNavigator1.Button(button).clicked();
    RunPendingEvents();
  }
  void Click(Gtk::Button& button) {
    button.clicked();
    RunPendingEvents();
  }
  bool Enabled(TNavigateBtn button) { return window->DBNavigator1.Button(button).is_sensitive(); }

  ScriptedDialogs dialogs;  // declared first: it outlives the windows that ask it
  std::unique_ptr<TempArticleDb> db;
  std::unique_ptr<PgDatabase> server;  // declared before the window: it outlives its sessions
  std::unique_ptr<TPattarioF> window;
  std::vector<std::string> errors;
};

// The same window tests on a file and on a server (INSTANTIATE_ON_BOTH_BACKENDS).
class MainWindowOnEitherBackend : public MainWindowTest, public ::testing::WithParamInterface<Backend> {
 public:
  void OpenOnBackend(const std::vector<ArticleRow>& rows) {
    if (GetParam() == Backend::PostgreSql)
      OpenOnServer(rows);
    else
      Open(rows);
  }
};

}  // namespace pattario::testing
