// What a PostgreSQL server does that a SQLite file does not: idx from the sequence, texts that
// must be UTF-8, a session that must log in, a server that stops and comes back, rows another
// session holds, and the write counter that tells a program of other programs' commits.
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/data/connection.h"
#include "tests/support/environment.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class ServerTest : public DataTest {
 protected:
  Backend Kind() const override { return Backend::PostgreSql; }

  // The test's database as the server names it.
  std::string DatabaseName() const {
    const std::size_t start = Database().find(":///") + 4;
    return Database().substr(start, Database().find('?') - start);
  }

  // The article's title changed and posted, as the window's title field does.
  static void PostTitle(Table& table, const std::string& title) {
    table.Edit();
    table.FieldByName("DesArti").SetAsString(title);
    table.Post();
  }

  // Waits on the connection's socket as the window does, up to `limit`, for news of a write.
  static bool NewsWithin(Connection& connection, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (connection.TakeChangeNews()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd watched{connection.ChangesSocket(), POLLIN, 0};
      if (watched.fd < 0) return false;
      poll(&watched, 1, static_cast<int>(left.count()));
    }
  }

  // The message of opening `uri` (a failure expected).
  static std::string OpeningError(const std::string& uri) {
    try {
      Connection connection(uri);
      ADD_FAILURE() << "opened " << uri;
    } catch (const DatabaseError& e) {
      return e.what();
    }
    return {};
  }
};

TEST_F(ServerTest, IdxComesFromTheSequenceAndIsNeverWrittenByTheRecordSet) {
  CreateDb();
  const auto first = AddArticle(1, "uno");
  Exec("INSERT INTO pattcga (idx, NumArti) VALUES (41, 2)");  // a copy keeps its numbers...
  Exec("SELECT setval(pg_get_serial_sequence('pattcga', 'idx'), 41)");  // ...and moves the sequence on
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Last();
  table->Insert();
  table->FieldByName("NumArti").SetAsInteger(3);
  table->Post();
  EXPECT_EQ(table->CurrentRowId(), 42);
  EXPECT_EQ(table->FieldByName("idx").AsInteger(), 42);
  EXPECT_EQ(Stored(42, "NumArti"), "3");
  table->Insert();
  table->Post();  // an empty record: DEFAULT VALUES, the sequence fills idx
  EXPECT_EQ(table->CurrentRowId(), 43);
  EXPECT_EQ(StoredCount("idx IS NULL"), 0);
  EXPECT_EQ(Stored(first, "DesArti"), "uno");
}

// PostgreSQL stores UTF-8 only, and libpq would cut a text at a NUL byte: both are refused with
// a message, the record keeps its state and every pending change, and nothing is stored.
TEST_F(ServerTest, TextsThatAreNotUtf8OrHoldANulByteAreRefusedAndKept) {
  CreateDb();
  const auto id = AddArticle(1, "uno", "testo");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  struct Case {
    const char* field;
    std::string text;
    const char* message;
  };
  for (const Case& c : {Case{"DesArti", "citt\xE0", "UTF-8"}, Case{"TestoArti", std::string("a\0b", 3), "byte 0"},
                        Case{"TestoArti", "\xC3", "UTF-8"}, Case{"DesArti", std::string(511, 'x'), "pi\u00f9 lungo"}}) {
    SCOPED_TRACE(c.field);
    table->Edit();
    table->FieldByName("DesCap").SetAsString("capitolo");
    table->FieldByName(c.field).SetAsString(c.text);
    try {
      table->Post();
      ADD_FAILURE() << "stored";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), c.message));
      EXPECT_TRUE(Contains(e.what(), "Impossibile salvare il record"));
      EXPECT_TRUE(Contains(e.what(), Database()));
    }
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_EQ(table->FieldByName(c.field).AsString(), c.text);
    EXPECT_EQ(table->FieldByName("DesCap").AsString(), "capitolo");
    EXPECT_FALSE(connection.InTransaction());
    table->Cancel();
  }
  EXPECT_EQ(Stored(id, "DesArti"), "uno");
  EXPECT_EQ(Stored(id, "TestoArti"), "testo");
  EXPECT_EQ(Stored(id, "DesCap"), std::nullopt);
}

