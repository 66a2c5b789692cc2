#pragma once
// A file or folder made read-only for this process, as a user's own read-only copy would be.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pattario::testing {

// Makes the file (or folder) read-only for this process: a plain mode change, or for root (who ignores
// modes) the immutable attribute. Undone by the destructor.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : m_path(path) {
    if (geteuid() != 0) {
      m_done = chmod(path.c_str(), 0444) == 0;
      return;
    }
    m_immutable = SetImmutable(true);
    m_done = m_immutable;
  }
  ~ReadOnlyFile() {
    if (m_immutable) SetImmutable(false);
    chmod(m_path.c_str(), std::filesystem::is_directory(m_path) ? 0755 : 0644);
  }
  bool Done() const { return m_done; }

 private:
  bool SetImmutable(bool on) {
    int fd = open(m_path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  std::string m_path;
  bool m_immutable = false;
  bool m_done = false;
};

}  // namespace pattario::testing
