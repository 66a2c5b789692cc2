// pattario-cli rtf-text and rtf-normalize: the program's RTF reader and writer from outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/rtf/rtf.h"
#include "platform/text/quoted.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

// The largest RTF file the tools read: a pipe that never ends is cut there.
constexpr std::size_t kLargestRtfFile = std::size_t{100} << 20;
const char* const kTooLarge = "\u00e8 pi\u00f9 grande di 100 MB, il limite per un file RTF";

[[noreturn]] void ReadFailed(const std::string& path) {
  throw FileError(path, errno ? errno : EIO, FileOperation::Read);
}

// A whole file's bytes, read with plain system calls: a regular file into one buffer of its
// size (no growing copies), anything else (a pipe, a device) to its end. Not mapped: a file
// shortened by another program while mapped would end the process with SIGBUS.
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
      std::size_t expected = 0;
      if (::fstat(fd, &info) == 0) {
        // A pipe is read to its end; a device or a socket is no file to read.
        if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
          throw FileError(path, "non \u00e8 un file", FileOperation::Read);
        if (S_ISREG(info.st_mode) && info.st_size > 0) expected = static_cast<std::size_t>(info.st_size);
      }
      if (expected > kLargestRtfFile) throw FileError(path, kTooLarge, FileOperation::Read);
      ReadToEnd(path, fd, expected);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }

  std::string_view Text() const { return {m_bytes.get(), m_size}; }

 private:
  // Reads until the end of the file, whatever its size turns out to be.
  void ReadToEnd(const std::string& path, int fd, std::size_t expected) {
    std::size_t capacity = std::max<std::size_t>(expected + 1, 1 << 16);
    m_bytes.reset(new char[capacity]);  // left uninitialised: read() fills it
    for (;;) {
      if (m_size > kLargestRtfFile) throw FileError(path, kTooLarge, FileOperation::Read);
      if (m_size == capacity) {
        std::unique_ptr<char[]> larger(new char[capacity * 2]);
        std::memcpy(larger.get(), m_bytes.get(), m_size);
        m_bytes = std::move(larger);
        capacity *= 2;
      }
      const ssize_t count = ::read(fd, m_bytes.get() + m_size, capacity - m_size);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) ReadFailed(path);
      if (count == 0) break;
      m_size += static_cast<std::size_t>(count);
    }
  }

  std::unique_ptr<char[]> m_bytes;
  std::size_t m_size = 0;
};

// The largest model the tools build, checked as the file is read: with the file's own bytes
// (up to 100 MB) a reading stays under 1 GB. A paragraph costs the model 32 bytes and a run 56
// besides its text, so a file of 100 MB of "\par" is read, and one of as many format changes
// is refused.
constexpr ModelLimits kLargestModel{.Bytes = 850'000'000};

RichText ReadRtfFile(const std::string& path) {
  BoundedReading reading = ReadRtfWithin(WholeFile(path).Text(), RtfDefaultFont(), kLargestModel);
  if (!reading.WithinLimits)
    throw std::runtime_error(Quoted(path) + ": il testo \u00e8 troppo grande (" +
                             ExcessNote(reading.Size, kLargestModel) + ")");
  return std::move(reading.Document);
}

void RequireArguments(const Args& args, std::size_t count) {
  if (args.positional.size() != count) throw UsageError("numero di argomenti errato");
}

int RtfText(const Args& args) {
  RequireArguments(args, 1);
  const RichText document = ReadRtfFile(args.positional[0]);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // The runs go straight out: joining them into line strings first cost a copy of the text.
  ForEachPlainLine(document, [](const RunList& runs) {
    for (const TextRun& run : runs) std::fwrite(run.Text.data(), 1, run.Text.size(), stdout);
    std::fputc('\n', stdout);
  });
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error("scrittura sull'uscita standard non riuscita");
  return 0;
}

int RtfNormalize(const Args& args) {
  RequireArguments(args, 2);
  const std::string rtf = WriteRtf(ReadRtfFile(args.positional[0]));
  SaveFile(args.positional[1], rtf);
  return 0;
}

const Registrar kRtfText({"rtf-text", "rtf-text IN",
                          "stampa le righe di testo di un file RTF, come le dà l'editor (Lines)", {},
                          RtfText, {}, false, true});
const Registrar kRtfNormalize({"rtf-normalize", "rtf-normalize IN OUT",
                               "rilegge un file RTF e lo riscrive nella forma dell'editor", {},
                               RtfNormalize, {}, false, true});

}  // namespace

}  // namespace pattario::cli