TEST_F(ServerTest, OpeningFailuresSayWhatIsWrong) {
  CreateDb();
  PgServer& server = PgServer::Shared();
  const std::string folder = server.SocketFolder();
  PgDatabase latin;
  PgClient admin(server.Uri("postgres"));
  admin.Exec("DROP DATABASE \"" + latin.Name() + "\"");
  admin.Exec("CREATE DATABASE \"" + latin.Name() + "\" ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
  TempDir empty("nessun-server");
  struct Case {
    std::string uri;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"postgresql:///manca?host=" + folder + "&user=pattario", "il database non esiste sul server"},
      {"postgresql:///postgres?host=" + folder + "&user=nessuno", "l'utente non esiste sul server"},
      {"postgresql:///postgres?host=" + empty.Path().string(), "il server non risponde"},
      {"postgresql://[::1/x", "l'indirizzo del database non \u00e8 valido"},
      {"postgresql:///postgres?host=" + folder + "&porta=1", "l'indirizzo del database non \u00e8 valido"},
      {server.Uri(latin.Name()), "non \u00e8 in UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const std::string message = OpeningError(c.uri);
    EXPECT_TRUE(Contains(message, "Impossibile aprire il database"));
    EXPECT_TRUE(Contains(message, c.message));
  }
}

// The password comes from where libpq reads it (the URI, PGPASSWORD, ~/.pgpass): a wrong one is
// said as such, and no message ever shows it.
TEST_F(ServerTest, APasswordIsReadAsLibpqReadsItAndNeverShown) {
  const std::string role = PgServer::kPasswordRole;
  CreateDb("CREATE ROLE " + role + " LOGIN PASSWORD 'giusta'; GRANT ALL ON ALL TABLES IN SCHEMA public TO " + role);
  // postgresql://ROLE[:PASSWORD]@/DATABASE?host=SOCKETS
  const std::string rest = "@/" + DatabaseName() + "?host=" + PgServer::Shared().SocketFolder();
  const std::string base = "postgresql://" + role;
  ScopedEnvironment environment;
  environment.Set("PGPASSWORD", std::nullopt);
  environment.Set("PGPASSFILE", (Folder() / "nessuno").string());
  const std::string wrong = OpeningError(base + ":sbagliata" + rest);
  EXPECT_TRUE(Contains(wrong, "accesso negato"));
  EXPECT_TRUE(Contains(wrong, base + rest));
  EXPECT_EQ(wrong.find("sbagliata"), std::string::npos) << wrong;
  EXPECT_TRUE(Contains(OpeningError(base + rest), "accesso negato"));

  Connection inUri(base + ":giusta" + rest);
  EXPECT_EQ(inUri.Database(), base + rest);
  environment.Set("PGPASSWORD", "giusta");
  Connection fromEnvironment(base + rest);
  environment.Set("PGPASSWORD", std::nullopt);
  WriteFile(Folder() / "pgpass", "*:*:*:" + role + ":giusta\n");
  std::filesystem::permissions(Folder() / "pgpass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  environment.Set("PGPASSFILE", (Folder() / "pgpass").string());
  Connection fromPassFile(base + rest);
  EXPECT_TRUE(OpenArticles(fromPassFile)->IsEmpty());
}

TEST_F(ServerTest, UriWithoutPasswordKeepsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"postgresql://host/db", "postgresql://host/db"},
      {"postgresql://anna:segreta@host:5433/db", "postgresql://anna@host:5433/db"},
      {"postgres://anna:se:gr@eta@host/db?sslmode=require", "postgres://anna@host/db?sslmode=require"},
      {"postgresql:///db?host=/tmp/x&password=segreta&user=anna", "postgresql:///db?host=/tmp/x&user=anna"},
      {"postgresql:///db?password=segreta", "postgresql:///db"},
      {"postgresql://anna@host/db", "postgresql://anna@host/db"},
  };
  for (const auto& [uri, shown] : cases) EXPECT_EQ(UriWithoutPassword(uri), shown) << uri;
  EXPECT_TRUE(IsServerUri("postgresql://x/y"));
  EXPECT_TRUE(IsServerUri("postgres:///y"));
  EXPECT_FALSE(IsServerUri("/home/anna/postgresql://x"));
  EXPECT_FALSE(IsServerUri("datigenerali.sdb"));
}

