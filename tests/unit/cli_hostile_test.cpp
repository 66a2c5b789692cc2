// Hostile databases and targets through the batch tool: an article table that is a view or has
// no row ids, outputs aimed at the database's companions (-journal, -wal, -shm), at a pipe, a
// socket or a device, a database path too long, a search text that is not UTF-8. Each is said
// in Italian with the name, exits 1, and leaves the database and every file as they were.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using pattario::testing::EntriesOf;
using pattario::testing::ReadFile;
using pattario::testing::RunCommand;
using pattario::testing::ShellQuote;
using pattario::testing::TempDir;
using pattario::testing::WriteFile;

const std::string kNotSaved = "vecchio contenuto";

// Every command that writes a file; OUT stands for it.
const std::vector<std::string> kWriters = {
    "assemble OUT",
    "recordfile OUT",
    "report --layout Repo --pdf OUT",
    "report --layout StCap --rtf OUT",
    "rtf-normalize origine.rtf OUT",
};

std::string WithOut(std::string arguments, const std::string& out) {
  return arguments.replace(arguments.find("OUT"), 3, ShellQuote(out));
}

class CliHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run("init db.sdb --sample").status, 0);
    ASSERT_EQ(Run("--db db.sdb assemble origine.rtf").status, 0);
  }
  pattario::testing::CommandResult Run(const std::string& arguments) const {
    return RunCommand("cd " + ShellQuote(m_dir.string()) + " && timeout 60 " + PATTARIO_CLI + " " +
                      arguments);
  }
  void Sql(const std::string& sql) const {
    SQLite::Database db((m_dir / "db.sdb").string(), SQLite::OPEN_READWRITE);
    db.exec(sql);
  }
  std::string DbPath() const { return (m_dir / "db.sdb").string(); }

  TempDir m_folder{"cli-hostile"};
  const fs::path m_dir = m_folder.Path();
};

// The record sets reach every row by its row id: a view has none (every text would read as
// empty), nor has a WITHOUT ROWID table. Every command refuses the database before it reads.
TEST_F(CliHostileTest, ArticleTableWithoutRowIdsIsRefusedByEveryCommand) {
  const std::string columns =
      "idx INTEGER, NumArti INTEGER PRIMARY KEY, DesArti VARCHAR(510), abile VARCHAR(510), "
      "TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap VARCHAR(510), testomemo TEXT";
  struct Case {
    const char* name;
    std::string sql;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a view", "ALTER TABLE pattcga RENAME TO articoli; CREATE VIEW pattcga AS SELECT * FROM articoli",
       "\u00abpattcga\u00bb \u00e8 una vista, non una tabella: il programma legge e salva gli "
       "articoli riga per riga in una tabella"},
      {"a WITHOUT ROWID table",
       "CREATE TABLE copia (" + columns + ") WITHOUT ROWID; INSERT INTO copia SELECT idx, NumArti, "
       "DesArti, abile, TestoArti, usato, NumCap, DesCap, testomemo FROM pattcga; DROP TABLE "
       "pattcga; ALTER TABLE copia RENAME TO pattcga",
       "\u00abpattcga\u00bb \u00e8 una tabella WITHOUT ROWID: il programma riconosce ogni riga dal "
       "suo numero (rowid)"},
  };
  std::vector<std::string> commands;
  for (const std::string& writer : kWriters)
    if (writer.find("rtf-normalize") == std::string::npos) commands.push_back(WithOut(writer, "uscita"));
  commands.push_back("search capitolato");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_dir / "db.sdb");
    ASSERT_EQ(Run("init db.sdb --sample").status, 0);
    Sql(c.sql);
    const std::string database = ReadFile(m_dir / "db.sdb");
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      const auto result = Run("--db db.sdb " + command);
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_EQ(result.output.rfind("pattario-cli: errore: Impossibile aprire il database \u00abdb.sdb\u00bb: " +
                                        c.said,
                                    0),
                0u)
          << result.output;
      EXPECT_TRUE(ReadFile(m_dir / "db.sdb") == database);
      EXPECT_FALSE(fs::exists(m_dir / "uscita"));
    }
  }
}

