// The main window over a tender on a PostgreSQL server (a private server started by the test):
// the start that fails, with its cause in Italian and the URI without its password; the title
// bar and the recent tenders naming the database; the commands that work on the whole tender.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>

#include "app/pattariop_publish.h"
#include "app/tenders.h"
#include "platform/data/connection.h"
#include "platform/gtk/question.h"
#include "store/recenttenders.h"
#include "tests/support/environment.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/menus.h"
#include "tests/support/pgserver.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/support/tenders_fixture.h"

namespace pattario::testing {
namespace {

class ServerTendersTest : public TendersFixture {
 protected:
  ServerTendersTest() : TendersFixture("server-tenders") {
    environment.Set("XDG_DATA_HOME", (dir.Path() / "data").string());
  }
  ~ServerTendersTest() override { tenders.reset(); }  // its session goes before its database

  // The rows put on the server database through pattario-cli copy, from a file made for it.
  void Fill(const std::vector<ArticleRow>& rows) {
    const std::string source = dir.File("sorgente.sdb");
    std::filesystem::remove(source);
    CreateArticleDb(source, rows);
    const CommandResult copied = RunArgv({PATTARIO_CLI, "copy", source, database.Uri()});
    ASSERT_EQ(copied.status, 0) << copied.output;
  }
  PgDatabase database;
};

TEST_F(ServerTendersTest, AServerThatCannotBeUsedAtStartIsNamedWithoutItsPasswordAndItsCause) {
  PgClient(PgServer::Shared().Uri("postgres"))
      .Exec(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") +
            PgServer::kPasswordRole + "') THEN CREATE ROLE " + PgServer::kPasswordRole +
            " LOGIN PASSWORD 'giusta'; END IF; END $$");
  const std::string socket = PgServer::Shared().SocketFolder();
  const std::string nobodyListens = dir.File("nessun-server");
  std::filesystem::create_directories(nobodyListens);
  struct Case {
    std::string name;
    std::string uri;
    std::string shown;  // the URI as the message names it
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"wrong URI", "postgresql://server%zz/appalti", "postgresql://server%zz/appalti",
       "l'indirizzo del database non \u00e8 valido"},
      {"server refusing connections", "postgresql:///appalti?host=" + nobodyListens + "&user=pattario",
       "postgresql:///appalti?host=" + nobodyListens + "&user=pattario", "il server non risponde"},
      {"wrong password in the user part",
       "postgresql://" + std::string(PgServer::kPasswordRole) + ":sbagliata@/" + database.Name() + "?host=" + socket,
       "postgresql://" + std::string(PgServer::kPasswordRole) + "@/" + database.Name() + "?host=" + socket,
       "accesso negato"},
      {"wrong password as a parameter",
       "postgresql:///" + database.Name() + "?host=" + socket + "&user=" + PgServer::kPasswordRole +
           "&password=sbagliata",
       "postgresql:///" + database.Name() + "?host=" + socket + "&user=" + PgServer::kPasswordRole,
       "accesso negato"},
      {"missing database", PgServer::Shared().Uri("non_esiste"), PgServer::Shared().Uri("non_esiste"),
       "il database non esiste sul server"},
      {"missing table", database.Uri(), database.Uri(),
       "la tabella \u00abpattcga\u00bb non esiste sul server (le tabelle di un capitolato si creano con "
       "\u00abpattario-cli init\u00bb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    dialogs.among = [&](const std::string& text, const std::vector<std::string>& buttons) {
      texts.push_back(text);
      EXPECT_EQ(buttons, (std::vector<std::string>{"_Apri un altro file\u2026", "_OK"}));
      return std::size_t{1};
    };
    tenders = OpenFirstTender(c.uri);
    EXPECT_EQ(tenders, nullptr);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Impossibile aprire il database \u00ab" + c.shown + "\u00bb", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(c.cause), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].find("sbagliata"), std::string::npos) << texts[0];
    // No file is made for a URI.
    EXPECT_FALSE(std::filesystem::exists("postgresql:"));

    // The program itself, without a display: the same message on standard output, status 1.
    const CommandResult run = RunArgv({"env", "-u", "DISPLAY", PATTARIO_BIN, c.uri});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, texts[0] + "\n");
  }
}

TEST_F(ServerTendersTest, TheTitleAndTheRecentTendersNameTheDatabaseAndKeepTheUriWithoutItsPassword) {
  Fill(ThreeArticles());
  const std::string file = dir.File("locale.sdb");
  CreateArticleDb(file, ThreeArticles());
  // libpq takes a password it does not need (the role is trusted): it must not be kept.
  const std::string withPassword = database.Uri() + "&password=segreta";
  Start(withPassword);
  EXPECT_EQ(tenders->Main().get_title(), "Pattario \u2014 " + database.Name());
  EXPECT_EQ(tenders->Main().TenderPath(), database.Uri());
  EXPECT_EQ(RecentTenders().Paths(), (std::vector<std::string>{database.Uri()}));

  chosen = {file};
  Activate({"Capitolato", "Apri\u2026"});
  EXPECT_EQ(tenders->Main().TenderPath(), file);
  EXPECT_EQ(RecentTenders().Paths(), (std::vector<std::string>{file, database.Uri()}));

  std::vector<std::string> shown;
  for (const RecentItem& item : RecentItems()) {
    shown.push_back(item.text);
    EXPECT_TRUE(item.sensitive) << item.text;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"locale.sdb", database.Name()}));

  // Back to the server from the list.
  Activate({"Capitolato", "Recenti", database.Name()});
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(tenders->Main().TenderPath(), database.Uri());
  EXPECT_EQ(tenders->Main().get_title(), "Pattario \u2014 " + database.Name());
  EXPECT_EQ(RecentTenders().Paths(), (std::vector<std::string>{database.Uri(), file}));
  // The same server again is the open tender: nothing happens.
  EXPECT_TRUE(tenders->Open(withPassword));
  EXPECT_EQ(tenders->Main().TenderPath(), database.Uri());
  const std::string list = ReadFile(std::filesystem::path(RecentTendersPath()));
  EXPECT_EQ(list.find("segreta"), std::string::npos) << list;
}

