// pattario-cli rtf-text and rtf-normalize: the program's RTF reader and writer from outside.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("impossibile leggere " + path);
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
  if (in.bad()) throw std::runtime_error("impossibile leggere " + path);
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
  std::ofstream out(args.positional[1], std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("impossibile scrivere " + args.positional[1]);
  out.write(rtf.data(), static_cast<std::streamsize>(rtf.size()));
  out.close();
  if (!out) throw std::runtime_error("scrittura di " + args.positional[1] + " non riuscita");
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
