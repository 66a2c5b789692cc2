#pragma once
// A private PostgreSQL 15 server for tests, the way PostgreSQL's own regression runs do it: a
// cluster in a temporary folder, reached only through a Unix socket in that folder (no TCP
// port), stopped and removed at the end. Nothing depends on a system service.
//
// - initdb refuses to run as root, and CI runs the tests as root: the folder then belongs to
//   the unprivileged user "postgres" (the package creates it) and every server program runs as
//   that user through runuser. Connections use the role made by `initdb -U pattario`.
// - A cluster made by initdb is kept, never started, as a template in the temporary folder
//   (pattario-pg15-template): each test program copies it instead of running initdb again
//   (3 s each), since ctest starts one process per test.
// - One server per test program, started when a test first asks for it and stopped by a gtest
//   environment at the end (PgServer::Shared); each test takes a database of its own
//   (PgDatabase), dropped when it goes.
// - Every program is started with an argument vector, never through a shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

extern char** environ;

namespace pattario {
inline void PrintTo(Backend backend, std::ostream* out) {
  *out << (backend == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}
}  // namespace pattario

// Tests are numbered /0 (SQLite) and /1 (PostgreSQL); gtest prints the backend beside the
// number, and ctest names them .../SQLite and .../PostgreSQL from that.
#define INSTANTIATE_ON_BOTH_BACKENDS(fixture) \
  INSTANTIATE_TEST_SUITE_P(, fixture, ::testing::Values(::pattario::Backend::Sqlite, ::pattario::Backend::PostgreSql))
#define INSTANTIATE_ON_SQLITE(fixture) INSTANTIATE_TEST_SUITE_P(, fixture, ::testing::Values(::pattario::Backend::Sqlite))

namespace pattario::testing {

// A plain libpq session for tests: what they put into a database and read from it, beside
// the program's own connection.
class PgClient {
 public:
  using Row = std::vector<std::optional<std::string>>;

  explicit PgClient(const std::string& uri) : m_conn(PQconnectdb(uri.c_str())) {
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
      throw std::runtime_error("PgClient: " + std::string(PQerrorMessage(m_conn.get())));
    Exec("SET client_encoding = 'UTF8'");
  }

  // One statement with parameters $1..; nullopt binds NULL. The rows, NULL as nullopt.
  std::vector<Row> Query(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats(params.size(), 0);
    for (const auto& param : params) {
      values.push_back(param ? param->data() : nullptr);
      lengths.push_back(param ? static_cast<int>(param->size()) : 0);
    }
    Result result(PQexecParams(m_conn.get(), sql.c_str(), static_cast<int>(params.size()), nullptr,
                               values.data(), lengths.data(), formats.data(), 0));
    Check(result.get(), sql);
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(result.get()); ++c)
        row.push_back(PQgetisnull(result.get(), r, c)
                          ? std::nullopt
                          : std::optional<std::string>(std::string(PQgetvalue(result.get(), r, c),
                                                                   static_cast<std::size_t>(PQgetlength(result.get(), r, c)))));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // The one value of a query answering one row and one column.
  std::optional<std::string> Value(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    const std::vector<Row> rows = Query(sql, params);
    if (rows.size() != 1 || rows.front().size() != 1)
      throw std::runtime_error("PgClient: not one value from " + sql);
    return rows.front().front();
  }

  // Statements without parameters, several separated by semicolons.
  void Exec(const std::string& sql) {
    Result result(PQexec(m_conn.get(), sql.c_str()));
    Check(result.get(), sql);
  }

 private:
  struct Finish {
    void operator()(PGconn* conn) const { PQfinish(conn); }
  };
  struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
  };
  using Result = std::unique_ptr<PGresult, Clear>;

  void Check(PGresult* result, const std::string& sql) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error("PgClient: " + std::string(PQerrorMessage(m_conn.get())) + " in: " + sql);
  }

  std::unique_ptr<PGconn, Finish> m_conn;
};

class PgServer {
 public:
  static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
  static constexpr const char* kRole = "pattario";
  // A role that connects with a password only (the tests create it when they need it).
  static constexpr const char* kPasswordRole = "pattario_password";

  static bool Installed() { return std::filesystem::exists(std::filesystem::path(kBinDir) / "initdb"); }

  PgServer() {
    if (!Installed()) throw std::runtime_error("PostgreSQL 15 is not installed (scripts/install-deps.sh test)");
    m_folder = MakeFolder("pattario-pg-XXXXXX");
    const std::filesystem::path data = DataFolder();
    Run({"cp", "-a", Template().string(), data.string()}, "copy the template cluster", false);
    // The socket in the folder, no TCP port; durability is of no use to a test's database.
    std::string settings = "\nunix_socket_directories = '" + m_folder.string() +
                           "'\nlisten_addresses = ''\nfsync = off\nsynchronous_commit = off\n"
                           "full_page_writes = off\nmax_connections = 40\nshared_buffers = 16MB\n";
    std::string conf = ReadFile(data / "postgresql.conf");
    WriteFile(data / "postgresql.conf", conf + settings);
    // Every role is trusted but one, kPasswordRole, which must give its password (the first
    // line that matches decides).
    const std::string hba = ReadFile(data / "pg_hba.conf");
    WriteFile(data / "pg_hba.conf",
              "local all " + std::string(kPasswordRole) + " scram-sha-256\n" + hba);
    Start();
  }

