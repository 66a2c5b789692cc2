#pragma once
// A CUPS queue "PDF" (cups-pdf, keeping text) for print tests: starts the system bus and cupsd
// when they are not running, and stops only what it started. The queue is added with a
// description of its own and removed at the end; a "PDF" queue of the machine's own is used
// as it is and never changed or removed. Every wait is bounded: without a running cupsd, GTK's
// printing waits forever.
#include <fcntl.h>
#include <glibmm.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pattario::testing {

struct ProgramResult {
  int Status = -1;
  std::string Output;
};

// Runs a program with an argument vector (no shell); Status -1 when it could not be started.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
  ProgramResult result;
  try {
    std::string errors;
    int waitStatus = 0;
    Glib::spawn_sync("", argv, Glib::SPAWN_SEARCH_PATH, Glib::SlotSpawnChildSetup(), &result.Output,
                     &errors, &waitStatus);
    result.Status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    result.Output += errors;
  } catch (const Glib::Error& error) {
    result.Status = -1;
    result.Output = error.what();
  }
  return result;
}

class CupsPdfPrinter {
 public:
  static constexpr const char* kQueue = "PDF";
  static constexpr const char* kTestQueueInfo = "Coda di prova di Pattario";

  CupsPdfPrinter() = default;
  CupsPdfPrinter(const CupsPdfPrinter&) = delete;
  CupsPdfPrinter& operator=(const CupsPdfPrinter&) = delete;
  ~CupsPdfPrinter() { Stop(); }

  // Makes the queue ready; answers why not when it cannot.
  std::string Start() {
    if (!std::filesystem::exists("/usr/sbin/cupsd")) return "cupsd is not installed";
    if (!std::filesystem::exists("/usr/lib/cups/backend/cups-pdf"))
      return "the cups-pdf backend is not installed";
    if (std::string why = StartSystemBus(); !why.empty()) return why;
    if (std::string why = StartCupsd(); !why.empty()) return why;
    const bool exists = RunProgram({"lpstat", "-p", kQueue}).Status == 0;
    if (exists && !OursIsThere()) return {};  // the machine's own: used, not touched
    ProgramResult added =
        RunProgram({"lpadmin", "-p", kQueue, "-E", "-v", "cups-pdf:/", "-m",
                    "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", "-o", "printer-is-shared=false", "-o",
                    "pdftops-renderer-default=pdftops", "-D", kTestQueueInfo});
    if (added.Status != 0) return "lpadmin failed: " + added.Output;
    return {};
  }

  void Stop() {
    // The queue goes while its scheduler still runs; left by a run that crashed, the next
    // run's end takes it.
    if (OursIsThere()) RunProgram({"lpadmin", "-x", kQueue});
    if (m_cupsd > 0) {
      kill(m_cupsd, SIGTERM);
      if (!Reaped(m_cupsd, std::chrono::seconds(5))) {
        kill(m_cupsd, SIGKILL);
        Reaped(m_cupsd, std::chrono::seconds(5));
      }
      m_cupsd = 0;
    }
    if (m_bus > 0) {
      kill(m_bus, SIGTERM);
      m_bus = 0;
    }
  }

  // No job of the queue is waiting or being printed.
  static bool Idle() {
    ProgramResult jobs = RunProgram({"lpstat", "-o", kQueue});
    return jobs.Status == 0 && jobs.Output.find(kQueue) == std::string::npos;
  }

  // Where cups-pdf writes the jobs of this user ("Out" of its configuration) and of anonymous
  // ones.
  static std::vector<std::filesystem::path> OutputDirs() {
    std::string out = "${HOME}/PDF";
    std::string anonymous = "/var/spool/cups-pdf/ANONYMOUS";
    std::ifstream conf("/etc/cups/cups-pdf.conf");
    for (std::string line; std::getline(conf, line);) {
      if (line.rfind("Out ", 0) == 0) out = line.substr(4);
      if (line.rfind("AnonDirName ", 0) == 0) anonymous = line.substr(12);
    }
    if (std::size_t home = out.find("${HOME}"); home != std::string::npos)
      out.replace(home, 7, Glib::get_home_dir());
    return {out, anonymous};
  }

 private:
  // The "PDF" queue there is was added by these tests (its description says so).
  static bool OursIsThere() {
    ProgramResult queue = RunProgram({"lpstat", "-l", "-p", kQueue});
    return queue.Status == 0 && queue.Output.find(kTestQueueInfo) != std::string::npos;
  }

  static bool SystemBusAnswers() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = "/run/dbus/system_bus_socket";
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answers;
  }

  std::string StartSystemBus() {
    if (SystemBusAnswers()) return {};
    std::error_code ignored;
    std::filesystem::create_directories("/run/dbus", ignored);
    std::filesystem::remove("/run/dbus/pid", ignored);  // left by a bus that died
    ProgramResult started = RunProgram({"dbus-daemon", "--system", "--fork", "--print-pid"});
    if (started.Status != 0) return "the system bus did not start: " + started.Output;
    m_bus = std::atoi(started.Output.c_str());
    return {};
  }

  static bool SchedulerRunning() {
    return RunProgram({"lpstat", "-r"}).Output.find("scheduler is running") != std::string::npos;
  }

  std::string StartCupsd() {
    if (SchedulerRunning()) return {};  // only one cupsd can run: use the one there is
    std::error_code ignored;
    std::filesystem::create_directories("/run/cups", ignored);
    try {
      Glib::Pid pid = 0;
      Glib::spawn_async("", std::vector<std::string>{"/usr/sbin/cupsd", "-f"},
                        Glib::SPAWN_DO_NOT_REAP_CHILD | Glib::SPAWN_STDOUT_TO_DEV_NULL |
                            Glib::SPAWN_STDERR_TO_DEV_NULL,
                        Glib::SlotSpawnChildSetup(), &pid);
      m_cupsd = pid;
    } catch (const Glib::Error& error) {
      return "cupsd did not start: " + std::string(error.what());
    }
    for (int tries = 0; tries < 100; ++tries) {
      if (SchedulerRunning()) return {};
      if (Reaped(m_cupsd, std::chrono::milliseconds(0))) {
        m_cupsd = 0;
        return "cupsd stopped at once (is another one holding port 631?)";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cupsd did not answer within 10 s";
  }

  static bool Reaped(pid_t pid, std::chrono::milliseconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    do {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  pid_t m_cupsd = 0;
  pid_t m_bus = 0;
};

}  // namespace pattario::testing