TEST_F(ServerTendersTest, PropertiesACopyAsAFileAndAReplacementWorkOnTheServer) {
  Fill({{1, "Oggetto (D.Lgs. 50/2016)", Rtf("Ai sensi del D.Lgs. 50/2016."),
         Rtf("Ai sensi del {\\b D.Lgs. 50/2016}, citt\\u224 ."), 1, "Norme"},
        {2, "Consegna", Rtf("Nulla."), Rtf("Nulla."), 1, "Norme"}});
  Start(database.Uri());
  TPattarioF& window = tenders->Main();

  // The document's properties: stored on the server, the title bar names the document.
  dialogs.modal = [](Gtk::Dialog& dialog) {
    auto& properties = dynamic_cast<DocumentPropertiesDialog&>(dialog);
    properties.TitleEntry.set_text("Capitolato \u00abscuola\u00bb");
    properties.AuthorEntry.set_text("Ufficio tecnico");
    return static_cast<int>(Gtk::RESPONSE_OK);
  };
  Activate({"Capitolato", "Propriet\u00e0 del documento\u2026"});
  dialogs.modal = nullptr;
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(database.Client().Value("SELECT valore FROM proprieta_documento WHERE chiave = 'titolo'"),
            "Capitolato \u00abscuola\u00bb");
  EXPECT_EQ(window.get_title(), "Pattario \u2014 Capitolato \u00abscuola\u00bb");

  // "Salva una copia come...": a SQLite file with every article and the properties.
  const std::string copy = dir.File("copia.sdb");
  chosen = {copy};
  Activate({"Capitolato", "Salva una copia come\u2026"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Copia del capitolato salvata in \u00ab" + copy + "\u00bb.");
  {
    SQLite::Database file(copy, SQLite::OPEN_READONLY);
    EXPECT_EQ(file.execAndGet("SELECT count(*) FROM pattcga").getInt(), 2);
    EXPECT_EQ(file.execAndGet("SELECT testomemo FROM pattcga WHERE NumArti = 1").getString(),
              Rtf("Ai sensi del {\\b D.Lgs. 50/2016}, citt\\u224 ."));
    EXPECT_EQ(file.execAndGet("SELECT valore FROM proprieta_documento WHERE chiave = 'autore'").getString(),
              "Ufficio tecnico");
  }
  errors.clear();

  // "Sostituisci": on the server, the copy kept first beside the recovery files.
  window.ShowReplaceDialog();
  ReplaceDialog& replace = *window.ReplaceWindow();
  replace.FindEntry.set_text("D.Lgs. 50/2016");
  replace.ReplacementEntry.set_text("D.Lgs. 36/2023");
  replace.FindButton->clicked();
  RunPendingEvents();
  ASSERT_EQ(replace.Chosen().size(), 3u);  // TestoArti, testomemo, the title
  replace.ReplaceButton->clicked();
  RunPendingEvents();
  ASSERT_EQ(errors.size(), 1u);
  const std::string backup = (dir.Path() / "data" / "pattario" / "recupero" /
                              (database.Name() + ".sdb.prima-della-sostituzione"))
                                 .string();
  EXPECT_NE(errors[0].find("Copia del database prima della sostituzione: \u00ab" + backup + "\u00bb"),
            std::string::npos)
      << errors[0];
  EXPECT_EQ(database.Client().Value("SELECT DesArti FROM pattcga WHERE NumArti = 1"), "Oggetto (D.Lgs. 36/2023)");
  SQLite::Database kept(backup, SQLite::OPEN_READONLY);
  EXPECT_EQ(kept.execAndGet("SELECT DesArti FROM pattcga WHERE NumArti = 1").getString(), "Oggetto (D.Lgs. 50/2016)");
  replace.hide();
}

// Two pattario processes on one server database, driven from outside by the two-programs
// script: B's save over A's asks, no answer loses a text, and an idle B follows A's saves (the
// server's notices).
TEST(ServerScriptTest, TwoProgramsOnOneServerAskInsteadOfOverwriting) {
  PgDatabase database;
  ScopedEnvironment environment;
  environment.Set("PATTARIO_TEST_SERVER_URI", database.Uri());
  environment.Set("PATTARIO_BUILD_DIR", std::filesystem::path(PATTARIO_BIN).parent_path().string());
  const CommandResult run = RunArgv({"bash", PATTARIO_SOURCE_DIR "/tests/scripts/conflict_two_programs.sh"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("two programs test passed"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pattario::testing
