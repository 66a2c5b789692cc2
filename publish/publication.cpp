/*
 * Publishes the article records as a PDF or as an RTF document. Both ways read the outline,
 * flatten it into a list of headings and then walk the records in step with that list by position,
 * so the table must keep its count and order meanwhile. The PDF needs its body laid out first,
 * because the contents come before it and quote its page numbers; front matter, body and bookmarks
 * then go through cairo into a temporary file, which is rewritten as PDF/A into the target. The
 * RTF is assembled in memory in one pass. The target is committed last, after everything that can
 * fail or be cancelled.
 */
#include "publish/publication.h"

#include <cairo-pdf.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "outline/outline.h"
#include "outline/search.h"
#include "platform/data/table.h"
#include "platform/rtf/codepages.h"
#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/report/report.h"
#include "platform/report/textlayout.h"
#include "platform/rtf/rtf.h"
#include "preview/assembly.h"
#include "publish/pdfa.h"

namespace pattario {

namespace {

using namespace report;

// Millimetres to inches to points: 210 / 25.4 * 72 is about 595.3, and 297 / 25.4 * 72 about
// 841.9.
constexpr double kA4WidthPoints = 210 / 25.4 * 72;
constexpr double kA4HeightPoints = 297 / 25.4 * 72;
constexpr std::string_view kDash = " \u2013 ";
constexpr const char* kFontFamily = "FreeSans";

// Report measures are in pixels. PdfPages::Paint scales by kPointsPerPixel, which undoes this
// division, so an 11 point font comes out at 11 points.
constexpr double Points(double points) { return points / kPointsPerPixel; }

Font TextFont(double points, TFontStyles style = 0, TColor color = clBlack) {
  return {kFontFamily, Points(points), color, style};
}

// A4 with margins of 20 mm at the sides and 15 mm above and below.
PageSetup A4Page() {
  PageSetup page;
  page.LeftMargin = page.RightMargin = 20 * kPixelsPerMillimetre;
  page.TopMargin = page.BottomMargin = 15 * kPixelsPerMillimetre;
  return page;
}

// `destination` names the place the text can be reached at; `link` names the destination that the
// text leads to.
std::shared_ptr<const TextMarks> Marked(TextRole role, std::string destination = {},
                                        std::string link = {}) {
  return std::make_shared<const TextMarks>(TextMarks{role, std::move(destination), std::move(link)});
}

// A heading of the document: where it points and where it landed.
struct Heading {
  int Level = 1;  // 1 a chapter, 2 an article
  std::string Caption;
  // The same string marks the heading in the body, is the link of its contents line and the target
  // of its bookmark, so the three must not drift apart.
  std::string Destination;
  // Stays 0 until the first walk of the body has found the heading.
  int Page = 0;  // of the body
};

// The headings in document order, and for each record those it opens.
struct Headings {
  std::vector<Heading> List;
  std::vector<int> ChapterOf;  // per record: the chapter heading it opens, -1 when none
  std::vector<int> ArticleOf;  // per record: its article heading
};

// Three records in chapters 0, 0 and 1 give the list capo-1, art, art, capo-2, art, with ChapterOf
// {0, -1, 3} and ArticleOf {1, 2, 4}. The indices point into List, so nothing may be inserted or
// sorted there afterwards.
Headings HeadingsOf(const Outline& outline) {
  Headings headings;
  const std::size_t count = outline.Articles.size();
  headings.ChapterOf.assign(count, -1);
  headings.ArticleOf.assign(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    const OutlineArticle& article = outline.Articles[i];
    // A chapter opens at the first record and wherever the chapter differs from the previous
    // record's. Its destination comes from the chapter's index, so it is unique as long as the
    // articles of a chapter stand together.
    if (i == 0 || article.Chapter != outline.Articles[i - 1].Chapter) {
      const OutlineChapter& chapter = outline.Chapters[article.Chapter];
      headings.ChapterOf[i] = static_cast<int>(headings.List.size());
      headings.List.push_back({1, ChapterHeadingText(chapter.NumberText, chapter.Title),
                               "capo-" + std::to_string(article.Chapter + 1)});
    }
    headings.ArticleOf[i] = static_cast<int>(headings.List.size());
    // The record's position: unique even when two articles share a number.
    headings.List.push_back({2, ArticleHeadingText(article.NumberText, article.Title),
                             "art-" + std::to_string(article.RecNo)});
  }
  return headings;
}

// The article record set as the report walks it: as many records as it counts.
class ArticleRecords : public RecordSource {
 public:
  explicit ArticleRecords(Table& table) : m_table(table) {}
  void First() override {
    m_table.First();
    // The count is taken once per walk: Eof and Next go by it even if the table's own count moves
    // meanwhile.
    m_count = m_table.RecordCount();
    m_index = 0;
  }
  void Next() override {
    ++m_index;
    // After the last record only the index advances, which makes Eof true while the table stays on
    // that record.
    if (m_index < m_count) m_table.Next();
  }
  bool Eof() const override { return m_index >= m_count; }
  std::string FieldAsString(std::string_view field) const override {
    return m_table.FieldByName(field).AsString();
  }
  int RecordCount() const override { return m_table.RecordCount(); }
  int Index() const { return m_index; }

