#pragma once
// The program's one RTF reader and one RTF writer, and the plain lines of a text.
//
// Reader (ReadRtf, AppendRtf)
// - A text that does not begin with "{\rtf" is plain text: every "\r\n", "\n" or "\r" is a
//   paragraph break, and all text is in the default font.
// - Otherwise the text is read to its end: text after the outermost closing brace is further
//   content, read in the state outside every group; a complete document nested as a group is
//   read in place (its header words and its font and colour tables define fonts and colours,
//   later definitions of a number replacing earlier ones; its body adds text).
// - "\uN" yields its character (either sign; two escapes of a surrogate pair yield one
//   character; out of range gives U+FFFD); afterwards as many characters are skipped as the
//   last "\ucN" in force says. When the text declares no "\uc" nothing is skipped (the stored
//   texts need that: their escapes end with a blank and the text after them is their own),
//   except a "\'hh" right after the escape, or a "?" right after its number: LibreOffice
//   writes "\u224\'e0" and pandoc "\u224?" without declaring "\uc1".
// - Bytes beyond ASCII in text are read as UTF-8; a byte that is not part of a valid UTF-8
//   sequence is read through the code page, as "\'hh" is: the font's "\fcharset" when it
//   names one, else "\ansicpg" (1252 when none is declared; single-byte code pages only).
// - Words the reader knows: see controlwords.h. "\line" and "\row" end a paragraph like
//   "\par"; "\tab" and "\cell" give a tab. "{\*...}", "\info", "\stylesheet", "\pict" and the
//   other destinations of that table are skipped whole; "\binN" data is skipped raw.
// - Text that names no font, no size or no colour takes those of the default font; "\fsN"
//   is rounded to whole points (half points up) and kept within 1 to 1638 points.
// - "\par" ends a paragraph and records the character format in force as its BreakFont.
//   A paragraph takes the alignment in force when it starts and again whenever text is added
//   to it or "\pard", "\ql", "\qr", "\qc", "\qj" are read while it is the current one.
// - Never throws on malformed input and never recurses on the depth of groups: whatever can be
//   read is kept. NUL bytes are dropped. Memory stays proportional to the input.
//
// Writer (WriteRtf), the editor's export form, byte for byte:
//   {\rtf1\ansi\ansicpg1252\deff0\uc0 {\fonttbl{\f0\fnil NAME;}...}{\colortbl ;\redR\greenG\blueB;...}
//   \pard\uc0\plain\uc0[\qr|\qc|\qj] RUNS... \par [\pard\uc0\qX ]RUNS... }
// - The font table lists the families used, numbered in order of first use; the colour table
//   starts with the automatic colour (index 0, used for black text and for "no background"),
//   then every other colour used, in order of first use.
// - Every paragraph's first run, every run whose record differs from the one before, and a
//   break whose record differs (or that ends an empty paragraph) begin with "\f" the font
//   number, "\fs" twice the size, then the style words that changed ("\b", "\b0", "\i", "\i0",
//   "\ul", "\ulnone", "\strike", "\strike0", "\cfN", "\cbN", "\super", "\sub", "\nosupersub")
//   and one blank. A break is "\par "; "\pard\uc0" and the alignment word follow it when the
//   next paragraph's alignment differs.
// - A backslash is written "\\", braces "\{" and "\}", a tab "\tab ". Every other character
//   below 32 and every character from 127 up is "\u", its UTF-16 code in decimal (negative
//   above 32767, a surrogate pair beyond the BMP) and one blank, with no substitute after it.
//   Invalid UTF-8 bytes in the model are taken as code page 1252.
// - Decided departure: "\uc0" in the header and right after every "\pard" and "\plain"
//   written, so that readers that follow the format's default of one substitute (LibreOffice,
//   AbiWord, pandoc, which resets the count at "\pard" and "\plain") skip nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario {

namespace rtf {
class ExportTables;
}

// The record given to text that names no font, size or colour, and the last paragraph's
// BreakFont: "FreeSans" at 10 points (the main editor's 13 pixels), black, plain.
TFontParams RtfDefaultFont();

// Whether the text is RTF as the reader takes it: it begins with "{\rtf".
bool IsRtf(std::string_view text);

// Reads RTF (or plain text, when it does not begin with "{\rtf") into the model.
// Never throws on malformed input: whatever can be read is kept.
RichText ReadRtf(std::string_view text);
RichText ReadRtf(std::string_view text, const TFontParams& defaultFont);

// How large a model a reading may build, and how large a text's model is: paragraphs, runs
// (changes of format, over the whole text), characters, and the memory they take.
struct ModelSize {
  std::size_t Paragraphs = 0;
  std::size_t Runs = 0;
  std::size_t Characters = 0;
  std::size_t TextBytes = 0;  // of the runs' UTF-8
};
struct ModelLimits {
  std::size_t Paragraphs = std::numeric_limits<std::size_t>::max();
  std::size_t Runs = std::numeric_limits<std::size_t>::max();
  std::size_t Characters = std::numeric_limits<std::size_t>::max();
  std::size_t Bytes = std::numeric_limits<std::size_t>::max();  // ModelBytes
};

