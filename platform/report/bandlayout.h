#pragma once
// One band laid out: its height, its text and rules in band coordinates, and where it may be
// split; and the copy of a part of it onto a page.
//
// Controls: a label (and the page number) is one line, never wrapped; when its text is wider
// than its box it overflows the box as its alignment says but stays on the band, and text wider
// than the band is cut with "…". Memo and rich-text controls wrap and grow to fit their text,
// one Pango layout per paragraph so that each paragraph keeps its own alignment; an empty text
// (no paragraph, or one without characters) prints no line and keeps the design height.
#include <memory>
#include <string>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/page.h"
#include "platform/rtf/richtext.h"

namespace pattario::report {

class RecordSource;

struct PlacedText {
  std::shared_ptr<const ParagraphLayout> Paragraph;
  double X = 0;  // top left corner in band coordinates
  double Y = 0;
  std::shared_ptr<const TextMarks> Marks;  // the control's
};

struct BandLayout {
  double Width = 0;
  double Height = 0;
  std::vector<PlacedText> Texts;
  std::vector<RuleItem> Rules;  // band coordinates
  std::vector<double> Breaks;   // offsets where no line of text is cut, ascending
  // Texts in order of their tops, and the lowest bottom of those up to each one, so that a
  // slice of a band of many paragraphs finds its own without looking through all of them.
  std::vector<std::size_t> TextsByTop;
  std::vector<double> LowestBottom;
};

struct BandContext {
  double Width = 0;                      // the band's width on the page
  Font BaseFont;                         // the report's
  const RecordSource* Source = nullptr;  // the current record for data-bound controls
  int PageNumber = 1;                    // for system info
};

BandLayout LayoutBand(const Band& band, const BandContext& context);

// Copies the part [from, to) of a laid-out band to a page, its top at (x, y): the lines of text
// that begin in it, and the rules clipped to it.
void EmitSlice(const BandLayout& band, double from, double to, double x, double y, Page& page);

// The paragraphs of a plain text: one per line, "\r\n", "\n" and "\r" ending a line; a final
// line break starts no further paragraph; an empty text has none.
RichText PlainParagraphs(std::string_view text, TParaAlignment alignment);

// The text of a control's rich-text content: RTF (beginning with "{\rtf") read by the program's
// one reader, anything else plain lines in the control's alignment.
RichText RichContent(std::string_view text, TParaAlignment plainAlignment);

}  // namespace pattario::report
