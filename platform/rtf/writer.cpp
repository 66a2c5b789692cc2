// The RTF writer: the editor's export form, byte for byte (see rtf.h).
#include <array>
#include <charconv>
#include <cstdint>

#include "platform/rtf/codepages.h"
#include "platform/rtf/exporttables.h"
#include "platform/rtf/rtf.h"
#include "platform/rtf/utf8.h"

namespace pattario {

namespace {

using rtf::ExportTables;
using rtf::Rgb;

constexpr TFontStyles kStyleBits = fsBold | fsItalic | fsStrikeOut | fsUnderline;

// Bytes written as they are: printable ASCII but for the backslash and the braces.
constexpr std::array<bool, 256> kVerbatim = [] {
  std::array<bool, 256> verbatim{};
  for (int c = 32; c < 127; ++c) verbatim[c] = c != '\\' && c != '{' && c != '}';
  return verbatim;
}();

void AppendNumber(std::string& out, std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendWord(std::string& out, std::string_view word, std::int64_t value) {
  out += word;
  AppendNumber(out, value);
}

void AppendUnicodeEscape(std::string& out, char32_t code) {
  auto escape = [&out](std::uint32_t unit) {
    out += "\\u";
    AppendNumber(out, unit > 32767 ? static_cast<std::int64_t>(unit) - 65536 : unit);
    out += ' ';
  };
  if (code >= 0x10000) {
    code -= 0x10000;
    escape(0xD800 + (code >> 10));
    escape(0xDC00 + (code & 0x3FF));
  } else {
    escape(code);
  }
}

void AppendEscaped(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::size_t start = i;
    while (i < size && kVerbatim[bytes[i]]) ++i;
    out.append(text.data() + start, i - start);
    if (i >= size) break;
    const unsigned char c = bytes[i];
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\t') {
      out += "\\tab ";
      ++i;
    } else if (c == '\n') {
      out += "\\par ";
      ++i;
    } else if (c == '\r' || c == '\0') {
      ++i;
    } else if (c < 0x80) {
      AppendUnicodeEscape(out, c);
      ++i;
    } else {
      char32_t code;
      std::size_t length = rtf::DecodeUtf8(bytes + i, size - i, code);
      if (length == 0) {
        code = rtf::DecodeByte(rtf::CodePage(1252), c);
        length = 1;
      }
      AppendUnicodeEscape(out, code);
      i += length;
    }
  }
}

// Equal as far as the export can tell.
bool SameFormat(const TFontParams& a, const TFontParams& b) {
  return a.Name == b.Name && a.Size == b.Size && Rgb(a.Color) == Rgb(b.Color) &&
         (a.Style & kStyleBits) == (b.Style & kStyleBits) && a.HasBkClr == b.HasBkClr &&
         (!a.HasBkClr || Rgb(a.BkColor) == Rgb(b.BkColor)) && a.VScriptPos == b.VScriptPos;
}

const char* AlignmentWord(TParaAlignment alignment) {
  switch (alignment) {
    case paRight:
      return "\\qr";
    case paCenter:
      return "\\qc";
    case paJustify:
      return "\\qj";
    default:
      return "";
  }
}

// The style words of a heading level in the exchange form.
const char* StyleWords(std::uint8_t level) {
  switch (level) {
    case 1:
      return "\\s1\\outlinelevel0";
    case 2:
      return "\\s2\\outlinelevel1";
    default:
      return "";
  }
}

class Writer {
 public:
  Writer(const RichText& document, std::string& out, const ExchangeForm* form = nullptr)
      : m_document(document), m_tables(document), m_out(out), m_form(form) {}

  void Write() {
    WriteHeader();
    const auto& paragraphs = m_document.Paragraphs;
    m_out += "\\pard\\uc0\\plain\\uc0";
    if (m_form) m_out += "\\lang1040";
    if (!paragraphs.empty()) m_out += StyleWords(Level(0));
    const TParaAlignment first = paragraphs.empty() ? paLeft : paragraphs.front().Alignment;
    m_out += AlignmentWord(first);
    m_out += ' ';
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      const Paragraph& paragraph = paragraphs[i];
      if (i > 0 && (paragraph.Alignment != paragraphs[i - 1].Alignment || Level(i) != Level(i - 1))) {
        m_out += "\\pard\\uc0";
        m_out += StyleWords(Level(i));
        m_out += AlignmentWord(paragraph.Alignment);
        m_out += ' ';
      }
      bool paragraphStart = true;
      if (paragraph.PageBreakBefore) {
        const TFontParams font = PageBreakFont(paragraph);
        if (paragraphStart || !SameFormat(font, m_written)) WriteFormat(font);
        paragraphStart = false;
        m_out += "\\page ";
      }
      for (const TextRun& run : paragraph.Runs) {
        if (run.Text.empty()) continue;
        if (paragraphStart || !SameFormat(run.Font, m_written)) WriteFormat(run.Font);
        paragraphStart = false;
        AppendEscaped(m_out, run.Text);
      }
      if (i + 1 < paragraphs.size()) {
        if (paragraphStart || !SameFormat(paragraph.BreakFont, m_written)) WriteFormat(paragraph.BreakFont);
        m_out += "\\par ";
      }
    }
    m_out += '}';
  }

