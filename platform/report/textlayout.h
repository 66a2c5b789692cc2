#pragma once
// Text laid out with Pango for the reports: one paragraph of runs with an alignment, wrapped at
// word boundaries to a width, measured line by line so that a page can take whole lines.
//
// Layout happens once, in pixels of the page, on a Pango context of our own with unhinted
// metrics and unrounded glyph positions, so that the same lines come out on the screen at any
// zoom, on the printer and in PDF.
#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/report/layout.h"
#include "platform/rtf/richtext.h"

namespace pattario::report {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

struct LineMetrics {
  double Top = 0;  // from the top of the paragraph
  double Bottom = 0;
  double Baseline = 0;
  double X = 0;   // left edge of the line, after alignment
  int Start = 0;  // byte range of the line in the paragraph's text
  int Length = 0;
};

// How a run's character record falls back on the control's font: a run with no font name and
// no size is entirely in the control's font (its style bits are added, its colour is used when
// not black); otherwise the name and size that the run lacks are the control's.
Font RunFont(const TFontParams& run, const Font& controlFont);

// Pango's line breaking slows down with the square of a paragraph's length (it reshapes the rest
// of a run after every line, and goes through the attributes for every run), so a long paragraph
// is laid out in pieces, each starting where a line of the whole paragraph starts and holding
// whole lines of it: the lines come out the same.
enum class LayoutPieces {
  WhenLong,  // a paragraph longer than a normal one is laid out in pieces
  Always,
  Never,
};

struct LayoutSlot;

class ParagraphLayout {
 public:
  // The lines from FirstLine on (up to the next piece's) are those of a layout of the bytes
  // [TextStart, TextEnd) alone.
  struct Piece {
    std::size_t TextStart = 0;
    std::size_t TextEnd = 0;
    int FirstLine = 0;
  };
  // What measuring found: enough to paint the lines again without measuring anew.
  struct Measured {
    std::vector<LineMetrics> Lines;
    std::vector<Piece> Pieces;  // empty when the paragraph is one piece
    double Width = 0;
  };

  // width > 0 wraps at word boundaries to that width (breaking a word only when it alone is
  // wider); ellipsize cuts a single unwrapped line at width with "…" instead.
  ParagraphLayout(Paragraph paragraph, const Font& controlFont, double width,
                  bool ellipsize = false, LayoutPieces pieces = LayoutPieces::WhenLong);
  // A layout measured before (a page kept on disk, read back): the lines are taken as they
  // were measured, the text is laid out again only to paint them.
  ParagraphLayout(Paragraph paragraph, const Font& controlFont, double width, bool ellipsize,
                  Measured measured);
  ~ParagraphLayout();
  ParagraphLayout(const ParagraphLayout&) = delete;
  ParagraphLayout& operator=(const ParagraphLayout&) = delete;

  const Paragraph& Source() const { return m_source; }
  const Font& ControlFont() const { return m_controlFont; }
  double WrapWidth() const { return m_wrapWidth; }
  bool Ellipsized() const { return m_ellipsize; }
  const std::vector<Piece>& Pieces() const { return m_pieces; }
  double Width() const { return m_width; }    // the widest line
  double Height() const { return m_height; }  // all lines
  const std::vector<LineMetrics>& Lines() const { return m_lines; }
  const std::string& Text() const { return m_text; }

  // Draws the lines [first, first + count) with the paragraph's top left corner at (x, y).
  void PaintLines(cairo_t* cr, double x, double y, int first, int count) const;

  // The runs of lines [first, first + count), with every font resolved, for export.
  Paragraph Slice(int first, int count) const;

 private:

  void IndexRuns();
  std::unique_ptr<PangoLayout, GObjectUnref> NewLayout(std::size_t start, std::size_t end) const;
  // The layout of a piece: one of the recently used ones, or made anew (layouts of every
  // paragraph of a long report would not fit in memory).
  PangoLayout* PieceLayout(std::size_t piece) const;
  void Measure(LayoutPieces pieces);
  // The runs that the bytes [start, end) touch, for the cache's estimate of a layout's size.
  std::size_t RunsIn(std::size_t start, std::size_t end) const;

  Paragraph m_source;
  std::vector<std::size_t> m_runStarts;  // byte offset of each run in m_text
  Font m_controlFont;
  double m_wrapWidth = 0;
  bool m_ellipsize = false;
  std::string m_text;
  std::vector<Piece> m_pieces;  // empty when the paragraph is one piece
  mutable std::vector<LayoutSlot> m_layouts;  // one per piece
  std::vector<LineMetrics> m_lines;
  double m_width = 0;
  double m_height = 0;
};

// Pango layouts made while measuring are kept, most recently used first, for painting: within
// this estimate of their memory (a page's paragraphs fit many times over).
constexpr std::size_t kDefaultLayoutBudget = std::size_t{24} << 20;

// While one lives, the kept layouts may take `bytes`: a document laid out before it is painted
// is painted without laying it out again when all of it fits.
class LayoutBudget {
 public:
  explicit LayoutBudget(std::size_t bytes);
  ~LayoutBudget();
  LayoutBudget(const LayoutBudget&) = delete;
  LayoutBudget& operator=(const LayoutBudget&) = delete;
  // Back to the budget before, at once (the document did not fit).
  void Shrink();

 private:
  std::size_t m_before;
};

// How many kept layouts have been dropped to stay within the budget, since the start.
std::uint64_t LayoutsEvicted();

struct FontDescriptionFree {
  void operator()(PangoFontDescription* description) const {
    pango_font_description_free(description);
  }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// A Pango font description for a report font: the family set with set_family (a name such as
// "Times New Roman" is not parsed for style words), the height as an absolute size in pixels.
FontDescriptionPtr NewFontDescription(const Font& font);

}  // namespace pattario::report
