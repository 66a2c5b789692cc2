// pattario-cli rtf-text and rtf-normalize: the program's RTF reader and writer from outside.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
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

std::string ReadWholeFile(const std::string& path) {
  // A folder opens as a stream of unknown length: refused before it is read.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw FileError(path, EISDIR, FileOperation::Read);
  errno = 0;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) ReadFailed(path);
  const std::streamoff size = in.tellg();
  std::string text;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
  } else {  // not a regular file: read to its end
    in.clear();
    in.seekg(0);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (in.bad()) ReadFailed(path);
  return text;
}

void RequireArguments(const Args& args, std::size_t count) {
  if (args.positional.size() != count) throw UsageError("numero di argomenti errato");
}

int RtfText(const Args& args) {
  RequireArguments(args, 1);
  const std::vector<std::string> lines = PlainLines(ReadRtf(ReadWholeFile(args.positional[0])));
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error("scrittura sull'uscita standard non riuscita");
  return 0;
}

int RtfNormalize(const Args& args) {
  RequireArguments(args, 2);
  const std::string rtf = WriteRtf(ReadRtf(ReadWholeFile(args.positional[0])));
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
