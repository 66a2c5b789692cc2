#include "platform/file/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file/fileerror.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

// Small writes (a PDF surface hands over a few bytes at a time) are gathered up to this size.
constexpr std::size_t kBufferSize = 64 * 1024;
// Room left in a file name for the temporary's dot and random suffix.
constexpr std::size_t kLongestTemporaryStem = NAME_MAX - 8;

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

// The file a symbolic link names; any other path as it is.
std::string FollowedLink(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
  }
  return path;
}

std::string FolderOf(const std::string& file) {
  const std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::string TemporaryPattern(const std::string& target) {
  const std::string::size_type slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > kLongestTemporaryStem) name.resize(kLongestTemporaryStem);
  return FolderOf(target) + "/." + name + ".XXXXXX";
}

// Writes all bytes at `offset`, or at the file's position when it has none (a pipe, a device).
// Returns 0 or the error number.
int WriteAll(int fd, std::string_view bytes, std::optional<off_t> offset) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = offset ? pwrite(fd, data, left, *offset) : write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
    if (offset) *offset += written;
  }
  return 0;
}

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> ContentOf(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got = pread(fd, content.data() + done, content.size() - done, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  if (done != content.size()) return std::nullopt;
  return content;
}

// The rename reaches the disk with the folder's own entry list. A folder that cannot be synced
// still holds the new file: nothing to report.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

class SaveStreamBuffer : public std::streambuf {
 public:
  explicit SaveStreamBuffer(FileSave& save) : m_save(save) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    m_save.Write(std::string_view(&character, 1));
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    m_save.Write(std::string_view(data, static_cast<std::size_t>(count)));
    return count;
  }

 private:
  FileSave& m_save;
};

}  // namespace

namespace {

std::vector<std::string>& ProtectedFiles() {
  static std::vector<std::string> files;
  return files;
}

// The same file: one inode when both exist, else the same path once resolved.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  std::error_code ignored;
  const auto resolvedA = std::filesystem::weakly_canonical(a, ignored);
  const auto resolvedB = std::filesystem::weakly_canonical(b, ignored);
  return !resolvedA.empty() && resolvedA == resolvedB;
}

}  // namespace

void ProtectFromSaves(const std::string& path) {
  std::vector<std::string>& files = ProtectedFiles();
  if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
}

FileSave::FileSave(std::string path) : m_path(std::move(path)) {
  if (m_path.empty()) throw FileError(m_path, ENOENT, FileOperation::Write);
  m_target = FollowedLink(m_path);
  for (const std::string& kept : ProtectedFiles())
    if (SameFile(m_target, kept))
      throw std::runtime_error("Il file " + Quoted(m_path) +
                               " \u00e8 il database in uso: scegliere un altro nome.");

  struct stat info {};
  const bool exists = stat(m_target.c_str(), &info) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode)) throw FileError(m_path, EISDIR, FileOperation::Write);
    if (access(m_target.c_str(), W_OK) != 0) throw FileError(m_path, errno, FileOperation::Write);
    m_mode = info.st_mode & 07777;
    m_regularTarget = S_ISREG(info.st_mode);
  } else {
    m_mode = 0666 & ~FileCreationMask();
  }

  if (!exists || m_regularTarget) {
    std::string pattern = TemporaryPattern(m_target);
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd >= 0) {
      m_temporaryPath = std::move(pattern);
      m_buffer.reserve(kBufferSize);
      return;
    }
    const int refused = errno;
    // Only a folder that refuses new files leaves the rewrite in place.
    if (!exists || (refused != EACCES && refused != EPERM))
      throw FileError(m_path, refused, FileOperation::Write);
  }
  m_fd = open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (m_fd < 0) throw FileError(m_path, errno, FileOperation::Write);
  m_inPlace = true;
}

FileSave::~FileSave() { Discard(); }

void FileSave::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporaryPath.empty()) unlink(m_temporaryPath.c_str());
  m_temporaryPath.clear();
  std::string().swap(m_buffer);
}

void FileSave::Fail(int errorNumber) {
  m_failure = errorNumber;
  Discard();
  throw FileError(m_path, errorNumber, FileOperation::Write);
}

void FileSave::Write(std::string_view bytes) {
  if (m_failure) Fail(m_failure);
  if (m_inPlace || m_buffer.size() + bytes.size() < kBufferSize) {
    m_buffer.append(bytes);
    return;
  }
  FlushBuffer();
  if (int error = WriteAll(m_fd, bytes, std::nullopt)) Fail(error);
}

void FileSave::FlushBuffer() {
  if (int error = WriteAll(m_fd, m_buffer, std::nullopt)) Fail(error);
  m_buffer.clear();
}

std::ostream& FileSave::Stream() {
  if (!m_stream) {
    m_streamBuffer = std::make_unique<SaveStreamBuffer>(*this);
    m_stream = std::make_unique<std::ostream>(m_streamBuffer.get());
    m_stream->exceptions(std::ios::badbit);
  }
  return *m_stream;
}

void FileSave::Commit() {
  if (m_failure) Fail(m_failure);
  if (m_committed) return;
  if (m_inPlace)
    CommitInPlace();
  else
    CommitTemporary();
  m_committed = true;
}

void FileSave::CommitTemporary() {
  FlushBuffer();
  if (fchmod(m_fd, m_mode) != 0 || fsync(m_fd) != 0) Fail(errno);
  const int closed = close(m_fd);
  m_fd = -1;
  if (closed != 0) Fail(errno);
  if (rename(m_temporaryPath.c_str(), m_target.c_str()) != 0) Fail(errno);
  m_temporaryPath.clear();
  SyncFolder(FolderOf(m_target));
}

// The content is complete in memory before the target is touched. Space for it is claimed
// first where the file system can, and a write that fails half way puts the old bytes back.
void FileSave::CommitInPlace() {
  const std::string_view content = m_buffer;
  if (!m_regularTarget) {
    if (int error = WriteAll(m_fd, content, std::nullopt)) Fail(error);
  } else {
    struct stat info {};
    if (fstat(m_fd, &info) != 0) Fail(errno);
    const off_t newSize = static_cast<off_t>(content.size());
    if (newSize > info.st_size && fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 &&
        (errno == ENOSPC || errno == EDQUOT))
      Fail(errno);
    const std::optional<std::string> old = ContentOf(m_target, info.st_size);
    int error = WriteAll(m_fd, content, 0);
    if (!error && ftruncate(m_fd, newSize) != 0) error = errno;
    if (!error && fsync(m_fd) != 0) error = errno;
    if (error) {
      if (old && WriteAll(m_fd, *old, 0) == 0 && ftruncate(m_fd, info.st_size) == 0) fsync(m_fd);
      Fail(error);
    }
  }
  const int closed = close(m_fd);
  m_fd = -1;
  if (closed != 0) Fail(errno);
  std::string().swap(m_buffer);
}

void SaveFile(const std::string& path, std::string_view bytes) {
  FileSave save(path);
  save.Write(bytes);
  save.Commit();
}

}  // namespace pattario