TEST_F(ServerTest, ADatabaseWithoutTheSchemaOrTheKeyIsRefusedClearly) {
  Connection connection(Database());
  Table missing(connection, "pattcga", ArticleFieldDefs(), "NumArti");
  try {
    missing.Open();
    FAIL() << "opened a missing table";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "Tabella \u00abpattcga\u00bb non trovata nel database"));
  }
  Exec("CREATE TABLE testo (testo text)");
  Table noKey(connection, "testo", {{"testo", ftMemo}});
  try {
    noKey.Open();
    FAIL() << "opened a table without idx";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "non ha la colonna \u00abidx\u00bb"));
    EXPECT_TRUE(Contains(e.what(), "pattario-cli init"));
  }
  Exec("ALTER TABLE testo ADD COLUMN idx integer");
  try {
    noKey.Open();
    FAIL() << "opened a table whose idx is no key";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "non \u00e8 una chiave"));
  }
  Exec("ALTER TABLE testo DROP COLUMN idx; ALTER TABLE testo ADD COLUMN idx serial PRIMARY KEY");
  EXPECT_NO_THROW(noKey.Open());
}

// A database the server keeps read-only opens for reading, and every change is refused with a
// message before anything is typed.
TEST_F(ServerTest, AReadOnlyDatabaseOpensForReadingAndRefusesChanges) {
  CreateDb();
  AddArticle(1, "uno");
  Exec("ALTER DATABASE \"" + DatabaseName() + "\" SET default_transaction_read_only = on");
  Connection connection(Database());
  EXPECT_EQ(connection.ReadOnlyReason(), "il server \u00e8 in sola lettura");
  auto table = OpenArticles(connection);
  EXPECT_EQ(table->FieldByName("DesArti").AsString(), "uno");
  EXPECT_FALSE(table->CanModify());
  for (auto operation : {&Table::Edit, &Table::Insert, &Table::Delete}) {
    try {
      (table.get()->*operation)();
      ADD_FAILURE() << "changed a read-only database";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "il server \u00e8 in sola lettura"));
    }
  }
  EXPECT_EQ(table->State(), dsBrowse);
}

// The server stops under an open record set: the edit stays, the message names the cause, and
// once the server is back the next post succeeds (the session is made again).
TEST_F(ServerTest, AServerThatStopsAndComesBackLosesNothing) {
  CreateDb();
  const auto id = AddArticle(5, "cinque", "testo");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("TestoArti").SetAsString("scritto mentre il server si ferma");
  PgServer::Shared().Stop();
  try {
    table->Post();
    FAIL() << "posted to a stopped server";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "Impossibile salvare il record"));
    EXPECT_TRUE(Contains(e.what(), "server")) << e.what();
  }
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("TestoArti").AsString(), "scritto mentre il server si ferma");
  try {
    table->Post();  // still down: said again, the same way
    FAIL() << "posted to a stopped server";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "il server non risponde")) << e.what();
  }
  PgServer::Shared().Start();
  table->Post();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Stored(id, "TestoArti"), "scritto mentre il server si ferma");
}