 private:
  void WriteHeader() {
    m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0 ";
    if (m_form) m_out += "\\deflang1040 ";
    m_out += "{\\fonttbl";
    const auto& fonts = m_tables.Fonts();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      AppendWord(m_out, "{\\f", static_cast<std::int64_t>(i));
      m_out += "\\fnil ";
      std::string_view name = fonts[i];
      for (std::size_t semicolon; (semicolon = name.find(';')) != std::string_view::npos;) {
        AppendEscaped(m_out, name.substr(0, semicolon));
        m_out += "\\u59 ";  // a literal ';' would end the name
        name.remove_prefix(semicolon + 1);
      }
      AppendEscaped(m_out, name);
      m_out += ";}";
    }
    m_out += "}{\\colortbl ;";
    for (std::uint32_t rgb : m_tables.Colours()) {
      AppendWord(m_out, "\\red", rgb & 0xFF);
      AppendWord(m_out, "\\green", (rgb >> 8) & 0xFF);
      AppendWord(m_out, "\\blue", (rgb >> 16) & 0xFF);
      m_out += ';';
    }
    m_out += '}';
    if (m_form) WriteExchangeHeader();
  }

  // The heading level of paragraph i in the exchange form; 0 for body text.
  std::uint8_t Level(std::size_t i) const {
    return m_form && i < m_form->HeadingLevels.size() ? m_form->HeadingLevels[i] : 0;
  }

  void WriteExchangeHeader() {
    m_out +=
        "{\\stylesheet{\\s0\\lang1040 Normal;}{\\s1\\outlinelevel0\\lang1040\\b\\fs28 heading 1;}"
        "{\\s2\\outlinelevel1\\lang1040\\b\\fs22 heading 2;}}";
    m_out += "{\\info";
    for (const auto& [word, value] :
         {std::pair{"{\\title ", &m_form->Title}, {"{\\subject ", &m_form->Subject},
          {"{\\author ", &m_form->Author}, {"{\\keywords ", &m_form->Keywords}}) {
      if (value->empty()) continue;
      m_out += word;
      AppendEscaped(m_out, *value);
      m_out += '}';
    }
    m_out += '}';
    m_out += "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134";
    m_out +=
        "{\\footer\\pard\\uc0\\plain\\uc0\\qc\\lang1040\\fs18 Pagina "
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} di "
        "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}";
  }

  void WriteFormat(const TFontParams& font) {
    AppendWord(m_out, "\\f", m_tables.FontNumber(font.Name));
    AppendWord(m_out, "\\fs", static_cast<std::int64_t>(font.Size) * 2);
    const TFontStyles changed = (font.Style ^ m_written.Style) & kStyleBits;
    auto toggle = [&](TFontStyle bit, const char* on, const char* off) {
      if (changed & bit) m_out += (font.Style & bit) ? on : off;
    };
    toggle(fsBold, "\\b", "\\b0");
    toggle(fsItalic, "\\i", "\\i0");
    toggle(fsUnderline, "\\ul", "\\ulnone");
    toggle(fsStrikeOut, "\\strike", "\\strike0");
    if (Rgb(font.Color) != Rgb(m_written.Color)) AppendWord(m_out, "\\cf", m_tables.ForegroundIndex(font.Color));
    if (font.HasBkClr != m_written.HasBkClr || (font.HasBkClr && Rgb(font.BkColor) != Rgb(m_written.BkColor)))
      AppendWord(m_out, "\\cb", m_tables.BackgroundIndex(font));
    if (font.VScriptPos != m_written.VScriptPos) {
      switch (font.VScriptPos) {
        case TVScriptPos::vpSuperScript:
          m_out += "\\super";
          break;
        case TVScriptPos::vpSubScript:
          m_out += "\\sub";
          break;
        default:
          m_out += "\\nosupersub";
      }
    }
    m_out += ' ';
    m_written = font;
  }

  const RichText& m_document;
  ExportTables m_tables;
  std::string& m_out;
  TFontParams m_written;  // what the words written so far set: plain black text at first
  const ExchangeForm* m_form;  // the exchange form's additions, none for the export form
};

}  // namespace

void AppendRtfText(std::string& out, std::string_view text) { AppendEscaped(out, text); }

std::string WriteRtf(const RichText& document) {
  std::string out;
  std::size_t estimate = 256;
  for (const Paragraph& paragraph : document.Paragraphs)
    for (const TextRun& run : paragraph.Runs) estimate += run.Text.size() + 16;
  out.reserve(estimate + estimate / 8);
  Writer(document, out).Write();
  return out;
}

std::string WriteExchangeRtf(const RichText& document, const ExchangeForm& form) {
  std::string out;
  Writer(document, out, &form).Write();
  return out;
}

}  // namespace pattario