 private:
  Table& m_table;
  int m_count = 0;
  int m_index = 0;
};

// The contents' lines as records.
class HeadingRecords : public RecordSource {
 public:
  explicit HeadingRecords(const std::vector<Heading>& headings) : m_headings(headings) {}
  void First() override { m_index = 0; }
  void Next() override { ++m_index; }
  bool Eof() const override { return m_index >= m_headings.size(); }
  // No band of the contents names a data field: its lines are filled from Current() in
  // BeforePrint.
  std::string FieldAsString(std::string_view) const override { return {}; }
  int RecordCount() const override { return static_cast<int>(m_headings.size()); }
  const Heading& Current() const { return m_headings[m_index]; }

 private:
  // Only a reference: the list must outlive this source, and the page numbers written into it
  // before the contents are prepared are the ones printed.
  const std::vector<Heading>& m_headings;
  std::size_t m_index = 0;
};

// The running header (the title) and the footer, whose text is asked for on every page.
void AddFrame(Report& report, const std::string& title, std::function<std::string()> footer) {
  const double width = report.Page.BandWidth();
  // Without a title there is no header band at all, rather than an empty one.
  if (!title.empty()) {
    Band& header = report.Add({"Intestazione", BandType::Header, 30});
    Control& line = header.Add({"Titolo", ControlKind::Label, 0, 0, width, 20});
    line.Alignment = TextAlignment::Centre;
    line.Font = TextFont(9, fsItalic, clMediumGrey);
    line.Caption = title;
  }
  Band& bottom = report.Add({"Piede", BandType::Footer, 30});
  // The closure below keeps this pointer for as long as the report is used, so the control must
  // stay at its address.
  Control* number = &bottom.Add({"Pagina", ControlKind::Label, 0, 10, width, 20});
  number->Alignment = TextAlignment::Centre;
  number->Font = TextFont(9);
  bottom.BeforePrint = [number, footer = std::move(footer)](Band&, bool&) {
    number->Caption = footer();
  };
}

// The body pages' footer.
std::string FooterText(int page, int pages) {
  return "Pagina " + std::to_string(page) + " di " + std::to_string(pages);
}

// The body: chapter headings, article headings and texts.
class Body {
 public:
  // The report holds a pointer to m_records and its closures hold `this`, so a Body must stay
  // where it was built.
  Body(Table& table, const Headings& headings, const std::string& title)
      : m_records(table), m_headings(headings) {
    Report.Name = title;
    Report.Page = A4Page();
    Report.BaseFont = TextFont(11);
    Report.DataSource = &m_records;
    const double width = Report.Page.BandWidth();
    // The footer counts pages by being called: the increment comes first, so the first page after
    // Restart says 1. Asking for the text twice on one page would put every later number out.
    AddFrame(Report, title, [this] { return FooterText(++m_page, m_pageCount); });

    Band& chapter = Report.Add({"Capitolo", BandType::Detail, 0});
    chapter.AutoSize = true;
    chapter.InnerMargins.Bottom = 3;
    Control* chapterHeading = &chapter.Add({"Capo", ControlKind::RichText, 0, 16, width, 0});
    chapterHeading->Alignment = TextAlignment::Centre;
    chapterHeading->Font = TextFont(14, fsBold);
    // This band comes up for every record, but prints only for one that opens a chapter. The
    // record's index picks the entry, so ChapterOf must have as many entries as the walk has
    // records.
    chapter.BeforePrint = [this, chapterHeading](Band&, bool& printIt) {
      const int opened = m_headings.ChapterOf[m_records.Index()];
      printIt = opened >= 0;
      if (!printIt) return;
      const Heading& heading = m_headings.List[opened];
      chapterHeading->Lines = {heading.Caption};
      chapterHeading->Marks = Marked(TextRole::Heading1, heading.Destination);
    };

    Band& article = Report.Add({"Articolo", BandType::Detail, 0});
    article.AutoSize = true;
    article.InnerMargins.Bottom = 2;
    Control* articleHeading = &article.Add({"Art", ControlKind::RichText, 0, 10, width, 0});
    articleHeading->Alignment = TextAlignment::Centre;
    articleHeading->Font = TextFont(11, fsBold);
    Control& text = article.Add({"Testo", ControlKind::DataRichText, 0, 6, width, 0});
    text.BelowPrevious = true;
    text.DataField = "testomemo";
    text.Marks = Marked(TextRole::Article);
    article.BeforePrint = [this, articleHeading](Band&, bool&) {
      const Heading& heading = m_headings.List[m_headings.ArticleOf[m_records.Index()]];
      articleHeading->Lines = {heading.Caption};
      articleHeading->Marks = Marked(TextRole::Heading2, heading.Destination);
    };
  }

