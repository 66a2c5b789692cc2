#include "platform/report/export.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/rtf/rtf.h"

namespace pattario::report {

namespace {

constexpr double kA4WidthPoints = 210 / 25.4 * 72;
constexpr double kA4HeightPoints = 297 / 25.4 * 72;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// A form feed in the pages' text would read as a page break in some word processors: the
// pages are dropped of them, and the breaks between them are the writer's.
constexpr char kFormFeed = '\f';

void DropFormFeeds(Paragraph& paragraph) {
  for (TextRun& run : paragraph.Runs)
    run.Text.erase(std::remove(run.Text.begin(), run.Text.end(), kFormFeed), run.Text.end());
}

// Cairo's PDF output goes into the save; a failed write stops cairo and keeps its cause.
cairo_status_t WriteToSave(void* save, const unsigned char* data, unsigned int length) {
  try {
    static_cast<FileSave*>(save)->Write({reinterpret_cast<const char*>(data), length});
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::exception&) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

void Check(cairo_status_t status, const FileSave& file) {
  if (status == CAIRO_STATUS_SUCCESS) return;
  if (file.Failure()) throw FileError(file.Path(), file.Failure(), FileOperation::Write);
  throw FileError(file.Path(), cairo_status_to_string(status), FileOperation::Write);
}

}  // namespace

void ExportPdf(const PageStream& report, const std::string& path) {
  FileSave file(path);
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_pdf_surface_create_for_stream(&WriteToSave, &file, kA4WidthPoints, kA4HeightPoints));
  Check(cairo_surface_status(surface.get()), file);
  if (!report.Title.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, report.Title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Pattario");
  {
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    // Each page is painted as it comes, so that a streamed report can drop it right after.
    report.ForEach([&cr](const Page& page) {
      cairo_save(cr.get());
      cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
      PaintPage(page, cr.get());
      cairo_restore(cr.get());
      cairo_show_page(cr.get());
    });
    Check(cairo_status(cr.get()), file);
  }
  cairo_surface_finish(surface.get());
  Check(cairo_surface_status(surface.get()), file);
  file.Commit();
}

void ExportPdf(const PreparedReport& report, const std::string& path) {
  ExportPdf(PageStream(report), path);
}

RichText PageText(const Page& page) {
  std::vector<const TextItem*> texts;
  for (const DisplayItem& item : page.Items)
    if (const auto* text = std::get_if<TextItem>(&item)) texts.push_back(text);
  std::stable_sort(texts.begin(), texts.end(), [](const TextItem* a, const TextItem* b) {
    return a->Top() < b->Top() || (a->Top() == b->Top() && a->X < b->X);
  });
  RichText document;
  for (const TextItem* text : texts) {
    document.Paragraphs.push_back(text->Paragraph->Slice(text->FirstLine, text->LineCount));
    DropFormFeeds(document.Paragraphs.back());
  }
  return document;
}

std::vector<RichText> PageTexts(const PreparedReport& report) {
  std::vector<RichText> pages;
  for (const Page& page : report.Pages) pages.push_back(PageText(page));
  return pages;
}

namespace {

// The pages' text in order, each page's first paragraph after a page break but the first's.
void WriteRtfPages(const PageStream& report, RtfStreamWriter& writer) {
  bool first = true;
  report.ForEach([&](const Page& prepared) {
    RichText page = PageText(prepared);
    if (page.Paragraphs.empty()) page.Paragraphs.emplace_back();
    page.Paragraphs.front().PageBreakBefore = !first;
    first = false;
    for (Paragraph& paragraph : page.Paragraphs) writer.Add(std::move(paragraph));
  });
  writer.Finish();
}

}  // namespace

std::string ToRtf(const PageStream& report) {
  std::string rtf;
  RtfStreamWriter writer([&rtf](std::string_view piece) { rtf += piece; });
  WriteRtfPages(report, writer);
  return rtf;
}

void ExportRtf(const PageStream& report, const std::string& path) {
  // Page by page into the file: the report's text is never held whole.
  FileSave file(path);
  RtfStreamWriter writer([&file](std::string_view piece) { file.Write(piece); });
  WriteRtfPages(report, writer);
  file.Commit();
}

void ExportRtf(const PreparedReport& report, const std::string& path) {
  ExportRtf(PageStream(report), path);
}

}  // namespace pattario::report
