#pragma once
// Another process holding an exclusive lock on a database file, as a second program would.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace pattario::testing {

class ExclusiveLock {
 public:
  // Returns once the lock is held by the other process.
  explicit ExclusiveLock(const std::string& database)
      : m_database(database), m_release(database + ".release") {
    std::filesystem::remove(m_release);
    const std::string script = "{ echo 'BEGIN EXCLUSIVE;'; echo 'SELECT count(*) FROM pattcga;';"
                               " while [ ! -e '" + m_release + "' ]; do sleep 0.02; done;"
                               " echo 'COMMIT;'; } | sqlite3 '" + m_database + "' >/dev/null";
    m_pid = fork();
    if (m_pid == 0) {
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Held() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~ExclusiveLock() { Release(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  void Release() {
    if (m_pid <= 0) return;
    FILE* mark = fopen(m_release.c_str(), "w");
    if (mark) fclose(mark);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    std::filesystem::remove(m_release);
  }

  // Another connection cannot even begin a write: the file is locked.
  bool Held() const {
    sqlite3* db = nullptr;
    bool held = false;
    if (sqlite3_open_v2(m_database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      held = sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    }
    sqlite3_close(db);
    return held;
  }

 private:
  std::string m_database;
  std::string m_release;
  pid_t m_pid = -1;
};

}  // namespace pattario::testing