  // Before a walk: how many pages the body has, when known.
  void Restart(int pageCount) {
    // A walk with the count still unknown passes 0 and writes footers like "Pagina 3 di 0", the
    // exact text that SetPageCount later looks for.
    m_page = 0;
    m_pageCount = pageCount;
  }

  // The type is qualified because the member takes the same name and hides it inside the class.
  report::Report Report;

 private:
  ArticleRecords m_records;
  const Headings& m_headings;
  int m_page = 0;
  int m_pageCount = 0;
};

double TextWidth(const std::string& text, const Font& font) {
  Paragraph line;
  line.Runs.push_back({text, {}});
  return ParagraphLayout(std::move(line), font, 0).Width();
}

// The caption, cut with "…" when it does not fit, and dotted leaders up to `width`.
std::string WithLeaders(const std::string& caption, const Font& font, double width) {
  static constexpr double kGap = 12;
  std::string shown = caption;
  // The gap keeps a caption from running right up to the page number beside it.
  if (TextWidth(shown, font) > width - kGap) {
    std::vector<std::size_t> starts;  // of each character
    // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out means a cut can only fall
    // between characters, never inside one.
    for (std::size_t i = 0; i < caption.size(); ++i)
      if ((static_cast<unsigned char>(caption[i]) & 0xC0) != 0x80) starts.push_back(i);
    std::size_t low = 0;
    std::size_t high = starts.size();
    while (low < high) {  // the most characters that fit with the ellipsis
      // Rounded up so that `low = middle` always makes progress. The candidate keeps middle - 1
      // characters. For "abcde", with high 5, the first middle is 3 and tries "ab…"; if that fits,
      // 4 tries "abc…"; if that fits and 5 ("abcd…") does not, low ends at 4 and "abc…" is
      // returned.
      const std::size_t middle = (low + high + 1) / 2;
      if (TextWidth(caption.substr(0, starts[middle - 1]) + "\u2026", font) <= width - kGap)
        low = middle;
      else
        high = middle - 1;
    }
    // When not even the ellipsis fits, low stays 0 and the ellipsis is returned alone.
    shown = caption.substr(0, low > 0 ? starts[low - 1] : 0) + "\u2026";
    return shown;
  }
  // Forty dots are measured together and averaged, which is closer to a run of leaders than the
  // width of a single dot.
  static const std::string kDots(40, '.');
  const double dotWidth = TextWidth(kDots, font) / kDots.size();
  const double room = width - TextWidth(shown + " ", font);
  // One dot fewer than would fit, to leave some air before the number: a room of 100 with dots 3
  // wide gives 33 - 1 = 32. A room too small gives zero or less, and then no leaders are added.
  const int dots = dotWidth > 0 ? static_cast<int>(room / dotWidth) - 1 : 0;
  if (dots > 0) shown += " " + std::string(static_cast<std::size_t>(dots), '.');
  return shown;
}

// The contents: "Indice", then a line per heading.
class Contents {
 public:
  Contents(const std::vector<Heading>& headings, const std::string& title,
           std::function<std::string()> footer)
      : m_records(headings) {
    Report.Page = A4Page();
    Report.BaseFont = TextFont(11);
    Report.DataSource = &m_records;
    const double width = Report.Page.BandWidth();
    AddFrame(Report, title, std::move(footer));
    Band& top = Report.Add({"TitoloIndice", BandType::Title, 50});
    Control& name = top.Add({"Indice", ControlKind::Label, 0, 8, width, 30});
    name.Alignment = TextAlignment::Centre;
    name.Font = TextFont(16, fsBold);
    name.Caption = "Indice";
    name.Marks = Marked(TextRole::Heading1);

    static constexpr double kNumberWidth = 50;
    static constexpr double kIndent = 24;
    Band& line = Report.Add({"Voce", BandType::Detail, 20});
    Control* caption = &line.Add({"Voce", ControlKind::Label, 0, 2, width - kNumberWidth, 18});
    Control* page = &line.Add({"Pagina", ControlKind::Label, width - kNumberWidth, 2, kNumberWidth, 18});
    page->Alignment = TextAlignment::Right;
    const Font chapterFont = TextFont(11, fsBold);
    const Font articleFont = TextFont(11);
    // Widths, fonts and control pointers are captured by value because the constructor's locals
    // are gone when the bands print; `this` is needed for the current heading.
    line.BeforePrint = [=, this](Band&, bool&) {
      const Heading& heading = m_records.Current();
      const bool chapter = heading.Level == 1;
      // An article's line starts further right and its text is fitted to a width smaller by the
      // same amount, so the leaders of both levels end before the same number column.
      caption->Left = chapter ? 0 : kIndent;
      caption->Font = chapter ? chapterFont : articleFont;
      caption->Caption =
          WithLeaders(heading.Caption, *caption->Font, width - kNumberWidth - caption->Left);
      page->Font = caption->Font;
      page->Caption = std::to_string(heading.Page);
      // Caption and number carry the same link, so either one leads to the heading.
      auto marks = Marked(TextRole::None, {}, heading.Destination);
      caption->Marks = marks;
      page->Marks = marks;
    };
  }

