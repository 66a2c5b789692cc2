/*
 * Turns a report band into texts and rules at fixed places, then copies vertical slices of it onto
 * pages. LayoutBand measures the controls in order, settles the band's height, and then derives
 * the offsets where the band may be split and an index of its texts by height. EmitSlice takes a
 * stretch between two heights and adds its lines and rules to a page, shifted to the page's
 * coordinates. The layout itself is not changed by that, so one band can be emitted in several
 * slices.
 */
#include "platform/report/bandlayout.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/report/report.h"
#include "platform/rtf/codepages.h"
#include "platform/rtf/rtf.h"

namespace pattario::report {

namespace {

// Tolerance for heights and widths that are sums of doubles, where equal edges may differ in the
// last digits.
constexpr double kEpsilon = 1e-6;

TParaAlignment ParaAlignment(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Centre:
      return paCenter;
    case TextAlignment::Right:
      return paRight;
    case TextAlignment::Justify:
      return paJustify;
    case TextAlignment::Left:
      break;
  }
  return paLeft;
}

// A label's line; its alignment serves the export (the line is placed by the engine).
Paragraph OneLine(const std::string& text, TextAlignment alignment) {
  Paragraph paragraph;
  // A single line has nothing to stretch against, so justified becomes left.
  paragraph.Alignment = alignment == TextAlignment::Justify ? paLeft : ParaAlignment(alignment);
  // Stored text that is not UTF-8 prints as code page 1252, as the RTF reader reads it.
  paragraph.Runs.push_back({rtf::Utf8OrCp1252(text), {}});
  return paragraph;
}

// The horizontal extent of a control on its band; the vertical one is settled later, from the
// text.
struct Box {
  double X = 0;
  double Width = 0;
};

// On a band 700 wide, inner margins that come to 20 and 30 pixels give a box at 20 of width 650,
// and a centred control 200 wide starts at 250. Only AtPosition uses the control's own Left.
Box HorizontalBox(const Control& control, const Band& band, double bandWidth) {
  switch (control.Placement) {
    case HorizontalPlacement::BetweenInnerMargins: {
      double left = band.InnerMargins.Left * kPixelsPerMillimetre;
      double right = band.InnerMargins.Right * kPixelsPerMillimetre;
      return {left, bandWidth - left - right};
    }
    case HorizontalPlacement::CentredOnBand:
      return {(bandWidth - control.Width) / 2, control.Width};
    case HorizontalPlacement::AtPosition:
      break;
  }
  return {control.Left, control.Width};
}

// Where a line of width textWidth goes in a box, as the alignment says, kept on the band.
double AlignedX(const Box& box, double textWidth, TextAlignment alignment, double bandWidth) {
  double x = box.X;
  if (alignment == TextAlignment::Centre) x = box.X + (box.Width - textWidth) / 2;
  if (alignment == TextAlignment::Right) x = box.X + box.Width - textWidth;
  // A text of 140 set right in a box at 10 of width 100 would start at -30 and is moved to 0. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  return std::clamp(x, 0.0, std::max(0.0, bandWidth - textWidth));
}

// Each side is a rule of its own, so EmitSlice can shorten the upright ones and give a level one
// to a single slice.
void AddBorders(const Borders& borders, double x, double y, double width, double height,
                std::vector<RuleItem>& rules) {
  if (borders.Left) rules.push_back({x, y, x, y + height, borders.Width, borders.Color});
  if (borders.Right)
    rules.push_back({x + width, y, x + width, y + height, borders.Width, borders.Color});
  if (borders.Top) rules.push_back({x, y, x + width, y, borders.Width, borders.Color});
  if (borders.Bottom)
    rules.push_back({x, y + height, x + width, y + height, borders.Width, borders.Color});
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// Bottom places a following BelowPrevious control and sizes an AutoSize band; Growth lengthens a
// band of fixed height.
struct ControlResult {
  double Bottom = 0;  // of the control, in band coordinates
  double Growth = 0;  // beyond its design height (memo and rich text only)
};

ControlResult LayoutLine(const Control& control, const std::string& text, const Font& font,
                         const Box& box, double bandWidth, BandLayout& out) {
  Paragraph line = OneLine(text, control.Alignment);
  // Laid out first with width 0 to learn how wide the line comes out; only one wider than the band
  // is laid out again to the band's width.
  auto paragraph = std::make_shared<ParagraphLayout>(line, font, 0);
  if (paragraph->Width() > bandWidth + kEpsilon)
    paragraph = std::make_shared<ParagraphLayout>(line, font, bandWidth, true);
  double textWidth = paragraph->Width();
  double textHeight = paragraph->Height();
  double x = AlignedX(box, textWidth, control.Alignment, bandWidth);
  // With Top 5, Height 20 and a text 14 high the line starts at 8. A text taller than the control
  // starts above its Top.
  double y = control.Layout == VerticalLayout::Centre
                 ? control.Top + (control.Height - textHeight) / 2
                 : control.Top;
  out.Texts.push_back({paragraph, x, y, control.Marks});
  double boxX = box.X;
  double boxWidth = box.Width;
  double boxTop = control.Top;
  double boxHeight = control.Height;
  if (control.AutoSize) {  // the box shrinks or grows around the text, at the aligned point
    boxX = x;
    boxWidth = textWidth;
    boxTop = y;
    boxHeight = textHeight;
  }
  AddBorders(control.Borders, boxX, boxTop, boxWidth, boxHeight, out.Rules);
  // A text that reaches below its box still pushes down what follows. Growth stays 0: a line does
  // not lengthen a band of fixed height.
  return {std::max(boxTop + boxHeight, y + textHeight), 0};
}

// The text is taken by value because its paragraphs are moved into their layouts.
ControlResult LayoutText(const Control& control, RichText text, const Font& font,
                         const Box& box, BandLayout& out) {
  std::vector<std::shared_ptr<const ParagraphLayout>> paragraphs;
  double textHeight = 0;
  // A lone paragraph without text takes no height at all, while two or more blank ones are kept as
  // empty lines.
  bool empty = std::all_of(text.Paragraphs.begin(), text.Paragraphs.end(),
                           [](const auto& p) {
                             return std::all_of(p.Runs.begin(), p.Runs.end(),
                                                [](const auto& r) { return r.Text.empty(); });
                           }) &&
               text.Paragraphs.size() <= 1;
  if (empty) text.Paragraphs.clear();
  paragraphs.reserve(text.Paragraphs.size());
  // A run of equal empty lines shares one layout: a text of a million line breaks would
  // otherwise hold a million layouts of nothing.
  const Paragraph* previous = nullptr;
  std::shared_ptr<const ParagraphLayout> previousLayout;
  for (Paragraph& paragraph : text.Paragraphs) {
    bool blank = std::all_of(paragraph.Runs.begin(), paragraph.Runs.end(),
                             [](const TextRun& run) { return run.Text.empty(); });
    if (!(blank && previous && *previous == paragraph)) {
      // Points into text.Paragraphs, whose size does not change in this loop. A paragraph with
      // text resets it, so sharing goes on only within an unbroken run of blanks.
      previous = blank ? &paragraph : nullptr;
      // A blank paragraph is kept for comparison, so it is copied into its layout.
      previousLayout = std::make_shared<ParagraphLayout>(
          blank ? Paragraph(paragraph) : std::move(paragraph), font, box.Width);
    }
    paragraphs.push_back(previousLayout);
    textHeight += previousLayout->Height();
  }
  // A control 40 high with 100 of text becomes 100 high and reports a growth of 60.
  double height = std::max(control.Height, textHeight);
  double y = control.Top;
  // Moves the text only when it is shorter than the control; otherwise the two heights are equal
  // and the shift is 0.
  if (control.Layout == VerticalLayout::Centre) y += (height - textHeight) / 2;
  for (auto& paragraph : paragraphs) {
    out.Texts.push_back({paragraph, box.X, y, control.Marks});
    y += paragraph->Height();
  }
  AddBorders(control.Borders, box.X, control.Top, box.Width, height, out.Rules);
  return {control.Top + height, height - control.Height};
}

// Offsets where the band may be split: line bottoms that cut no other line.
std::vector<double> SplitOffsets(const BandLayout& band) {
  // Lines of all texts together, since controls side by side must be split at one common height.
  // With lines at 0-10 and 10-20 beside one at 0-15, the bottoms 10 and 15 each cut a neighbour
  // and only 20 is left.
  std::vector<std::pair<double, double>> lines;
  for (const PlacedText& text : band.Texts)
    for (const LineMetrics& line : text.Paragraph->Lines())
      lines.emplace_back(text.Y + line.Top, text.Y + line.Bottom);
  // A bottom cuts a line when a line that begins above it ends below it: with the lines in
  // order of their tops, the lowest bottom of those that begin above tells.
  std::vector<std::pair<double, double>> byTop = lines;
  std::sort(byTop.begin(), byTop.end());
  std::vector<double> tops(byTop.size());
  std::vector<double> lowestBottom(byTop.size());
  for (std::size_t i = 0; i < byTop.size(); ++i) {
    tops[i] = byTop[i].first;
    // A running maximum over the sorted lines, so each bottom below is judged by one binary search
    // instead of a pass over all lines.
    lowestBottom[i] = std::max(byTop[i].second, i > 0 ? lowestBottom[i - 1] : byTop[i].second);
  }
  std::vector<double> breaks;
  for (const auto& [top, bottom] : lines) {
    // The tolerance leaves out a line that starts exactly at this bottom: it follows the break and
    // is not cut by it.
    auto above = std::lower_bound(tops.begin(), tops.end(), bottom - kEpsilon) - tops.begin();
    bool cutsALine = above > 0 && lowestBottom[above - 1] > bottom + kEpsilon;
    if (!cutsALine && bottom > kEpsilon) breaks.push_back(bottom);
  }
  std::sort(breaks.begin(), breaks.end());
  // Texts side by side often end at the same height; such bottoms count as one break.
  breaks.erase(std::unique(breaks.begin(), breaks.end(),
                           [](double a, double b) { return b - a < kEpsilon; }),
               breaks.end());
  return breaks;
}

// The texts in order of their tops, and the lowest bottom among each first part of that order.
void IndexTexts(BandLayout& band) {
  band.TextsByTop.resize(band.Texts.size());
  for (std::size_t i = 0; i < band.Texts.size(); ++i) band.TextsByTop[i] = i;
  // Stable, so texts with equal tops stay in the order they were laid out.
  std::stable_sort(band.TextsByTop.begin(), band.TextsByTop.end(),
                   [&](std::size_t a, std::size_t b) { return band.Texts[a].Y < band.Texts[b].Y; });
  band.LowestBottom.resize(band.Texts.size());
  // The values stored below never decrease, which is what lets EmitSlice search them by halves.
  double lowest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < band.TextsByTop.size(); ++i) {
    const PlacedText& text = band.Texts[band.TextsByTop[i]];
    lowest = std::max(lowest, text.Y + text.Paragraph->Height());
    band.LowestBottom[i] = lowest;
  }
}

}  // namespace

