// The RTF writer: the editor's export form, byte for byte (see rtf.h).
#include <array>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/file/fileerror.h"
#include "platform/rtf/codepages.h"
#include "platform/rtf/exporttables.h"
#include "platform/rtf/rtf.h"
#include "platform/rtf/utf8.h"

namespace pattario {

namespace {

using rtf::ExportTables;
using rtf::Rgb;

// Only these styles have a word in the export. Other bits of Style are masked out wherever formats
// are compared, so they cause no output.
constexpr TFontStyles kStyleBits = fsBold | fsItalic | fsStrikeOut | fsUnderline;

// Bytes written as they are: printable ASCII but for the backslash and the braces.
constexpr std::array<bool, 256> kVerbatim = [] {
  // Indexed by unsigned byte. Control characters and everything from 127 up stay false, so
  // AppendEscaped stops at them.
  std::array<bool, 256> verbatim{};
  for (int c = 32; c < 127; ++c) verbatim[c] = c != '\\' && c != '{' && c != '}';
  return verbatim;
}();

void AppendNumber(std::string& out, std::int64_t value) {
  // An int64 takes at most 20 characters with its sign, so to_chars cannot run out of room and its
  // error code needs no check.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Adds no delimiter: what the caller writes next must not be a digit, or it would join the number.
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

// Each round copies a stretch of verbatim bytes in one append, then handles the one byte or UTF-8
// sequence that stopped it: "a{b" gives "a\{b".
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
      // The blank ends the control word and is consumed with it. Without it a letter or digit that
      // follows would be read as part of the word.
      out += "\\tab ";
      ++i;
    } else if (c == '\n') {
      out += "\\par ";
      ++i;
    } else if (c == '\r' || c == '\0') {
      // Dropped, so CR LF gives a single \par, the one from its LF.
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
  // BkColor counts only when there is a background, so a leftover value in a font without one does
  // not make two formats differ.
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
    // Left needs no word, because the callers write \pard just before, and that resets the
    // alignment.
    default:
      return "";
  }
}

// The style words of a heading level in the exchange form.
const char* StyleWords(std::uint8_t level) {
  // \outlinelevel counts from 0, one less than the level. The \s numbers must match the stylesheet
  // in AppendExchangeHeader.
  switch (level) {
    case 1:
      return "\\s1\\outlinelevel0";
    case 2:
      return "\\s2\\outlinelevel1";
    default:
      return "";
  }
}

void AppendExchangeHeader(std::string& out, const ExchangeForm& form) {
  out +=
      "{\\stylesheet{\\s0\\lang1040 Normal;}{\\s1\\outlinelevel0\\lang1040\\b\\fs28 heading 1;}"
      "{\\s2\\outlinelevel1\\lang1040\\b\\fs22 heading 2;}}";
  out += "{\\info";
  // The first element names std::pair and so fixes the type of the list. Each word opens a group
  // that the loop closes; empty values are left out, but the info group itself is still written.
  for (const auto& [word, value] :
       {std::pair{"{\\title ", &form.Title}, {"{\\subject ", &form.Subject},
        {"{\\author ", &form.Author}, {"{\\keywords ", &form.Keywords}}) {
    if (value->empty()) continue;
    out += word;
    AppendEscaped(out, *value);
    out += '}';
  }
  out += '}';
  // RTF measures these in twips, 1440 to the inch: the page is A4 and each margin is two
  // centimetres.
  out += "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134";
  // The 1 in each field result is only the text stored until a reader works out the page numbers.
  out +=
      "{\\footer\\pard\\uc0\\plain\\uc0\\qc\\lang1040\\fs18 Pagina "
      "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} di "
      "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}";
}

// `form`: the exchange form's additions, none for the export form.
void AppendHeader(std::string& out, const ExportTables& tables, const ExchangeForm* form = nullptr) {
  out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0 ";
  if (form) out += "\\deflang1040 ";
  out += "{\\fonttbl";
  const auto& fonts = tables.Fonts();
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    AppendWord(out, "{\\f", static_cast<std::int64_t>(i));
    out += "\\fnil ";
    std::string_view name = fonts[i];
    for (std::size_t semicolon; (semicolon = name.find(';')) != std::string_view::npos;) {
      AppendEscaped(out, name.substr(0, semicolon));
      out += "\\u59 ";  // a literal ';' would end the name
      name.remove_prefix(semicolon + 1);
    }
    AppendEscaped(out, name);
    out += ";}";
  }
  // The lone semicolon is entry 0, the reader's default colour, so the first listed colour has
  // number 1.
  out += "}{\\colortbl ;";
  for (std::uint32_t rgb : tables.Colours()) {
    // Red is the lowest byte: 0x0000FF gives "\red255\green0\blue0;".
    AppendWord(out, "\\red", rgb & 0xFF);
    AppendWord(out, "\\green", (rgb >> 8) & 0xFF);
    AppendWord(out, "\\blue", (rgb >> 16) & 0xFF);
    out += ';';
  }
  out += '}';
  if (form) AppendExchangeHeader(out, *form);
}

