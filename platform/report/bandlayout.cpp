#include "platform/report/bandlayout.h"

#include <algorithm>

#include "platform/report/report.h"
#include "platform/rtf/codepages.h"
#include "platform/rtf/rtf.h"

namespace pattario::report {

namespace {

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
  paragraph.Alignment = alignment == TextAlignment::Justify ? paLeft : ParaAlignment(alignment);
  // Stored text that is not UTF-8 prints as code page 1252, as the RTF reader reads it.
  paragraph.Runs.push_back({rtf::Utf8OrCp1252(text), {}});
  return paragraph;
}

struct Box {
  double X = 0;
  double Width = 0;
};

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
  return std::clamp(x, 0.0, std::max(0.0, bandWidth - textWidth));
}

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

struct ControlResult {
  double Bottom = 0;  // of the control, in band coordinates
  double Growth = 0;  // beyond its design height (memo and rich text only)
};

ControlResult LayoutLine(const Control& control, const std::string& text, const Font& font,
                         const Box& box, double bandWidth, BandLayout& out) {
  Paragraph line = OneLine(text, control.Alignment);
  auto paragraph = std::make_shared<ParagraphLayout>(line, font, 0);
  if (paragraph->Width() > bandWidth + kEpsilon)
    paragraph = std::make_shared<ParagraphLayout>(line, font, bandWidth, true);
  double textWidth = paragraph->Width();
  double textHeight = paragraph->Height();
  double x = AlignedX(box, textWidth, control.Alignment, bandWidth);
  double y = control.Layout == VerticalLayout::Centre
                 ? control.Top + (control.Height - textHeight) / 2
                 : control.Top;
  out.Texts.push_back({paragraph, x, y});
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
  return {std::max(boxTop + boxHeight, y + textHeight), 0};
}

ControlResult LayoutText(const Control& control, const RichText& text, const Font& font,
                         const Box& box, BandLayout& out) {
  std::vector<std::shared_ptr<const ParagraphLayout>> paragraphs;
  double textHeight = 0;
  bool empty = std::all_of(text.Paragraphs.begin(), text.Paragraphs.end(),
                           [](const auto& p) {
                             return std::all_of(p.Runs.begin(), p.Runs.end(),
                                                [](const auto& r) { return r.Text.empty(); });
                           }) &&
               text.Paragraphs.size() <= 1;
  for (const Paragraph& paragraph : empty ? std::vector<Paragraph>{} : text.Paragraphs) {
    paragraphs.push_back(std::make_shared<ParagraphLayout>(paragraph, font, box.Width));
    textHeight += paragraphs.back()->Height();
  }
  double height = std::max(control.Height, textHeight);
  double y = control.Top;
  if (control.Layout == VerticalLayout::Centre) y += (height - textHeight) / 2;
  for (auto& paragraph : paragraphs) {
    out.Texts.push_back({paragraph, box.X, y});
    y += paragraph->Height();
  }
  AddBorders(control.Borders, box.X, control.Top, box.Width, height, out.Rules);
  return {control.Top + height, height - control.Height};
}

// Offsets where the band may be split: line bottoms that cut no other line.
std::vector<double> SplitOffsets(const BandLayout& band) {
  std::vector<std::pair<double, double>> lines;
  for (const PlacedText& text : band.Texts)
    for (const LineMetrics& line : text.Paragraph->Lines())
      lines.emplace_back(text.Y + line.Top, text.Y + line.Bottom);
  std::vector<double> breaks;
  for (const auto& [top, bottom] : lines) {
    bool cutsALine = std::any_of(lines.begin(), lines.end(), [b = bottom](const auto& other) {
      return other.first < b - kEpsilon && other.second > b + kEpsilon;
    });
    if (!cutsALine && bottom > kEpsilon) breaks.push_back(bottom);
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end(),
                           [](double a, double b) { return b - a < kEpsilon; }),
               breaks.end());
  return breaks;
}

}  // namespace

RichText PlainParagraphs(std::string_view text, TParaAlignment alignment) {
  RichText result;
  if (text.empty()) return result;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find_first_of("\r\n", start);
    Paragraph paragraph;
    paragraph.Alignment = alignment;
    paragraph.Runs.push_back({rtf::Utf8OrCp1252(text.substr(start, end - start)), {}});
    result.Paragraphs.push_back(std::move(paragraph));
    if (end == std::string_view::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (start >= text.size()) break;
  }
  return result;
}

RichText RichContent(std::string_view text, TParaAlignment plainAlignment) {
  // Text that names no font or size keeps the control's: the default record names none.
  if (IsRtf(text)) return ReadRtf(text, TFontParams{});
  return PlainParagraphs(text, plainAlignment);
}

BandLayout LayoutBand(const Band& band, const BandContext& context) {
  BandLayout out;
  out.Width = context.Width;
  Font bandFont = band.Font.value_or(context.BaseFont);
  double contentBottom = 0;
  double growth = 0;
  for (const auto& control : band.Controls) {
    Font font = control->Font.value_or(bandFont);
    Box box = HorizontalBox(*control, band, context.Width);
    TParaAlignment alignment = ParaAlignment(control->Alignment);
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
    contentBottom = std::max(contentBottom, result.Bottom);
    growth = std::max(growth, result.Growth);
  }
  out.Height = band.AutoSize ? contentBottom + band.InnerMargins.Bottom * kPixelsPerMillimetre
                             : band.Height + growth;
  AddBorders(band.Borders, 0, 0, context.Width, out.Height, out.Rules);
  out.Breaks = SplitOffsets(out);
  return out;
}

void EmitSlice(const BandLayout& band, double from, double to, double x, double y, Page& page) {
  bool lastSlice = to >= band.Height - kEpsilon;
  for (const PlacedText& text : band.Texts) {
    const auto& lines = text.Paragraph->Lines();
    int first = -1;
    int count = 0;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      double top = text.Y + lines[i].Top;
      bool inSlice = top >= from - kEpsilon && (top < to - kEpsilon || (lastSlice && top <= to));
      if (!inSlice) continue;
      if (first < 0) first = i;
      count = i - first + 1;
    }
    if (count > 0)
      page.Items.push_back(TextItem{text.Paragraph, first, count, x + text.X, y + text.Y - from});
  }
  for (const RuleItem& rule : band.Rules) {
    double top = std::min(rule.Y1, rule.Y2);
    double bottom = std::max(rule.Y1, rule.Y2);
    bool horizontal = bottom - top < kEpsilon;
    if (horizontal ? !(top >= from - kEpsilon && (top < to - kEpsilon || lastSlice))
                   : (bottom <= from + kEpsilon || top >= to - kEpsilon))
      continue;
    RuleItem piece = rule;
    piece.Y1 = std::clamp(rule.Y1, from, to) - from + y;
    piece.Y2 = std::clamp(rule.Y2, from, to) - from + y;
    piece.X1 += x;
    piece.X2 += x;
    page.Items.push_back(piece);
  }
}

}  // namespace pattario::report
