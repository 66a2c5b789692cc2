#pragma once
// The layout of a banded report as data: page, base font, bands and their controls, and the
// band events. Units are pixels of a page at 96 dots per inch; inner margins are in
// millimetres, as the layouts state them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario::report {

constexpr double kPixelsPerMillimetre = 96.0 / 25.4;
constexpr double kPointsPerPixel = 72.0 / 96.0;

struct Font {
  std::string Name;
  double Height = 16;  // character height in pixels; 16 px is 12 pt
  TColor Color = 0;    // red in the lowest byte
  TFontStyles Style = 0;
  bool operator==(const Font&) const = default;
};

constexpr TColor RgbColor(int red, int green, int blue) {
  return static_cast<TColor>(red) | static_cast<TColor>(green) << 8 |
         static_cast<TColor>(blue) << 16;
}
constexpr TColor clBlack = RgbColor(0, 0, 0);
constexpr TColor clMediumGrey = RgbColor(160, 160, 164);

struct Borders {
  bool Left = false;
  bool Top = false;
  bool Right = false;
  bool Bottom = false;
  TColor Color = clBlack;
  double Width = 1;
  bool Any() const { return Left || Top || Right || Bottom; }
};

struct Margins {  // millimetres
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

struct PageSetup {
  double Width = 794;  // A4 portrait at 96 dpi
  double Height = 1123;
  double LeftMargin = 38;  // 10 mm
  double TopMargin = 38;
  double RightMargin = 38;
  double BottomMargin = 38;
  double BandWidth() const { return Width - LeftMargin - RightMargin; }
};

enum class ControlKind {
  Label,         // one line, never wrapped: Caption
  DataMemo,      // a field of the current record as plain text, wrapped
  DataRichText,  // a field of the current record read as RTF
  RichText,      // the RTF held in Lines
  SystemInfo,    // the number of the current page
};

enum class HorizontalPlacement {
  AtPosition,           // at Left, Width as given
  BetweenInnerMargins,  // stretched between the band's inner left and right margins
  CentredOnBand,        // centred on the band's centre line
};

enum class TextAlignment { Left, Centre, Right, Justify };

// What a control's text is in an exported PDF's structure; the screen and the printer ignore it.
// The texts of one control that follow each other on a page form one structure element: an
// article's paragraphs are one "Art" (a structure element per paragraph would cost a long
// document hundreds of thousands of objects).
enum class TextRole : std::uint8_t { None, Paragraph, Heading1, Heading2, Article };

// How an exported PDF marks a control's text: its structure element, a named destination at its
// first line, and the destination it links to (the whole text is the link's area).
struct TextMarks {
  TextRole Role = TextRole::None;
  std::string Destination;
  std::string Link;
};
enum class VerticalLayout { Top, Centre };

struct Control {
  Control() = default;
  Control(std::string name, ControlKind kind, double left, double top, double width, double height)
      : Name(std::move(name)), Kind(kind), Left(left), Top(top), Width(width), Height(height) {}

  std::string Name;
  ControlKind Kind = ControlKind::Label;
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  HorizontalPlacement Placement = HorizontalPlacement::AtPosition;
  TextAlignment Alignment = TextAlignment::Left;
  VerticalLayout Layout = VerticalLayout::Top;
  // Fits its size to its text (labels and system info); memo and rich-text controls always grow
  // to fit their text.
  bool AutoSize = false;
  // Top counts from the bottom of the control before it, as that one came out: a heading that
  // wraps onto more lines pushes the text below it down.
  bool BelowPrevious = false;
  std::optional<report::Font> Font;  // the band's font when absent
  report::Borders Borders;
  std::string Caption;             // Label
  std::string DataField;           // DataMemo, DataRichText
  std::vector<std::string> Lines;  // RichText: the RTF, one entry per line
  std::shared_ptr<const TextMarks> Marks;  // none: the text is painted unmarked
};

enum class BandType { Title, Header, Detail, Footer };

struct Band {
  Band() = default;
  Band(std::string name, BandType type, double height)
      : Name(std::move(name)), Type(type), Height(height) {}

  std::string Name;
  BandType Type = BandType::Detail;
  double Height = 0;  // design height
  // Auto-size: the height is fitted to the controls (bottom of the lowest plus the bottom inner
  // margin). Fixed: the design height, grown by as much as a memo or rich-text control grows
  // beyond its own design height.
  bool AutoSize = false;
  Margins InnerMargins;
  report::Borders Borders;
  std::optional<report::Font> Font;  // the report's base font when absent
  std::vector<std::unique_ptr<Control>> Controls;

  // Raised before the band is laid out; the band is printed when the flag is still true.
  std::function<void(Band& sender, bool& printIt)> BeforePrint;
  // Raised after the band has been printed.
  std::function<void(Band& sender)> AfterPrint;

  Control& Add(Control control);
};

}  // namespace pattario::report
