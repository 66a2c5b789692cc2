// pattario-cli rtf-text and rtf-normalize: the program's RTF reader and writer from outside.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/rtf/rtf.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

[[noreturn]] void ReadFailed(const std::string& path) {
  throw FileError(path, errno ? errno : EIO, FileOperation::Read);
}

// A whole file's bytes. A regular file is mapped: for a file of ten megabytes, copying it
// into a buffer of fresh pages cost as much as a tenth of reading the RTF. Anything else (a
// pipe, a device) is read to its end.
class WholeFile {
 public:
  explicit WholeFile(const std::string& path) {
    // A folder opens, and reads as an error only on some systems: refused before it is read.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) throw FileError(path, EISDIR, FileOperation::Read);
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ReadFailed(path);
    try {
      struct stat info {};
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) Map(path, fd, info.st_size);
      if (!m_mapped) ReadToEnd(path, fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }

  ~WholeFile() {
    if (m_mapped) ::munmap(m_mapped, m_size);
  }

  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  std::string_view Text() const { return {m_mapped ? static_cast<const char*>(m_mapped) : m_read.data(), m_size}; }

 private:
  void Map(const std::string& path, int fd, off_t size) {
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
      if (errno == ENOMEM) ReadFailed(path);
      return;  // a file system that cannot map: read it instead
    }
    m_mapped = mapped;
    m_size = static_cast<std::size_t>(size);
  }

  void ReadToEnd(const std::string& path, int fd) {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) ReadFailed(path);
      if (count == 0) break;
      m_read.append(buffer, static_cast<std::size_t>(count));
    }
    m_size = m_read.size();
  }

  void* m_mapped = nullptr;
  std::string m_read;
  std::size_t m_size = 0;
};

void RequireArguments(const Args& args, std::size_t count) {
  if (args.positional.size() != count) throw UsageError("numero di argomenti errato");
}

int RtfText(const Args& args) {
  RequireArguments(args, 1);
  const RichText document = ReadRtf(WholeFile(args.positional[0]).Text());
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // The runs go straight out: joining them into line strings first cost a copy of the text.
  ForEachPlainLine(document, [](const std::vector<TextRun>& runs) {
    for (const TextRun& run : runs) std::fwrite(run.Text.data(), 1, run.Text.size(), stdout);
    std::fputc('\n', stdout);
  });
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error("scrittura sull'uscita standard non riuscita");
  return 0;
}

int RtfNormalize(const Args& args) {
  RequireArguments(args, 2);
  const std::string rtf = WriteRtf(ReadRtf(WholeFile(args.positional[0]).Text()));
  SaveFile(args.positional[1], rtf);
  return 0;
}

const Registrar kRtfText({"rtf-text", "rtf-text IN",
                          "stampa le righe di testo di un file RTF, come le dà l'editor (Lines)", {},
                          RtfText});
const Registrar kRtfNormalize({"rtf-normalize", "rtf-normalize IN OUT",
                               "rilegge un file RTF e lo riscrive nella forma dell'editor", {},
                               RtfNormalize});

}  // namespace

}  // namespace pattario::cli