// Splits at "\r\n", "\r" or "\n". A break at the very end starts no further paragraph:
// "a\r\n\r\nb\n" gives "a", an empty one and "b".
RichText PlainParagraphs(std::string_view text, TParaAlignment alignment) {
  RichText result;
  if (text.empty()) return result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find_first_of("\r\n", start);
    Paragraph paragraph;
    paragraph.Alignment = alignment;
    // On the last stretch `end` is npos, and substr stops at the end of the text.
    paragraph.Runs.push_back({rtf::Utf8OrCp1252(text.substr(start, end - start)), {}});
    result.Paragraphs.push_back(std::move(paragraph));
    if (end == std::string_view::npos) break;
    // The pair counts as one break; taken singly it would add an empty paragraph after each line.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (start >= text.size()) break;
  }
  return result;
}

// The alignment given applies to plain text only; it is not passed on to the RTF reader.
RichText RichContent(std::string_view text, TParaAlignment plainAlignment) {
  // Text that names no font or size keeps the control's: the default record names none.
  if (IsRtf(text)) return ReadRtf(text, TFontParams{});
  return PlainParagraphs(text, plainAlignment);
}

BandLayout LayoutBand(const Band& band, const BandContext& context) {
  BandLayout out;
  out.Width = context.Width;
  // Fonts are inherited: the control's own, else the band's, else that of the context.
  Font bandFont = band.Font.value_or(context.BaseFont);
  double contentBottom = 0;
  double growth = 0;
  double previousBottom = 0;
  for (const auto& stated : band.Controls) {
    std::optional<Control> moved;
    if (stated->BelowPrevious) {
      // The Top of such a control is a distance below the previous one: 4 after a bottom at 50
      // gives 54. The change is made on a copy, so the band's design stays as it is for the next
      // layout.
      moved.emplace(*stated);
      moved->Top += previousBottom;
    }
    const Control* control = moved ? &*moved : stated.get();
    Font font = control->Font.value_or(bandFont);
    Box box = HorizontalBox(*control, band, context.Width);
    TParaAlignment alignment = ParaAlignment(control->Alignment);
    // Without a data source, data controls are laid out as empty text.
    auto field = [&]() {
      return context.Source ? context.Source->FieldAsString(control->DataField) : std::string();
    };
    ControlResult result;
    switch (control->Kind) {
      case ControlKind::Label:
        result = LayoutLine(*control, control->Caption, font, box, context.Width, out);
        break;
      case ControlKind::SystemInfo:
        result =
            LayoutLine(*control, std::to_string(context.PageNumber), font, box, context.Width, out);
        break;
      case ControlKind::DataMemo:
        result = LayoutText(*control, PlainParagraphs(field(), alignment), font, box, out);
        break;
      case ControlKind::DataRichText:
        result = LayoutText(*control, RichContent(field(), alignment), font, box, out);
        break;
      case ControlKind::RichText:
        result =
            LayoutText(*control, RichContent(JoinLines(control->Lines), alignment), font, box, out);
        break;
    }
    // Set by every control, whatever its kind, so the order of band.Controls decides what a
    // BelowPrevious control hangs from.
    previousBottom = result.Bottom;
    contentBottom = std::max(contentBottom, result.Bottom);
    // The largest growth, not the sum: two memos growing by 30 and 50 lengthen the band by 50.
    growth = std::max(growth, result.Growth);
  }
  out.Height = band.AutoSize ? contentBottom + band.InnerMargins.Bottom * kPixelsPerMillimetre
                             : band.Height + growth;
  // Only now is the height known that the side borders have to span.
  AddBorders(band.Borders, 0, 0, context.Width, out.Height, out.Rules);
  // This and the index read the finished list of texts; a text added afterwards would be in
  // neither.
  out.Breaks = SplitOffsets(out);
  IndexTexts(out);
  return out;
}