// The export form's body a paragraph at a time: what follows the header.
class ParagraphWriter {
 public:
  // Appends to `out`, which the caller may empty between calls. `tables` may grow between
  // paragraphs but must list what each paragraph uses when it is written.
  ParagraphWriter(const ExportTables& tables, std::string& out, const ExchangeForm* form = nullptr)
      : m_tables(tables), m_out(out), m_form(form) {}
  void Write(const Paragraph& paragraph, bool last);
  void Finish();

 private:
  void Begin(TParaAlignment alignment, std::uint8_t level);
  void WriteFormat(const TFontParams& font);
  // The heading level of paragraph i in the exchange form; 0 for body text.
  std::uint8_t Level(std::size_t i) const {
    // The list of levels may be shorter than the document; paragraphs past its end count as body
    // text.
    return m_form && i < m_form->HeadingLevels.size() ? m_form->HeadingLevels[i] : 0;
  }

  const ExportTables& m_tables;
  std::string& m_out;
  TFontParams m_written;  // what the words written so far set: plain black text at first
  const ExchangeForm* m_form;
  TParaAlignment m_alignment = paLeft;
  std::uint8_t m_level = 0;
  std::size_t m_paragraphsWritten = 0;  // paragraphs written
  bool m_begun = false;
};

void ParagraphWriter::Begin(TParaAlignment alignment, std::uint8_t level) {
  // \plain resets the character format to the state m_written starts from, so WriteFormat can
  // write mere differences from the first run on.
  m_out += "\\pard\\uc0\\plain\\uc0";
  if (m_form) m_out += "\\lang1040";
  m_out += StyleWords(level);
  m_out += AlignmentWord(alignment);
  m_out += ' ';
  m_alignment = alignment;
  m_level = level;
  m_begun = true;
}

void ParagraphWriter::Write(const Paragraph& paragraph, bool last) {
  // Counted for each paragraph, even one without text, so that the index stays in step with
  // HeadingLevels.
  const std::uint8_t level = Level(m_paragraphsWritten++);
  if (!m_begun) {
    Begin(paragraph.Alignment, level);
  } else if (paragraph.Alignment != m_alignment || level != m_level) {
    // There is no \plain here: \pard resets paragraph properties only, so the character format is
    // still what m_written records.
    m_out += "\\pard\\uc0";
    m_out += StyleWords(level);
    m_out += AlignmentWord(paragraph.Alignment);
    m_out += ' ';
    m_alignment = paragraph.Alignment;
    m_level = level;
  }
  // Makes the paragraph's first format be written even if it equals m_written. After that, a run
  // in the same format continues without any words.
  bool paragraphStart = true;
  if (paragraph.PageBreakBefore) {
    const TFontParams font = PageBreakFont(paragraph);
    if (paragraphStart || !SameFormat(font, m_written)) WriteFormat(font);
    paragraphStart = false;
    m_out += "\\page ";
  }
  for (const TextRun& run : paragraph.Runs) {
    // An empty run must not write its format: the streaming writer does not enter the fonts of
    // such runs in the tables.
    if (run.Text.empty()) continue;
    if (paragraphStart || !SameFormat(run.Font, m_written)) WriteFormat(run.Font);
    paragraphStart = false;
    AppendEscaped(m_out, run.Text);
  }
  if (!last) {
    // The break has a font of its own, and in a paragraph without text this is where the format
    // gets written. The last paragraph has no break, so its BreakFont need not be in the tables.
    if (paragraphStart || !SameFormat(paragraph.BreakFont, m_written)) WriteFormat(paragraph.BreakFont);
    m_out += "\\par ";
  }
}

void ParagraphWriter::Finish() {
  // A document without paragraphs still gets its opening \pard.
  if (!m_begun) Begin(paLeft, 0);
  m_out += '}';
}

// Font and size are written every time, the rest only where it differs from m_written. With font
// number 0 and size 11, turning bold on gives "\f0\fs22\b " and turning it off "\f0\fs22\b0 ".
void ParagraphWriter::WriteFormat(const TFontParams& font) {
  AppendWord(m_out, "\\f", m_tables.FontNumber(font.Name));
  // \fs counts half points.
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
  // Ends the last word; otherwise text starting with a digit would be read as part of its number.
  m_out += ' ';
  // Must come after all the comparisons above, which need the previous format.
  m_written = font;
}