  report::Report Report;

 private:
  HeadingRecords m_records;
};

std::string DayText(std::time_t date) {
  // The day is the one of the local time zone, so a moment near midnight can give another date on
  // a machine set elsewhere.
  std::tm local{};
  localtime_r(&date, &local);
  char day[16];
  std::strftime(day, sizeof day, "%d/%m/%Y", &local);
  return day;
}

Paragraph OneRunParagraph(const std::string& text, TParaAlignment alignment, std::int32_t points,
                          TFontStyles style) {
  TFontParams font = RtfDefaultFont();
  font.Name = std::string(kFontFamily);
  font.Size = points;
  font.Style = style;
  Paragraph paragraph;
  paragraph.Alignment = alignment;
  paragraph.Runs.push_back({rtf::Utf8OrCp1252(text), font});
  // The paragraph's end gets the font of its text too, instead of keeping the RTF default.
  paragraph.BreakFont = font;
  return paragraph;
}

// Title, subject, author and date, a third of the way down.
void AddTitlePage(Report& report, const DocumentProperties& properties, std::time_t date) {
  report.Page = A4Page();
  report.BaseFont = TextFont(12);
  const double width = report.Page.BandWidth();
  Band& band = report.Add({"Frontespizio", BandType::Title, 0});
  band.AutoSize = true;
  // Each line is placed relative to the one before, so `top` is a gap and not a position on the
  // page; leaving out the subject or the author closes up the space.
  auto add = [&](const char* name, const std::string& text, double top, Font font, TextRole role) {
    Control& control = band.Add({name, ControlKind::RichText, 0, top, width, 0});
    control.BelowPrevious = true;
    control.Alignment = TextAlignment::Centre;
    control.Font = font;
    control.Lines = {text};
    control.Marks = Marked(role);
  };
  add("Titolo", properties.Title, 300, TextFont(22, fsBold), TextRole::Heading1);
  if (!properties.Subject.empty())
    add("Oggetto", properties.Subject, 30, TextFont(14), TextRole::Paragraph);
  if (!properties.Author.empty())
    add("Autore", properties.Author, 60, TextFont(12), TextRole::Paragraph);
  add("Data", DayText(date), 30, TextFont(12), TextRole::Paragraph);
}

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A short write becomes a cairo status, because an exception must not pass through cairo's C code.
// The surface keeps the error and Check reports it later.
cairo_status_t AppendToFile(void* out, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(out)) == length
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// Cairo's PDF, page by page, each with its label, into a temporary file that goes with it
// (the pages of a long document would not fit in memory twice).
class PdfPages {
 public:
  PdfPages() : m_file(std::tmpfile()) {
    if (!m_file)
      throw std::runtime_error("Impossibile creare il file temporaneo del PDF: " +
                               FileErrorCause(errno, FileOperation::Write));
    m_surface.reset(cairo_pdf_surface_create_for_stream(&AppendToFile, m_file.get(),
                                                        kA4WidthPoints, kA4HeightPoints));
    m_cr.reset(cairo_create(m_surface.get()));
    Check();
  }