// The window's look at the database each second (under NoWait) never connects again: a lost
// session fails it at once, and the user's next command connects.
TEST_F(ServerTest, ALookNoOneAskedForNeverConnectsAgain) {
  CreateDb();
  AddArticle(1, "uno");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  PgServer::Shared().Stop();
  PgServer::Shared().Start();
  {
    Connection::NoWait noWait(connection);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(table->CatchUpWithFile(), DatabaseError);
    EXPECT_THROW(table->CatchUpWithFile(), DatabaseError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  EXPECT_FALSE(table->CatchUpWithFile());
  PostTitle(*table, "dopo");
  EXPECT_EQ(StoredCount("DesArti = 'dopo'"), 1);
}

// Statements are prepared once per session; a table its administrator altered meanwhile (a
// column's type changed) is read as it is now, not refused.
TEST_F(ServerTest, ATableAlteredWhileOpenIsReadAsItIsNow) {
  CreateDb();
  const auto id = AddArticle(1, "uno", "testo");
  Connection connection(Database());
  auto table = OpenArticles(connection);
  table->Refresh();
  Exec("ALTER TABLE pattcga ALTER COLUMN DesCap TYPE text, ALTER COLUMN NumCap TYPE bigint");
  Exec("UPDATE pattcga SET DesCap = 'dopo la modifica', NumCap = 4");
  table->Refresh();
  EXPECT_EQ(table->FieldByName("DesCap").AsString(), "dopo la modifica");
  EXPECT_EQ(table->FieldByName("NumCap").AsInteger(), 4);
  PostTitle(*table, "ancora");
  EXPECT_EQ(Stored(id, "DesArti"), "ancora");
}

// A row another session holds (SELECT ... FOR UPDATE in an open transaction) is waited for as
// long as the connection waits for a lock, then the post fails, nothing lost; once released the
// post succeeds.
TEST_F(ServerTest, ARowHeldByAnotherSessionFailsThePostAfterTheTimeout) {
  CreateDb();
  const auto id = AddArticle(5, "cinque");
  Connection connection(Database(), 300);
  auto table = OpenArticles(connection);
  table->Edit();
  table->FieldByName("DesArti").SetAsString("in attesa");
  PgClient other = Client();
  other.Exec("BEGIN");
  other.Query("SELECT 1 FROM pattcga WHERE idx = $1 FOR UPDATE", {std::to_string(id)});
  const auto start = std::chrono::steady_clock::now();
  try {
    table->Post();
    FAIL() << "posted over a held row";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "bloccato da un altro posto di lavoro"));
    EXPECT_EQ(e.SqlState(), "55P03");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_FALSE(connection.InTransaction());
  other.Exec("COMMIT");
  table->Post();
  EXPECT_EQ(Stored(id, "DesArti"), "in attesa");
}

// The write counter changes with other sessions' commits only, as SQLite's data_version does;
// without its table (a database not made by init) every reading differs.
TEST_F(ServerTest, TheFileVersionChangesWithOtherSessionsCommitsOnly) {
  CreateDb();
  AddArticle(1, "uno");
  Connection mine(Database());
  auto table = OpenArticles(mine);
  const std::int64_t start = mine.FileVersion();
  EXPECT_EQ(mine.FileVersion(), start);
  PostTitle(*table, "mio");
  table->Insert();
  table->Post();
  table->Delete();
  EXPECT_EQ(mine.FileVersion(), start);
  EXPECT_TRUE(table->RowsAsInFile());
  Exec("UPDATE pattcga SET DesCap = 'altro'");
  const std::int64_t changed = mine.FileVersion();
  EXPECT_NE(changed, start);
  EXPECT_EQ(mine.FileVersion(), changed);
  EXPECT_FALSE(table->RowsAsInFile());
  Exec("UPDATE testo SET testo = 'x'");  // any table of the tender, even no row
  EXPECT_NE(mine.FileVersion(), changed);

  Exec("DROP TABLE pattario_versione CASCADE");
  Connection without(Database());
  EXPECT_NE(without.FileVersion(), without.FileVersion());
}

// Other sessions' writes reach a listening connection as notices, with no statement sent: its
// own writes do not, and a session made again after the server came back counts as news (what
// was sent meanwhile is lost). A database without the write counter has no notices to listen to.
TEST_F(ServerTest, OtherSessionsWritesArriveAsNotices) {
  CreateDb();
  AddArticle(1, "uno");
  Connection mine(Database());
  auto table = OpenArticles(mine);
  ASSERT_TRUE(mine.ListenForChanges());
  EXPECT_FALSE(mine.TakeChangeNews());
  PostTitle(*table, "mio");
  EXPECT_FALSE(NewsWithin(mine, std::chrono::milliseconds(300)));
  Exec("UPDATE pattcga SET DesCap = 'altro'");
  EXPECT_TRUE(NewsWithin(mine, std::chrono::seconds(5)));
  EXPECT_FALSE(mine.TakeChangeNews());  // told once
  Exec("INSERT INTO testo (testo) VALUES ('x')");  // any table of the tender
  EXPECT_TRUE(NewsWithin(mine, std::chrono::seconds(5)));

  PgServer::Shared().Stop();
  EXPECT_FALSE(NewsWithin(mine, std::chrono::seconds(5)));  // the socket closes: nothing to tell yet
  EXPECT_LT(mine.ChangesSocket(), 0);
  PgServer::Shared().Start();
  table->Refresh();  // the next statement connects again
  EXPECT_TRUE(mine.TakeChangeNews());
  Exec("DELETE FROM pattcga");
  EXPECT_TRUE(NewsWithin(mine, std::chrono::seconds(5)));  // listening again on the new session

  Exec("DROP TABLE pattario_versione CASCADE");
  Connection without(Database());
  EXPECT_FALSE(without.ListenForChanges());
}

// Who edits what: a mark one session holds is refused to another until released or until its
// session ends; a session that was lost holds nothing, and releasing its marks sends nothing
// (the server would warn of a lock it does not hold).
TEST_F(ServerTest, AnEditingMarkIsSeenByOtherSessionsAndGoesWithTheSession) {
  CreateDb();
  Connection mine(Database());
  auto other = std::make_unique<Connection>(Database());
  EXPECT_TRUE(mine.MarkEditing("pattcga", 5));
  EXPECT_TRUE(mine.MarkEditing("pattcga", 5));  // held already
  EXPECT_FALSE(other->MarkEditing("pattcga", 5));
  EXPECT_TRUE(other->MarkEditing("pattcga", 6));
  EXPECT_TRUE(other->MarkEditing("testo", 5));  // another table's row
  mine.UnmarkEditing("pattcga", 5);
  EXPECT_TRUE(other->MarkEditing("pattcga", 5));
  EXPECT_FALSE(mine.MarkEditing("pattcga", 5));
  mine.UnmarkEditing("pattcga", 5);  // never held here: the other's mark stays
  EXPECT_FALSE(mine.MarkEditing("pattcga", 5));
  other.reset();  // its session ends, and its marks with it (the server needs a moment)
  bool taken = false;
  for (int i = 0; i < 50 && !taken; ++i) {
    taken = mine.MarkEditing("pattcga", 5);
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(taken);

  PgServer::Shared().Stop();
  PgServer::Shared().Start();
  EXPECT_TRUE(mine.MarkEditing("pattcga", 7));  // a lost session: no mark, the edit goes on
  mine.UnmarkEditing("pattcga", 5);
  EXPECT_TRUE(mine.TableExists("pattcga"));  // connected again
  mine.UnmarkEditing("pattcga", 5);
  EXPECT_FALSE(Contains(PgServer::Shared().Log(), "you don't own a lock"));
  Connection third(Database());
  EXPECT_TRUE(third.MarkEditing("pattcga", 5));
}

}  // namespace
}  // namespace pattario::testing
