#pragma once
// A folder of the test's seen through a real FUSE file system (bindfs), the kind that holds a
// network share's files: statfs reports FUSE for what lies in Path(). Unmounted at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace pattario::testing {

class FuseFolder {
 public:
  explicit FuseFolder(const std::filesystem::path& source) {
    const int status = Run({"bindfs", source.string(), m_mount.Path().string()});
    m_mounted = status == 0;
    if (!m_mounted) m_why = "bindfs " + (status < 0 ? std::string("not started") : "exited with " + std::to_string(status));
  }
  ~FuseFolder() {
    if (m_mounted && Run({"fusermount", "-u", m_mount.Path().string()}) != 0)
      Run({"umount", "-l", m_mount.Path().string()});
  }
  FuseFolder(const FuseFolder&) = delete;
  FuseFolder& operator=(const FuseFolder&) = delete;

  // False, with the reason, on a machine without FUSE (no /dev/fuse in a container, say).
  bool Mounted() const { return m_mounted; }
  const std::string& WhyNot() const { return m_why; }
  const std::filesystem::path& Path() const { return m_mount.Path(); }

 private:
  // The program found on the PATH, its output dropped: its exit status, -1 when it did not run.
  static int Run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir m_mount{"fuse"};
  bool m_mounted = false;
  std::string m_why;
};

}  // namespace pattario::testing