  void Paint(const Page& page, const std::string& label) {
    // The label applies to the surface's current page, so it is set before cairo_show_page ends
    // that page.
    cairo_pdf_surface_set_page_label(m_surface.get(), label.c_str());
    // Save and restore confine the scale to this page; without them it would multiply from page to
    // page.
    cairo_save(m_cr.get());
    cairo_scale(m_cr.get(), kPointsPerPixel, kPointsPerPixel);
    PaintPage(page, m_cr.get());
    cairo_restore(m_cr.get());
    cairo_show_page(m_cr.get());
  }

  // Chapters open, their articles beneath.
  void AddBookmarks(const std::vector<Heading>& headings) {
    // Holds the bookmark of the latest chapter, under which the following articles hang. The list
    // must therefore be in document order, with a chapter ahead of its articles.
    int parent = CAIRO_PDF_OUTLINE_ROOT;
    for (const Heading& heading : headings) {
      // Destinations consist of a fixed prefix and a number, so they need no escaping inside the
      // quotes.
      const std::string link = "dest='" + heading.Destination + "'";
      const bool chapter = heading.Level == 1;
      const int id = cairo_pdf_surface_add_outline(
          m_surface.get(), chapter ? CAIRO_PDF_OUTLINE_ROOT : parent, heading.Caption.c_str(),
          link.c_str(), chapter ? CAIRO_PDF_OUTLINE_FLAG_OPEN : cairo_pdf_outline_flags_t{});
      if (chapter) parent = id;
    }
  }

  // The whole PDF, its file read from the start.
  std::FILE* Finish() {
    // Checked before and after finishing: cairo writes much of the file, its cross-reference table
    // included, only in cairo_surface_finish, so a full disk may show up just there. The flush
    // then brings out what stdio still buffers.
    Check();
    m_cr.reset();
    cairo_surface_finish(m_surface.get());
    Check();
    if (std::fflush(m_file.get()) != 0)
      throw std::runtime_error("Impossibile scrivere il file temporaneo del PDF: " +
                               FileErrorCause(errno, FileOperation::Write));
    std::rewind(m_file.get());
    // The file stays owned by this object: the pointer is good only while the PdfPages lives, and
    // the caller must not close it.
    return m_file.get();
  }

 private:
  void Check() const {
    cairo_status_t status = cairo_surface_status(m_surface.get());
    // Finish releases the context before its second check, so the context is asked only while
    // there is one.
    if (status == CAIRO_STATUS_SUCCESS && m_cr) status = cairo_status(m_cr.get());
    if (status == CAIRO_STATUS_WRITE_ERROR)
      throw std::runtime_error("Impossibile scrivere il file temporaneo del PDF: " +
                               FileErrorCause(errno, FileOperation::Write));
    if (status != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("Impossibile comporre il PDF: ") +
                               cairo_status_to_string(status));
  }

