#include "platform/file/savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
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
// A temporary is named ".NAME.pattario-XXXXXX" beside its target, so that a later save of the
// same target knows the leftovers of a killed save as its own.
constexpr std::string_view kTemporaryMark = ".pattario-";
constexpr std::size_t kRandomLength = 6;  // mkostemp's XXXXXX
constexpr std::size_t kLongestTemporaryStem = NAME_MAX - 1 - kTemporaryMark.size() - kRandomLength;
// A save locks its temporary while it lives; one that is unlocked and unchanged for this long
// was left by a save that was killed (the age covers the instants between creating and locking
// it, and between closing and renaming it).
constexpr time_t kStaleAfterSeconds = 60;
// The files SQLite keeps beside a database under its name: they are the database too.
constexpr std::array<std::string_view, 3> kDatabaseCompanions = {"-journal", "-wal", "-shm"};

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

std::string NameOf(const std::string& file) {
  const std::string::size_type slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// ".NAME.pattario-": every temporary of the target starts so, then has six random characters.
std::string TemporaryStem(const std::string& target) {
  std::string name = NameOf(target);
  if (name.size() > kLongestTemporaryStem) name.resize(kLongestTemporaryStem);
  return "." + name + std::string(kTemporaryMark);
}

std::string TemporaryPattern(const std::string& target) {
  return FolderOf(target) + "/" + TemporaryStem(target) + std::string(kRandomLength, 'X');
}

// Removes the temporaries of this target that a killed save left: named as ours, a regular
// file with no other name, unchanged for a while and locked by no living save.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string stem = TemporaryStem(target);
  DIR* folder = opendir(FolderOf(target).c_str());
  if (!folder) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name.size() != stem.size() + kRandomLength || !name.starts_with(stem) ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; }))
      continue;
    // Looked at before it is opened: opening a device may act on it.
    struct stat named {}, opened {};
    if (fstatat(dirfd(folder), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode))
      continue;
    const int fd = openat(dirfd(folder), entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // The lock is taken on the file the name still holds, so no other file goes by mistake.
    if (fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && opened.st_nlink == 1 &&
        now - opened.st_mtime >= kStaleAfterSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(folder), entry->d_name, 0);
    close(fd);
  }
  closedir(folder);
}

// A sticky folder (such as /tmp) lets only the file's or the folder's owner replace a file.
bool RenameRefusedBySticky(const std::string& target, const struct stat& targetInfo) {
  struct stat folder {};
  return stat(FolderOf(target).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
         targetInfo.st_uid != geteuid() && folder.st_uid != geteuid();
}

std::string NotRegularCause(mode_t mode) {
  if (S_ISFIFO(mode)) return "non \u00e8 un file regolare ma una pipe (FIFO)";
  if (S_ISSOCK(mode)) return "non \u00e8 un file regolare ma un socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "non \u00e8 un file regolare ma un dispositivo";
  return "non \u00e8 un file regolare";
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

// The database in use, under the name it was opened by and the name its links resolve to
// (SQLite names the companions after the latter).
std::vector<std::string>& ProtectedFiles() {
  static std::vector<std::string> files;
  return files;
}

// The same file: one inode when both exist, else the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  struct stat folderA {}, folderB {};
  return NameOf(a) == NameOf(b) && stat(FolderOf(a).c_str(), &folderA) == 0 &&
         stat(FolderOf(b).c_str(), &folderB) == 0 && folderA.st_dev == folderB.st_dev &&
         folderA.st_ino == folderB.st_ino;
}

// A save onto the database or one of its companions would destroy committed articles, or
// have SQLite take the saved file for a journal and delete it.
void RefuseDatabaseFiles(const std::string& path, const std::string& target) {
  for (const std::string& database : ProtectedFiles()) {
    if (SameFile(target, database))
      throw std::runtime_error("Il file " + Quoted(path) +
                               " \u00e8 il database in uso: scegliere un altro nome.");
    for (std::string_view companion : kDatabaseCompanions)
      if (SameFile(target, database + std::string(companion)))
        throw std::runtime_error("Il file " + Quoted(path) +
                                 " \u00e8 un file di servizio del database in uso (SQLite lo "
                                 "tiene accanto al database): scegliere un altro nome.");
  }
}

}  // namespace

