/*
 * Paints a page's items through cairo in their stored order, so a later item covers an earlier
 * one. PaintPage fills the paper white and sends each item to one ItemPainter, which keeps a
 * structure tag open across consecutive texts with the same marks and nests destination and link
 * tags inside it. Cairo needs tags closed in the reverse order of their opening, which the scopes
 * and destructors here see to.
 */
#include "platform/report/page.h"

#include <optional>
#include <string>

namespace pattario::report {

namespace {

void SetColor(cairo_t* cr, TColor color) {
  // Red is in the lowest byte: clMediumGrey, 0xA4A0A0, gives 160/255 for red and green and 164/255
  // for blue.
  cairo_set_source_rgb(cr, (color & 0xff) / 255.0, (color >> 8 & 0xff) / 255.0,
                       (color >> 16 & 0xff) / 255.0);
}

const char* StructureTag(TextRole role) {
  switch (role) {
    case TextRole::Paragraph:
      return "P";
    case TextRole::Heading1:
      return "H1";
    case TextRole::Heading2:
      return "H2";
    case TextRole::Article:
      return "Art";
    case TextRole::None:
      break;
  }
  return nullptr;
}

// A tag's string attribute: quoted, with quotes and backslashes escaped.
std::string TagAttribute(const char* name, const std::string& value) {
  std::string attribute = std::string(name) + "='";
  for (char c : value) {
    if (c == '\\' || c == '\'') attribute += '\\';
    attribute += c;
  }
  return attribute + "'";
}

// Cairo's tags go into a PDF (structure, destinations, links); other surfaces ignore them.
class TagScope {
 public:
  TagScope(cairo_t* cr, const char* tag, const std::string& attributes) : m_cr(cr), m_tag(tag) {
    cairo_tag_begin(cr, tag, attributes.c_str());
  }
  ~TagScope() { cairo_tag_end(m_cr, m_tag); }
  TagScope(const TagScope&) = delete;
  TagScope& operator=(const TagScope&) = delete;

 private:
  cairo_t* m_cr;
  const char* m_tag;
};

// Paints the items in order; the texts of one control that follow each other share their
// structure element.
class ItemPainter {
 public:
  explicit ItemPainter(cairo_t* cr) : m_cr(cr) {}
  ~ItemPainter() { EndGroup(); }
  ItemPainter(const ItemPainter&) = delete;
  ItemPainter& operator=(const ItemPainter&) = delete;

  void operator()(const TextItem& text) {
    const TextMarks* marks = text.Marks.get();
    // Groups are told apart by the address of the marks object, not by its content; a rule between
    // two texts leaves the group open. Marks without a role end the group before them but open no
    // tag.
    if (marks != m_groupMarks) {
      EndGroup();
      m_groupMarks = marks;
      m_groupTag = marks ? StructureTag(marks->Role) : nullptr;
      if (m_groupTag) cairo_tag_begin(m_cr, m_groupTag, "");
    }
    // Declared in this order so that the link, opened last, is closed first.
    std::optional<TagScope> destination, link;
    // A text split across pages is a destination where it begins.
    if (marks && !marks->Destination.empty() && text.FirstLine == 0)
      destination.emplace(m_cr, CAIRO_TAG_DEST, TagAttribute("name", marks->Destination));
    if (marks && !marks->Link.empty())
      link.emplace(m_cr, CAIRO_TAG_LINK, TagAttribute("dest", marks->Link));
    text.Paragraph->PaintLines(m_cr, text.X, text.Y, text.FirstLine, text.LineCount);
  }
  void operator()(const RuleItem& rule) {
    SetColor(m_cr, rule.Color);
    cairo_set_line_width(m_cr, rule.Width);
    cairo_move_to(m_cr, rule.X1, rule.Y1);
    cairo_line_to(m_cr, rule.X2, rule.Y2);
    cairo_stroke(m_cr);
  }

 private:
  void EndGroup() {
    if (m_groupTag) cairo_tag_end(m_cr, m_groupTag);
    m_groupTag = nullptr;
  }

  cairo_t* m_cr;
  const TextMarks* m_groupMarks = nullptr;
  const char* m_groupTag = nullptr;  // the structure element open for the group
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
  {
    // The block destroys the painter, closing the last open tag, before the context is restored.
    ItemPainter painter(cr);
    for (const DisplayItem& item : page.Items) std::visit(painter, item);
  }
  cairo_restore(cr);
}

}  // namespace pattario::report