  // Declared first so that it is destroyed last: destroying the surface can still write into this
  // file.
  std::unique_ptr<std::FILE, FileClose> m_file;
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> m_surface;
  std::unique_ptr<cairo_t, ContextDestroy> m_cr;
};

// The body page of every destination that begins on a page.
void NoteHeadingPages(const Page& page, const std::unordered_map<std::string, int>& index,
                      std::vector<int>& pages) {
  for (const DisplayItem& item : page.Items) {
    const auto* text = std::get_if<TextItem>(&item);
    if (!text || !text->Marks || text->Marks->Destination.empty() || text->FirstLine != 0) continue;
    const auto found = index.find(text->Marks->Destination);
    // Page 0 means not found yet, so the first page wins if a destination turns up again.
    if (found != index.end() && pages[found->second] == 0) pages[found->second] = page.Number;
  }
}

// The body's pages as the first walk made them, while the layouts they were measured with are
// all still kept for painting: then the body is painted without a second walk.
class KeptBody {
 public:
  explicit KeptBody(std::size_t layoutBudget)
      : m_budget(layoutBudget), m_evictedBefore(LayoutsEvicted()) {}

  void Add(Page page) {
    if (!m_keeping) return;
    // A changed eviction counter means that some layout may have been dropped since the start,
    // perhaps one of these pages'. Keeping pages is then given up for good: the ones held are
    // released, the budget is shrunk and later calls do nothing.
    if (LayoutsEvicted() != m_evictedBefore) {
      Drop();
      return;
    }
    m_pages.push_back(std::move(page));
  }
  // After the walk: every page, with every layout still kept.
  bool Whole() const { return m_keeping && LayoutsEvicted() == m_evictedBefore; }
  std::vector<Page>& Pages() { return m_pages; }

 private:
  void Drop() {
    m_keeping = false;
    m_pages = {};
    m_budget.Shrink();
  }