  ~PgServer() {
    try {
      Stop();
    } catch (const std::exception&) {
      // The folder goes all the same.
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  void Start() {
    if (m_running) return;
    Run({Bin("pg_ctl"), "-D", DataFolder().string(), "-l", (m_folder / "server.log").string(), "-w", "-t", "60",
         "start"},
        "start the server");
    m_running = true;
  }

  // As a server stopped by its administrator: open sessions are ended.
  void Stop() {
    if (!m_running) return;
    m_running = false;
    Run({Bin("pg_ctl"), "-D", DataFolder().string(), "-m", "fast", "-w", "-t", "60", "stop"}, "stop the server");
  }

  bool Running() const { return m_running; }
  const std::filesystem::path& Folder() const { return m_folder; }
  std::string SocketFolder() const { return m_folder.string(); }

  std::string Uri(const std::string& database, const std::string& role = kRole) const {
    return "postgresql:///" + database + "?host=" + m_folder.string() + "&user=" + role;
  }

  // The server's log, for a failing test's message.
  std::string Log() const { return ReadFile(m_folder / "server.log"); }

  // The one server of this test program, started on first use.
  static PgServer& Shared() {
    if (!SharedSlot()) SharedSlot() = std::make_unique<PgServer>();
    return *SharedSlot();
  }
  static void StopShared() { SharedSlot().reset(); }

 private:
  static std::unique_ptr<PgServer>& SharedSlot() {
    static std::unique_ptr<PgServer> server;
    return server;
  }

  static bool AsRoot() { return geteuid() == 0; }
  static std::string Bin(const std::string& name) { return (std::filesystem::path(kBinDir) / name).string(); }
  std::filesystem::path DataFolder() const { return m_folder / "data"; }

  // Runs a server program as the folder's owner: "postgres" when the tests run as root.
  static CommandResult Run(std::vector<std::string> argv, const std::string& what, bool asOwner = true) {
    if (asOwner && AsRoot()) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    CommandResult result = RunArgv(argv);
    if (result.status != 0)
      throw std::runtime_error("PgServer: cannot " + what + " (status " + std::to_string(result.status) +
                               "): " + result.output);
    return result;
  }

  // A new folder under the temporary folder, owned by whoever runs the server.
  static std::filesystem::path MakeFolder(const std::string& pattern) {
    std::string path = (std::filesystem::temp_directory_path() / pattern).string();
    if (!mkdtemp(path.data())) throw std::runtime_error("PgServer: mkdtemp " + path);
    if (AsRoot()) {
      const passwd* owner = getpwnam("postgres");
      if (!owner) throw std::runtime_error("PgServer: no user postgres to run the server as");
      if (chown(path.c_str(), owner->pw_uid, owner->pw_gid) != 0)
        throw std::runtime_error("PgServer: chown " + path);
    }
    return path;
  }

  // The cluster initdb makes, made once and kept: a folder appears whole by a rename, so
  // programs started together never see half of one.
  static std::filesystem::path Template() {
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / "pattario-pg15-template";
    if (std::filesystem::exists(kept / "PG_VERSION")) return kept;
    const std::filesystem::path fresh = MakeFolder("pattario-pg15-initdb-XXXXXX");
    try {
      Run({Bin("initdb"), "-D", (fresh / "data").string(), "-U", kRole, "-A", "trust", "-E", "UTF8",
           "--locale=C", "-N"},
          "create a cluster with initdb");
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove_all(fresh, ignored);
      throw;
    }
    std::error_code error;
    std::filesystem::rename(fresh / "data", kept, error);
    std::error_code ignored;
    std::filesystem::remove_all(fresh, ignored);
    if (!std::filesystem::exists(kept / "PG_VERSION"))
      throw std::runtime_error("PgServer: cannot keep the template cluster in " + kept.string());
    return kept;
  }

  std::filesystem::path m_folder;
  bool m_running = false;
};

// Stops the shared server when the tests are over (registered once per test program).
class PgServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { PgServer::StopShared(); }
};
inline ::testing::Environment* const kPgServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);

// The statements of data/schema-postgresql.sql, what pattario-cli init runs on a server.
inline const std::string& ServerArticleSchema() {
  static const std::string schema = [] {
    std::string text = ReadFile(PATTARIO_SOURCE_DIR "/data/schema-postgresql.sql");
    if (text.empty()) throw std::runtime_error("cannot read data/schema-postgresql.sql");
    return text;
  }();
  return schema;
}

// A database of its own on the shared server for one test, dropped when it goes.
class PgDatabase {
 public:
  PgDatabase() : m_name("pattario_" + std::to_string(getpid()) + "_" + std::to_string(Counter()++)) {
    Admin().Exec("CREATE DATABASE \"" + m_name + "\"");
  }
  ~PgDatabase() {
    try {
      if (PgServer::Shared().Running()) Admin().Exec("DROP DATABASE IF EXISTS \"" + m_name + "\" WITH (FORCE)");
    } catch (const std::exception&) {
      // The cluster goes at the end of the program.
    }
  }
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  const std::string& Name() const { return m_name; }
  std::string Uri() const { return PgServer::Shared().Uri(m_name); }
  PgClient Client() const { return PgClient(Uri()); }

 private:
  static std::atomic<int>& Counter() {
    static std::atomic<int> counter{0};
    return counter;
  }
  static PgClient Admin() { return PgClient(PgServer::Shared().Uri("postgres")); }

  std::string m_name;
};

}  // namespace pattario::testing
