#pragma once
// A folder of the test's seen through a real FUSE file system (bindfs), the kind that holds a
// network share's files: statfs reports FUSE for what lies in Path(). Unmounted at the end.
#include <filesystem>
#include <string>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {

class FuseFolder {
 public:
  explicit FuseFolder(const std::filesystem::path& source) {
    const CommandResult mounted = RunArgv({"bindfs", source.string(), m_mount.Path().string()});
    m_mounted = mounted.status == 0;
    if (!m_mounted) m_why = mounted.status < 0 ? "bindfs not started" : mounted.output;
  }
  ~FuseFolder() {
    if (m_mounted && RunArgv({"fusermount", "-u", m_mount.Path().string()}).status != 0)
      RunArgv({"umount", "-l", m_mount.Path().string()});
  }
  FuseFolder(const FuseFolder&) = delete;
  FuseFolder& operator=(const FuseFolder&) = delete;

  // False, with the reason, on a machine without FUSE (no /dev/fuse in a container, say).
  bool Mounted() const { return m_mounted; }
  const std::string& WhyNot() const { return m_why; }
  const std::filesystem::path& Path() const { return m_mount.Path(); }

 private:
  TempDir m_mount{"fuse"};
  bool m_mounted = false;
  std::string m_why;
};

}  // namespace pattario::testing