  // Declared before the counter, so that the budget is in force when the counter is first read.
  LayoutBudget m_budget;
  std::uint64_t m_evictedBefore;
  bool m_keeping = true;
  std::vector<Page> m_pages;
};

// The footer written before the pages were counted ("Pagina 3 di 0") says the count: the line
// laid out again, centred where the old one was.
void SetPageCount(Page& page, const std::string& counted, const std::string& written) {
  for (DisplayItem& item : page.Items) {
    auto* text = std::get_if<TextItem>(&item);
    // Only the lower half of the page is searched, so the same words in a text further up are left
    // alone.
    if (!text || !text->Paragraph || text->Paragraph->Text() != counted || text->Y < page.Height / 2)
      continue;
    const ParagraphLayout& old = *text->Paragraph;
    Paragraph line = old.Source();
    // The first run is reused for its font; only its text changes.
    TextRun run = line.Runs.empty() ? TextRun{} : line.Runs[0];
    run.Text = written;
    line.Runs = {run};
    auto relaid = std::make_shared<ParagraphLayout>(std::move(line), old.ControlFont(), old.WrapWidth(),
                                                    old.Ellipsized());
    // Half of the difference in width keeps the centre in place: from 80 to 86 wide, the line
    // moves 3 to the left.
    text->X += (old.Width() - relaid->Width()) / 2;
    text->Paragraph = std::move(relaid);
    return;
  }
  // Reached when the text built here and the one the footer printed differ, for instance because
  // the page counter in Body and Page.Number disagree.
  throw std::logic_error("page " + std::to_string(page.Number) + " has no footer «" + counted + "»");
}

}  // namespace

std::string ChapterHeadingText(const std::string& number, const std::string& title) {
  // Without a number the title stands alone, with no "Capo" before it; with neither, a fixed text
  // keeps the heading from being blank.
  if (number.empty()) return IsBlank(title) ? "Senza capitolo" : title;
  std::string text = "Capo " + number;
  if (!IsBlank(title)) text += std::string(kDash) + title;
  return text;
}

std::string ArticleHeadingText(const std::string& number, const std::string& title) {
  // An article without a number shows a dash in its place, so the heading is never empty.
  std::string text = "Art. " + (number.empty() ? std::string("\u2014") : number);
  if (!IsBlank(title)) text += std::string(kDash) + title;
  return text;
}

std::string RomanPageLabel(int number) {
  static constexpr std::pair<int, const char*> kNumerals[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string roman;
  // Values go from large to small with the subtractive pairs among them: 14 takes "x" and leaves
  // 4, which takes "iv" before any "i" could be used, giving "xiv". Zero or less gives an empty
  // string.
  for (const auto& [value, letters] : kNumerals)
    for (; number >= value; number -= value) roman += letters;
  return roman;
}

std::optional<PublishResult> PublishPdf(Connection& connection, Table& articles,
                                        const std::string& path, const PublishOptions& options) {
  FileSave file(path);
  const std::time_t date = options.Date ? options.Date : std::time(nullptr);
  const DocumentProperties& properties = options.Properties;

  const Outline outline = ReadOutline(connection, articles);
  Headings headings = HeadingsOf(outline);
  std::unordered_map<std::string, int> index;
  // With a repeated destination emplace keeps the first heading's position.
  for (std::size_t i = 0; i < headings.List.size(); ++i)
    index.emplace(headings.List[i].Destination, static_cast<int>(i));
  const int count = static_cast<int>(outline.Articles.size());

  Body body(articles, headings, properties.Title);
  auto progress = [&](int offset) {
    PrepareOptions prepare;
    if (options.OnProgress)
      prepare.OnProgress = [&options, offset, count](const PrepareProgress& done) {
        // The scale is twice the article count: the first walk fills the lower half and the
        // painting of the body the upper one, whichever way it is painted.
        return options.OnProgress(offset + done.Record, 2 * count);
      };
    return prepare;
  };
  auto walk = [&](int offset, const std::function<void(const Page&)>& onPage) {
    // Checked before each walk because the bands index ChapterOf and ArticleOf by record without a
    // bounds check, and those hold exactly `count` entries.
    if (articles.RecordCount() != count)
      throw std::runtime_error(
          "Gli articoli sono cambiati durante la pubblicazione: ripetere il comando.");
    return body.Report.PrepareEach([&](Page page) { onPage(page); }, progress(offset));
  };

  // First walk: where every heading lands. Its pages are kept, and painted without a second
  // walk, when every layout they were measured with fits in the kept layouts' budget.
  std::vector<int> pages(headings.List.size(), 0);
  body.Restart(0);
  KeptBody kept(options.KeptLayoutBudget);
  const std::optional<int> bodyPages = walk(0, [&](const Page& page) {
    NoteHeadingPages(page, index, pages);
    kept.Add(page);
  });
  if (!bodyPages) return std::nullopt;
  // Must come before the contents are prepared, since their lines print these numbers.
  for (std::size_t i = 0; i < pages.size(); ++i) headings.List[i].Page = pages[i];

  // Created only now, so a first walk that is cancelled makes no temporary file.
  PdfPages pdf;
  int frontPages = 0;
  if (!properties.Title.empty()) {
    Report titlePage;
    AddTitlePage(titlePage, properties, date);
    titlePage.PrepareEach([&](Page page) { pdf.Paint(page, RomanPageLabel(++frontPages)); });
  }
  // The contents' footers go on from the title page: after one title page the first of them says
  // "Pagina ii", which matches the label that Paint receives from frontPages.
  int contentsPage = frontPages;
  Contents contents(headings.List, properties.Title,
                    [&contentsPage] { return "Pagina " + RomanPageLabel(++contentsPage); });
  contents.Report.PrepareEach([&](Page page) { pdf.Paint(page, RomanPageLabel(++frontPages)); });

  if (kept.Whole()) {
    for (Page& page : kept.Pages()) {
      const int number = page.Number;
      SetPageCount(page, FooterText(number, 0), FooterText(number, *bodyPages));
      pdf.Paint(page, std::to_string(number));
      page = {};  // its layouts go as it is painted
      // Pages are mapped onto the upper half of the scale: with 50 articles and 10 pages, page 3
      // reports 50 + 50 * 3 / 10 = 65 of 100.
      if (options.OnProgress && !options.OnProgress(count + count * number / *bodyPages, 2 * count))
        return std::nullopt;
    }
  } else {
    // Second walk: the body written, each heading where the first walk found it.
    std::vector<int> written(headings.List.size(), 0);
    // The count is known by now, so these footers are right as printed and need no SetPageCount.
    body.Restart(*bodyPages);
    const std::optional<int> writtenPages = walk(count, [&](const Page& page) {
      NoteHeadingPages(page, index, written);
      pdf.Paint(page, std::to_string(page.Number));
    });
    if (!writtenPages) return std::nullopt;
    // The contents are already painted with the first walk's numbers, so a body that came out with
    // another page count or a moved heading would contradict them.
    if (*writtenPages != *bodyPages || written != pages)
      throw std::runtime_error(
          "Gli articoli sono cambiati durante la pubblicazione: ripetere il comando.");
  }
  // Bookmarks refer to destinations by name and have to be added before Finish closes the surface.
  pdf.AddBookmarks(headings.List);

  PdfaStamp stamp;
  stamp.Properties = properties;
  stamp.Created = date;
  WritePdfA(pdf.Finish(), stamp, [&file](std::string_view bytes) { file.Write(bytes); });
  file.Commit();
  // Articles, then all pages with the front matter, then the body's pages alone.
  return PublishResult{count, frontPages + *bodyPages, *bodyPages};
}

std::optional<PublishResult> PublishRtf(Connection& connection, Table& articles,
                                        const std::string& path, const PublishOptions& options) {
  FileSave file(path);
  const std::time_t date = options.Date ? options.Date : std::time(nullptr);
  const DocumentProperties& properties = options.Properties;
  const Outline outline = ReadOutline(connection, articles);
  const Headings headings = HeadingsOf(outline);
  const int count = static_cast<int>(outline.Articles.size());

  DocumentAssembler assembler;
  std::vector<std::pair<std::size_t, std::uint8_t>> levels;  // paragraph, heading level
  auto addHeading = [&](const Heading& heading, bool pageBreak) {
    Paragraph paragraph = OneRunParagraph(heading.Caption, paCenter, heading.Level == 1 ? 14 : 11,
                                          fsBold);
    paragraph.PageBreakBefore = pageBreak;
    assembler.AppendParagraph(std::move(paragraph));
    // Counts on the assembler keeping one more paragraph after the appended one: when the document
    // holds 2, the heading just added is paragraph 0.
    levels.emplace_back(assembler.Document().Paragraphs.size() - 2,
                        static_cast<std::uint8_t>(heading.Level));
  };
  if (!properties.Title.empty()) {
    assembler.AppendParagraph(OneRunParagraph(properties.Title, paCenter, 22, fsBold));
    for (const std::string* line : {&properties.Subject, &properties.Author})
      if (!line->empty()) assembler.AppendParagraph(OneRunParagraph(*line, paCenter, 14, 0));
    assembler.AppendParagraph(OneRunParagraph(DayText(date), paCenter, 12, 0));
  }

  articles.First();
  if (articles.RecordCount() != count)
    throw std::runtime_error(
        "Gli articoli sono cambiati durante la pubblicazione: ripetere il comando.");
  // Fetched once and read again after each Next, so it has to give the current record's text every
  // time.
  Field& testomemo = articles.FieldByName("testomemo");
  for (int i = 0; i < count; ++i) {
    if (i > 0) articles.Next();
    const bool first = i == 0 && !properties.Title.empty();
    // After a title page the first chapter heading carries the page break; the article heading
    // under it then adds none. Without a title the text starts at the top with no break.
    if (headings.ChapterOf[i] >= 0) addHeading(headings.List[headings.ChapterOf[i]], first);
    addHeading(headings.List[headings.ArticleOf[i]], first && headings.ChapterOf[i] < 0);
    assembler.AppendGroup(TextGroup(testomemo.AsString()));
    // Cancelling leaves before anything has been written to the file, since the RTF is produced
    // only after the last article.
    if (options.OnProgress && !options.OnProgress(i + 1, count)) return std::nullopt;
  }

  const RichText document = assembler.TakeDocument();
  // The levels are sized by the finished document, one per paragraph with 0 for plain text, and
  // the noted headings are filled in afterwards. This is why they were collected as pairs while
  // the document was still growing.
  ExchangeForm form{properties.Title, properties.Subject, properties.Author, properties.Keywords,
                    std::vector<std::uint8_t>(document.Paragraphs.size(), 0)};
  for (const auto& [paragraph, level] : levels) form.HeadingLevels[paragraph] = level;
  file.Write(WriteExchangeRtf(document, form));
  file.Commit();
  // RTF is paginated by the program that opens it, so there are no page counts to give.
  return PublishResult{count, 0, 0};
}

}  // namespace pattario
