// The private PostgreSQL server of the tests: a socket in its own folder and no TCP port, run
// by an unprivileged user, a database of its own for each test, stopped and started again.
#include <sys/stat.h>

#include "tests/support/pgserver.h"

namespace pattario::testing {
namespace {

TEST(PgServerTest, AnswersOnItsOwnSocketOnlyAsTheTestRole) {
  PgDatabase database;
  PgClient client = database.Client();
  EXPECT_EQ(client.Value("SHOW listen_addresses"), "");
  EXPECT_EQ(client.Value("SHOW unix_socket_directories"), PgServer::Shared().SocketFolder());
  EXPECT_EQ(client.Value("SELECT current_user"), PgServer::kRole);
  EXPECT_EQ(client.Value("SELECT current_database()"), database.Name());
  EXPECT_EQ(client.Value("SHOW server_encoding"), "UTF8");
  // The cluster belongs to the user that runs it, never to root.
  struct stat folder {};
  ASSERT_EQ(stat((PgServer::Shared().Folder() / "data").c_str(), &folder), 0);
  EXPECT_NE(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_uid, geteuid() == 0 ? getpwnam("postgres")->pw_uid : geteuid());
}

TEST(PgServerTest, EachTestHasADatabaseOfItsOwn) {
  PgDatabase first, second;
  first.Client().Exec("CREATE TABLE solo_qui (x integer); INSERT INTO solo_qui VALUES (1)");
  EXPECT_EQ(first.Client().Value("SELECT count(*) FROM solo_qui"), "1");
  EXPECT_EQ(second.Client().Value("SELECT to_regclass('solo_qui') IS NULL"), "t");
  const std::string name = first.Name();
  { PgDatabase third; }
  EXPECT_EQ(PgClient(PgServer::Shared().Uri("postgres"))
                .Value("SELECT count(*) FROM pg_database WHERE datname = $1", {name}),
            "1");
}

TEST(PgServerTest, StopsAndStartsAgainWithTheDataKept) {
  PgDatabase database;
  database.Client().Exec("CREATE TABLE resta (x text); INSERT INTO resta VALUES ('dopo il riavvio')");
  PgServer::Shared().Stop();
  EXPECT_FALSE(PgServer::Shared().Running());
  EXPECT_THROW(PgClient{database.Uri()}, std::runtime_error);
  PgServer::Shared().Start();
  EXPECT_EQ(database.Client().Value("SELECT x FROM resta"), "dopo il riavvio");
}

TEST(PgServerTest, ASecondServerHasItsOwnFolderAndLeavesNothingBehind) {
  std::filesystem::path folder;
  {
    PgServer server;
    folder = server.Folder();
    EXPECT_NE(folder, PgServer::Shared().Folder());
    EXPECT_TRUE(std::filesystem::exists(folder / "data" / "postmaster.pid"));
    EXPECT_EQ(PgClient(server.Uri("postgres")).Value("SELECT 1"), "1");
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace pattario::testing