// The memory a model of that size takes: its paragraphs, runs and text.
std::size_t ModelBytes(const ModelSize& size);

struct BoundedReading {
  RichText Document;  // one empty paragraph when the text passed a limit
  ModelSize Size;     // of the whole text, also past a limit
  bool WithinLimits = true;
};

// ReadRtf with the limits checked as the text is read: once one is passed, what was built is
// dropped and the rest of the text is only counted, so that memory stays within the limits
// and the refusal can say how large the text is.
BoundedReading ReadRtfWithin(std::string_view text, const TFontParams& defaultFont, const ModelLimits& limits);

// What a refused reading passed, for a message: "24.700.000 paragrafi; il limite è 20.000.000"
// (the first limit passed: paragraphs, then changes of format, then characters, then memory:
// "24.700.000 paragrafi, 0 cambi di formato e 0 caratteri, circa 790 MB; il limite è 600 MB").
std::string ExcessNote(const ModelSize& size, const ModelLimits& limits);

// Reads `text` as RTF (always, also when it does not begin with "{\rtf") appended to
// `document`, exactly as ReadRtf(WriteRtf(document) + text) would: its font numbers and
// colour indexes first mean those of WriteRtf(document)'s tables, its first text continues
// the last paragraph. Costs the length of `text` plus the size of the document's tables, not
// a re-reading of the whole document: the whole-document assembly appends article by article.
// `document` should be in the normal form (richtext.h).
void AppendRtf(RichText& document, std::string_view text,
               const TFontParams& defaultFont = RtfDefaultFont());
// The same, where `document` is the end of a longer document whose export tables are
// `tables`: the text's numbers first mean those.
void AppendRtf(RichText& document, std::string_view text, const rtf::ExportTables& tables,
               const TFontParams& defaultFont = RtfDefaultFont());

// Writes the editor's export form: one complete document, "\par " between paragraphs,
// "\uN " for every character from code 127 up, "\uc0" declared.
std::string WriteRtf(const RichText& document);

// The structured exchange form of a published document, for the word processors offices
// exchange files through: what WriteRtf writes, and besides
//   "\deflang1040" in the header and "\lang1040" on the text (Italian);
//   a style sheet "{\s0 Normal;}", "{\s1\outlinelevel0 heading 1;}", "{\s2\outlinelevel1
//   heading 2;}", each heading paragraph starting "\pard\uc0\sN\outlinelevelM" (real headings
//   for the reader's navigator and contents);
//   "{\info{\title …}{\subject …}{\author …}{\keywords …}}" for the properties set;
//   an A4 page ("\paperw11906\paperh16838", margins of 2 cm) and a footer "Pagina X di Y" made
//   of the PAGE and NUMPAGES fields.
struct ExchangeForm {
  std::string Title;
  std::string Subject;
  std::string Author;
  std::string Keywords;
  // Per paragraph of the document: 1 a chapter heading, 2 an article heading, 0 (or beyond the
  // list) body text.
  std::vector<std::uint8_t> HeadingLevels;
};
std::string WriteExchangeRtf(const RichText& document, const ExchangeForm& form);

// The writer for a document handed over a paragraph at a time, too large to hold whole: what
// `write` receives, in pieces, is WriteRtf's output for the document of every paragraph added,
// byte for byte, while one paragraph is held. The header lists the whole document's fonts and
// colours, known only at the end, so the body waits in a temporary file until Finish (a failure
// of that file is a FileError). Nothing reaches `write` before Finish.
class RtfStreamWriter {
 public:
  explicit RtfStreamWriter(std::function<void(std::string_view)> write);
  ~RtfStreamWriter();
  RtfStreamWriter(const RtfStreamWriter&) = delete;
  RtfStreamWriter& operator=(const RtfStreamWriter&) = delete;

  void Add(Paragraph paragraph);
  // Writes the header, then the body; the writer is spent.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Appends text as the writer writes it inside a run: backslash and braces escaped, a tab as
// "\tab ", a line break as "\par ", every other character outside printable ASCII as "\uN "
// (invalid UTF-8 read through code page 1252), carriage returns and NUL bytes dropped.
void AppendRtfText(std::string& out, std::string_view text);

// Appends each line as a paragraph of plain text, read as the reader reads the writer's text.
void AppendPlainLines(RichText& document, const std::vector<std::string>& lines);

// The text's lines as the editor's Lines gives them: breaks split lines, a final empty
// line is not counted.
std::vector<std::string> PlainLines(const RichText& document);

// The same lines without making their strings: each is handed over as the runs whose texts,
// joined, make it (the batch tool writes them straight out).
void ForEachPlainLine(const RichText& document, const std::function<void(const RunList&)>& line);

// Brings a document into the normal form described in richtext.h.
void Normalize(RichText& document, const TFontParams& defaultFont = RtfDefaultFont());

}  // namespace pattario