// The body of a streamed document, waiting for its header.
class Spool {
 public:
  // The temporary file is removed by the C library when Closer closes it.
  Spool() : m_file(std::tmpfile()) {
    if (!m_file) Fail(FileOperation::Create);
  }
  void Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size())
      Fail(FileOperation::Write);
  }
  // A stream that was written to must be flushed or repositioned before it is read. Buffered bytes
  // may fail to reach the disk only at this flush, hence the Write error.
  void CopyTo(const std::function<void(std::string_view)>& write) {
    if (std::fflush(m_file.get()) != 0 || std::fseek(m_file.get(), 0, SEEK_SET) != 0)
      Fail(FileOperation::Write);
    std::string buffer(kSpoolPiece, '\0');
    // fread returns 0 at the end and on an error alike; ferror tells them apart after the loop.
    // The buffer is reused, so each view holds only during its call.
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), m_file.get()))
      write(std::string_view(buffer.data(), read));
    if (std::ferror(m_file.get())) Fail(FileOperation::Read);
  }

  static constexpr std::size_t kSpoolPiece = 1 << 16;

 private:
  [[noreturn]] static void Fail(FileOperation operation) {
    throw FileError("(file temporaneo del documento)", errno, operation);
  }
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
};

}  // namespace

void AppendRtfText(std::string& out, std::string_view text) { AppendEscaped(out, text); }

// Escaping keeps backslashes and braces in a line as text when AppendRtf reads the result. Every
// line, the last included, ends in \par.
void AppendPlainLines(RichText& document, const std::vector<std::string>& lines) {
  std::string rtf;
  for (const std::string& line : lines) {
    AppendEscaped(rtf, line);
    rtf += "\\par ";
  }
  AppendRtf(document, rtf);
}

namespace {

// The whole document is at hand, so the tables are complete before the header is written and no
// spool is needed.
std::string WriteWhole(const RichText& document, const ExchangeForm* form) {
  std::string out;
  // Only a guess to save reallocations; the string still grows if the escapes need more.
  std::size_t estimate = 256;
  for (const Paragraph& paragraph : document.Paragraphs)
    for (const TextRun& run : paragraph.Runs) estimate += run.Text.size() + 16;
  out.reserve(estimate + estimate / 8);
  const ExportTables tables(document);
  AppendHeader(out, tables, form);
  ParagraphWriter writer(tables, out, form);
  const auto& paragraphs = document.Paragraphs;
  for (std::size_t i = 0; i < paragraphs.size(); ++i)
    writer.Write(paragraphs[i], i + 1 == paragraphs.size());
  writer.Finish();
  return out;
}

}  // namespace

std::string WriteRtf(const RichText& document) { return WriteWhole(document, nullptr); }

std::string WriteExchangeRtf(const RichText& document, const ExchangeForm& form) {
  return WriteWhole(document, &form);
}

struct RtfStreamWriter::Impl {
  std::function<void(std::string_view)> write;
  ExportTables tables;
  std::string pending;
  // Keeps references to tables and pending, so both must be declared before it and Impl must not
  // move; the unique_ptr keeps it at one address.
  ParagraphWriter body{tables, pending};
  Spool spool;
  std::optional<Paragraph> held;  // the last paragraph so far: whether it has a break waits
};

RtfStreamWriter::RtfStreamWriter(std::function<void(std::string_view)> write)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->write = std::move(write);
}

// Defined where Impl is complete, as the unique_ptr requires. It does not call Finish, and without
// that call nothing reaches `write`.
RtfStreamWriter::~RtfStreamWriter() = default;

// Each call writes the paragraph before this one, because only now is it known that a \par follows
// it.
void RtfStreamWriter::Add(Paragraph paragraph) {
  Impl& impl = *m_impl;
  // The tables take note in the export's order: a paragraph's runs, then its break once
  // another paragraph follows.
  if (impl.held) {
    impl.tables.Add(impl.held->BreakFont);
    impl.body.Write(*impl.held, false);
    // Hands the text over in large pieces, so memory holds little more than one piece and the
    // paragraph just written.
    if (impl.pending.size() >= Spool::kSpoolPiece) {
      impl.spool.Write(impl.pending);
      impl.pending.clear();
    }
  }
  // Noted before the runs because Write puts the page break ahead of them.
  if (paragraph.PageBreakBefore) impl.tables.Add(PageBreakFont(paragraph));
  for (const TextRun& run : paragraph.Runs)
    if (!run.Text.empty()) impl.tables.Add(run.Font);
  impl.held = std::move(paragraph);
}

// The header comes first in the output but needs the finished tables, so the body waits in the
// spool until the header is written. Call it once, after the last Add.
void RtfStreamWriter::Finish() {
  Impl& impl = *m_impl;
  if (impl.held) impl.body.Write(*impl.held, true);
  impl.body.Finish();
  impl.spool.Write(impl.pending);
  impl.pending.clear();
  std::string header;
  AppendHeader(header, impl.tables);
  impl.write(header);
  impl.spool.CopyTo(impl.write);
}

}  // namespace pattario