// The files SQLite keeps beside the database are the database: an output over the journal would
// be taken for a hot journal, one over the WAL would drop committed articles. Refused under any
// spelling, whether they exist or not.
TEST_F(CliHostileTest, CompanionsOfTheDatabaseAreNoOutput) {
  ASSERT_EQ(RunCommand("cd " + ShellQuote(m_dir.string()) +
                       " && mkdir sotto && ln -s db.sdb collegamento.sdb")
                .status,
            0);
  const std::string database = ReadFile(m_dir / "db.sdb");
  struct Case {
    std::string db;   // as --db names it
    std::string out;  // the output
  };
  const std::vector<Case> cases = {
      {"db.sdb", "db.sdb-journal"},
      {"db.sdb", "db.sdb-wal"},
      {"db.sdb", "db.sdb-shm"},
      {"db.sdb", "sotto/../db.sdb-wal"},
      {"db.sdb", (m_dir / "db.sdb-shm").string()},
      {"collegamento.sdb", "db.sdb-journal"},  // SQLite names them after the file the link names
      {"collegamento.sdb", "collegamento.sdb-wal"},
  };
  for (const Case& c : cases) {
    for (const std::string& writer : kWriters) {
      const std::string arguments = "--db " + c.db + " " + WithOut(writer, c.out);
      SCOPED_TRACE(arguments);
      const auto result = Run(arguments);
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_EQ(result.output, "pattario-cli: errore: Il file \u00ab" + c.out +
                                   "\u00bb \u00e8 un file di servizio del database in uso (SQLite "
                                   "lo tiene accanto al database): scegliere un altro nome.\n");
    }
  }
  EXPECT_TRUE(ReadFile(m_dir / "db.sdb") == database);
  EXPECT_EQ(EntriesOf(m_dir),
            (std::vector<std::string>{"collegamento.sdb", "db.sdb", "origine.rtf", "sotto"}));
}

// Another program holds a commit in the WAL that is not yet copied into the database. Saving
// over the WAL is refused, the WAL keeps its bytes, and the commit survives that program's end.
TEST_F(CliHostileTest, UncheckpointedCommitInTheWalSurvivesASaveAimedAtIt) {
  Sql("PRAGMA journal_mode = WAL");
  const std::string release = (m_dir / "fine").string();
  const std::string holder =
      "{ echo 'PRAGMA wal_autocheckpoint = 0;';"
      "  echo \"UPDATE pattcga SET DesArti = 'Aggiornato da un altro programma' WHERE rowid = 1;\";"
      "  while [ ! -e " + ShellQuote(release) + " ]; do sleep 0.02; done; }"
      " | sqlite3 " + ShellQuote(DbPath()) + " >/dev/null";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", holder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto titleNow = [&] {
    SQLite::Database db(DbPath(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT DesArti FROM pattcga WHERE rowid = 1").getString();
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (titleNow() != "Aggiornato da un altro programma" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(titleNow(), "Aggiornato da un altro programma");
  const std::string wal = ReadFile(m_dir / "db.sdb-wal");
  ASSERT_FALSE(wal.empty());
  fs::create_symlink("db.sdb-wal", m_dir / "giornale");

  for (const std::string target : {"db.sdb-wal", "giornale", "db.sdb-shm"}) {
    for (const std::string& writer : kWriters) {
      SCOPED_TRACE(target + ": " + writer);
      const auto result = Run("--db db.sdb " + WithOut(writer, target));
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_NE(result.output.find("file di servizio del database in uso"), std::string::npos)
          << result.output;
      EXPECT_TRUE(ReadFile(m_dir / "db.sdb-wal") == wal);
    }
  }
  WriteFile(release, "");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(titleNow(), "Aggiornato da un altro programma");
}

// A pipe with no reader would hold the save for ever; a socket or a device is no document.
TEST_F(CliHostileTest, PipeSocketAndDeviceTargetsAreRefused) {
  const fs::path pipe = m_dir / "pipe";
  const fs::path socketPath = m_dir / "socket";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  struct Case {
    std::string target;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"pipe", "non \u00e8 un file regolare ma una pipe (FIFO)"},
      {"socket", "non \u00e8 un file regolare ma un socket"},
      {"/dev/null", "non \u00e8 un file regolare ma un dispositivo"},
  };
  for (const Case& c : cases) {
    for (const std::string& writer : kWriters) {
      const std::string arguments = "--db db.sdb " + WithOut(writer, c.target);
      SCOPED_TRACE(arguments);
      const auto result = Run(arguments);
      EXPECT_EQ(result.status, 1) << result.output;  // 124: the timeout ended a blocked save
      EXPECT_EQ(result.output, "pattario-cli: errore: Il file \u00ab" + c.target +
                                   "\u00bb non pu\u00f2 essere scritto: " + c.cause + ".\n");
    }
  }
  close(listening);
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_EQ(EntriesOf(m_dir), (std::vector<std::string>{"db.sdb", "origine.rtf", "pipe", "socket"}));
}

// Arguments read as text is read: a search text in code page 1252 finds what it means; a
// database path longer than the system takes says so instead of "non esiste".
TEST_F(CliHostileTest, ArgumentsAreReadAsTheUserMeantThem) {
  const auto found = Run("--db db.sdb search \"$(printf 'citt\\340')\"");
  EXPECT_EQ(found.status, 0) << found.output;
  EXPECT_NE(found.output.find("Art. "), std::string::npos) << found.output;
  EXPECT_EQ(found.output, Run("--db db.sdb search citt\u00e0").output);

  const std::string longPath = std::string(100000, 'a') + ".sdb";
  const auto tooLong = Run("--db " + longPath + " assemble uscita");
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_EQ(tooLong.output, "pattario-cli: errore: il database \u00ab" + longPath +
                                "\u00bb non pu\u00f2 essere aperto: il nome \u00e8 troppo lungo\n");
  EXPECT_FALSE(fs::exists(m_dir / "uscita"));
}

}  // namespace