void ProtectFromSaves(const std::string& path) {
  std::vector<std::string>& files = ProtectedFiles();
  auto keep = [&](const std::string& name) {
    if (!name.empty() && std::find(files.begin(), files.end(), name) == files.end())
      files.push_back(name);
  };
  keep(path);
  char resolved[PATH_MAX];
  if (!path.empty() && realpath(path.c_str(), resolved)) keep(resolved);
}

FileSave::FileSave(std::string path) : m_path(std::move(path)) {
  if (m_path.empty()) throw FileError(m_path, ENOENT, FileOperation::Write);
  m_target = FollowedLink(m_path);
  RefuseDatabaseFiles(m_path, m_target);

  struct stat info {};
  if (stat(m_target.c_str(), &info) != 0) {
    // ENOENT: a new file, or a missing folder that creating the temporary reports.
    if (errno != ENOENT) throw FileError(m_path, errno, FileOperation::Write);
    RemoveStaleTemporaries(m_target);
    m_mode = 0666 & ~FileCreationMask();
    if (const int error = ClaimTemporary(nullptr)) throw FileError(m_path, error, FileOperation::Write);
    return;
  }
  if (S_ISDIR(info.st_mode)) throw FileError(m_path, EISDIR, FileOperation::Write);
  // Checked before any open: opening a pipe with no reader would wait for ever.
  if (!S_ISREG(info.st_mode))
    throw FileError(m_path, NotRegularCause(info.st_mode), FileOperation::Write);
  if (access(m_target.c_str(), W_OK) != 0) throw FileError(m_path, errno, FileOperation::Write);
  m_mode = info.st_mode & 07777;
  RemoveStaleTemporaries(m_target);
  // A rename would leave the file's other names on the old content, or is refused.
  if (info.st_nlink == 1 && !RenameRefusedBySticky(m_target, info)) {
    const int error = ClaimTemporary(&info);
    if (error == 0) return;
    // A folder that refuses new files, or a file whose owner a new file cannot take, is
    // rewritten in place; any other failure is reported.
    if (error != EACCES && error != EPERM) throw FileError(m_path, error, FileOperation::Write);
  }
  OpenInPlace();
}

// Creates and locks the temporary with the saved file's permissions and, replacing a file,
// its owner and group; 0, or the error number with no temporary left.
int FileSave::ClaimTemporary(const struct stat* replaced) {
  std::string pattern = TemporaryPattern(m_target);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  flock(fd, LOCK_EX | LOCK_NB);  // in use: another save's clean-up leaves it alone
  struct stat created {};
  bool kept = fchmod(fd, m_mode) == 0 && fstat(fd, &created) == 0;
  if (kept && replaced && (created.st_uid != replaced->st_uid || created.st_gid != replaced->st_gid))
    kept = fchown(fd, replaced->st_uid, replaced->st_gid) == 0;
  if (!kept) {
    const int error = errno;
    close(fd);
    unlink(pattern.c_str());
    return error;
  }
  m_fd = fd;
  m_temporaryPath = std::move(pattern);
  m_buffer.reserve(kBufferSize);
  return 0;
}

// Opens the target for the rewrite in place, never waiting on a pipe put there meanwhile.
void FileSave::OpenInPlace() {
  m_fd = open(m_target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (m_fd < 0) throw FileError(m_path, errno, FileOperation::Write);
  struct stat info {};
  if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const std::string cause = NotRegularCause(info.st_mode);
    Discard();
    throw FileError(m_path, cause, FileOperation::Write);
  }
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
  // Unlocked once closed: its fresh time keeps another save's clean-up off it until the rename.
  futimens(m_fd, nullptr);
  if (fsync(m_fd) != 0) Fail(errno);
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
