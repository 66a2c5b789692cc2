#include "platform/report/page.h"

namespace pattario::report {

namespace {

void SetColor(cairo_t* cr, TColor color) {
  cairo_set_source_rgb(cr, (color & 0xff) / 255.0, (color >> 8 & 0xff) / 255.0,
                       (color >> 16 & 0xff) / 255.0);
}

struct ItemPainter {
  cairo_t* cr;
  void operator()(const TextItem& text) const {
    text.Paragraph->PaintLines(cr, text.X, text.Y, text.FirstLine, text.LineCount);
  }
  void operator()(const RuleItem& rule) const {
    SetColor(cr, rule.Color);
    cairo_set_line_width(cr, rule.Width);
    cairo_move_to(cr, rule.X1, rule.Y1);
    cairo_line_to(cr, rule.X2, rule.Y2);
    cairo_stroke(cr);
  }
};

}  // namespace

double TextItem::Top() const {
  const auto& lines = Paragraph->Lines();
  return Y + (FirstLine < static_cast<int>(lines.size()) ? lines[FirstLine].Top : 0);
}

PageStream::PageStream(const PreparedReport& report)
    : Title(report.Title), m_producer([&report](const Visitor& visit) {
        for (const Page& page : report.Pages) visit(page);
      }) {}

void PaintPage(const Page& page, cairo_t* cr) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, page.Width, page.Height);
  cairo_fill(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const DisplayItem& item : page.Items) std::visit(ItemPainter{cr}, item);
  cairo_restore(cr);
}

}  // namespace pattario::report
