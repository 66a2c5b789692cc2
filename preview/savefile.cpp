/*
 * Follows a symbolic link to the real target, settles the permissions the result must have, writes
 * a mkstemp file in the target's folder and renames it over the target. A failure along the way
 * throws through Fail, and TemporaryFile's destructor then closes and unlinks the unfinished file.
 * The order matters: contents, mode, fsync, close, rename, and only then Keep, which disarms the
 * removal.
 */
#include "preview/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace pattario {

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  throw std::runtime_error("Il file " + path + " non può essere scritto: " + std::strerror(error));
}

// umask() can be read only by setting it, which for a moment changes the mask of the whole
// process, other threads included; the kernel's status file avoids that. Its value is octal text.
mode_t FileCreationMask() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "Umask:") {
      unsigned mask = 0;
      if (status >> std::oct >> mask) return static_cast<mode_t>(mask);
      break;
    }
  mode_t mask = umask(0);  // no /proc: read the mask by setting it back at once
  umask(mask);
  return mask;
}

// The temporary file: closed and removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern) : m_path(std::move(pattern)) {
    m_fd = mkstemp(m_path.data());
    if (m_fd < 0) m_path.clear();
  }
  ~TemporaryFile() {
    if (m_fd >= 0) close(m_fd);
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_path; }
  int Close() {
    int result = close(m_fd);
    m_fd = -1;
    return result;
  }
  void Keep() { m_path.clear(); }

 private:
  std::string m_path;
  int m_fd = -1;
};

}  // namespace

void SaveFileReplacing(const std::string& path, std::string_view bytes) {
  if (path.empty()) Fail(path, ENOENT);

  std::string target = path;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
  }

  // With a mask of 022 a new file gets 0666 & ~022 = 0644; an existing file's own mode replaces
  // this below.
  mode_t mode = 0666 & ~FileCreationMask();
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) Fail(path, EISDIR);
    // rename asks for write permission on the folder, not on the file it replaces, so a read-only
    // file would be overwritten without this check.
    if (access(target.c_str(), W_OK) != 0) Fail(path, errno);
    mode = info.st_mode & 07777;
  }

  std::string::size_type slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (folder.empty()) folder = "/";
  if (folder.back() != '/') folder += '/';

  // It must share the target's folder because rename cannot cross file systems: "/tmp/a.rtf" is
  // written as "/tmp/.a.rtf." plus six characters chosen by mkstemp.
  TemporaryFile temporary(folder + "." + name + ".XXXXXX");
  if (temporary.Fd() < 0) Fail(path, errno);

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(temporary.Fd(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(path, errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // mkstemp creates the file as 0600; fchmod, unlike open, is not narrowed by the mask.
  if (fchmod(temporary.Fd(), mode) != 0) Fail(path, errno);
  if (fsync(temporary.Fd()) != 0) Fail(path, errno);
  if (temporary.Close() != 0) Fail(path, errno);
  if (rename(temporary.Path().c_str(), target.c_str()) != 0) Fail(path, errno);
  temporary.Keep();
}

}  // namespace pattario