// `from` and `to` are heights in the band, with `from` not above `to`; x and y say where the
// slice's top left corner goes on the page.
void EmitSlice(const BandLayout& band, double from, double to, double x, double y, Page& page) {
  bool lastSlice = to >= band.Height - kEpsilon;
  // A line belongs to the slice its top lies in. With slices 0-100 and 100-180, a line starting at
  // 100 goes to the second only; the last slice also takes one that starts right at its end.
  auto inSlice = [&](double top) {
    return top >= from - kEpsilon && (top < to - kEpsilon || (lastSlice && top <= to));
  };
  // Only texts that begin above the slice's end and reach down to its start can have a line
  // in it; a band laid out elsewhere without the index is looked through whole.
  BandLayout indexed;
  const BandLayout* index = &band;
  if (band.TextsByTop.size() != band.Texts.size()) {
    indexed.Texts = band.Texts;
    IndexTexts(indexed);
    index = &indexed;
  }
  const auto& order = index->TextsByTop;
  const auto& reach = index->LowestBottom;
  // Every text before this position ends above the slice, since the running lowest bottom has not
  // yet reached `from`.
  std::size_t begin = static_cast<std::size_t>(
      std::lower_bound(reach.begin(), reach.end(), from - kEpsilon) - reach.begin());
  std::vector<std::size_t> candidates;
  for (std::size_t i = begin; i < order.size() && band.Texts[order[i]].Y <= to + kEpsilon; ++i)
    candidates.push_back(order[i]);
  // Back to the order of the controls, so the page's items do not come in the order of the index.
  std::sort(candidates.begin(), candidates.end());
  for (std::size_t candidate : candidates) {
    const PlacedText& text = band.Texts[candidate];
    const auto& lines = text.Paragraph->Lines();
    // Line tops ascend: the lines in the slice are one stretch.
    auto first = std::partition_point(lines.begin(), lines.end(), [&](const LineMetrics& line) {
      return text.Y + line.Top < from - kEpsilon;
    });
    auto last = std::partition_point(first, lines.end(), [&](const LineMetrics& line) {
      return inSlice(text.Y + line.Top);
    });
    // The item refers to the whole paragraph and names a stretch of its lines. Its y is that of
    // the paragraph's top, which lies above the slice when earlier lines went to a previous one.
    if (last > first)
      page.Items.push_back(TextItem{text.Paragraph, static_cast<int>(first - lines.begin()),
                                    static_cast<int>(last - first), x + text.X,
                                    y + text.Y - from, text.Marks});
  }
  for (const RuleItem& rule : band.Rules) {
    double top = std::min(rule.Y1, rule.Y2);
    double bottom = std::max(rule.Y1, rule.Y2);
    bool horizontal = bottom - top < kEpsilon;
    // A level rule goes whole to one slice, and the last slice takes the one along the band's
    // bottom. An upright rule is left out only when it does not overlap the slice.
    if (horizontal ? !(top >= from - kEpsilon && (top < to - kEpsilon || lastSlice))
                   : (bottom <= from + kEpsilon || top >= to - kEpsilon))
      continue;
    RuleItem piece = rule;
    // An upright rule from 0 to 180, in the slice 100 to 180 placed at y 20, becomes a piece from
    // 20 to 100.
    piece.Y1 = std::clamp(rule.Y1, from, to) - from + y;
    piece.Y2 = std::clamp(rule.Y2, from, to) - from + y;
    piece.X1 += x;
    piece.X2 += x;
    page.Items.push_back(piece);
  }
}

}  // namespace pattario::report
