// A crash loses nothing that was posted: a child process posts changes in a loop, reporting
// each finished post through a pipe, and is killed with SIGKILL at a random moment. Every
// reported post must be in the file, and the file must pass SQLite's integrity check.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

constexpr int kSeededArticles = 4;

void Report(int out, const std::string& line) {
  // Lines are shorter than PIPE_BUF: each write is atomic.
  if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
}

// The child: inserts and updates through the record set, each post committed on its own.
[[noreturn]] void PostForever(const std::string& path, int out, int round) {
  try {
    Connection connection(path);
    Table table(connection, "pattcga", ArticleFieldDefs(), "NumArti");
    table.Open();
    const std::string bigText(64 * 1024, 'k');
    for (int i = 0;; ++i) {
      const int counter = (round + 1) * 100000 + i;
      if (i % 3 == 0) {
        table.Insert();
        table.FieldByName("NumArti").SetAsInteger(counter);
        table.FieldByName("DesArti").SetAsString("inserito");
        table.FieldByName("TestoArti").SetAsString(bigText);
        table.Post();
        Report(out, "I " + std::to_string(counter) + "\n");
      } else {
        table.First();
        for (int step = 0; step < i % kSeededArticles; ++step) table.Next();
        const std::int64_t rowId = table.CurrentRowId();
        table.Edit();
        table.FieldByName("DesArti").SetAsString(std::to_string(counter));
        table.FieldByName("testomemo").SetAsString(bigText + std::to_string(counter));
        table.Post();
        Report(out, "U " + std::to_string(rowId) + " " + std::to_string(counter) + "\n");
      }
    }
  } catch (...) {
    _exit(3);
  }
}

class CrashTest : public DataTest {};

TEST_F(CrashTest, EveryReportedPostSurvivesSigkillAndTheFileStaysSound) {
  CreateDb();
  // Seeded articles have negative numbers: they stay first, where the child edits them.
  for (int i = 0; i < kSeededArticles; ++i) AddArticle(-100 + i, "0");
  std::map<std::int64_t, int> reportedUpdates;  // rowid -> last reported counter
  std::vector<int> reportedInserts;
  std::mt19937 random(20240611);
  for (int round = 0; round < 6; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      PostForever(DbPath(), pipeFds[1], round);
    }
    close(pipeFds[1]);
    FILE* reports = fdopen(pipeFds[0], "r");
    const int killAfter = 3 + static_cast<int>(random() % 40);
    char line[128];
    int lines = 0;
    bool killed = false;
    while (fgets(line, sizeof line, reports)) {
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "I") {
        int number = 0;
        words >> number;
        reportedInserts.push_back(number);
      } else {
        std::int64_t rowId = 0;
        int counter = 0;
        words >> rowId >> counter;
        reportedUpdates[rowId] = counter;
      }
      if (++lines == killAfter && !killed) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        killed = true;  // reports already in the pipe are still read: they were done
      }
    }
    fclose(reports);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself, status " << status;

    SQLite::Database db(DbPath(), SQLite::OPEN_READWRITE);  // rolls back a hot journal
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok") << "round " << round;
    for (int number : reportedInserts) {
      SQLite::Statement query(db, "SELECT count(*) FROM pattcga WHERE NumArti = ?");
      query.bind(1, number);
      query.executeStep();
      EXPECT_EQ(query.getColumn(0).getInt(), 1) << "reported insert " << number << " lost";
    }
    for (auto [rowId, counter] : reportedUpdates) {
      SQLite::Statement query(db, "SELECT DesArti, length(testomemo) FROM pattcga WHERE rowid = ?");
      query.bind(1, rowId);
      ASSERT_TRUE(query.executeStep());
      // A later post may have finished unreported: never older than the last report.
      EXPECT_GE(std::stoi(query.getColumn(0).getString()), counter) << "row " << rowId;
      EXPECT_GT(query.getColumn(1).getInt(), 64 * 1024);
    }
  }
  EXPECT_GT(reportedInserts.size(), 6u);
  EXPECT_NO_THROW(ArticleStore{DbPath()});
}

}  // namespace
}  // namespace pattario::testing
