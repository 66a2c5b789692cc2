// Fuzzes the RTF reader, and the writer on what the reader yields: no input may crash, hang
// or break the model's invariants, and writing then reading again must give the same document.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/rtf/rtf.h"

namespace {

bool ValidText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c == '\n' || c == '\r') return false;
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pattario;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const RichText document = ReadRtf(input);
  Check(!document.Paragraphs.empty());
  for (const Paragraph& paragraph : document.Paragraphs) {
    for (std::size_t i = 0; i < paragraph.Runs.size(); ++i) {
      const TextRun& run = paragraph.Runs[i];
      Check(!run.Text.empty() && ValidText(run.Text) && ValidText(run.Font.Name.str()));
      Check(run.Font.Size >= 1 && run.Font.Size <= 1638);
      Check(i == 0 || !(paragraph.Runs[i - 1].Font == run.Font));
    }
  }
  (void)PlainLines(document);
  const std::string written = WriteRtf(document);
  Check(ReadRtf(written) == document);
  Check(WriteRtf(ReadRtf(written)) == written);
  return 0;
}
