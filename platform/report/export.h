#pragma once
// Saving prepared pages: PDF through Cairo (no display needed), and RTF through the program's
// one RTF writer ("Formato RichText").
#include <string>
#include <vector>

#include "platform/report/page.h"
#include "platform/rtf/richtext.h"

namespace pattario::report {

// Writes every page as one PDF page of A4 size, painting each page as the stream hands it over,
// saved by FileSave. Throws std::runtime_error (a FileError when the file cannot be written)
// naming the file and the cause.
void ExportPdf(const PageStream& report, const std::string& path);
void ExportPdf(const PreparedReport& report, const std::string& path);

// The text of a page: from top to bottom (left to right on one height), every piece of text as
// a paragraph, in its fonts and with its alignment; positions and rules are not kept.
RichText PageText(const Page& page);
std::vector<RichText> PageTexts(const PreparedReport& report);

// The pages as one RTF document written by the program's one writer, "\page" between pages.
// One page's text is held at a time (RtfStreamWriter).
std::string ToRtf(const PageStream& report);

// Writes ToRtf's bytes into the file as the pages come (FileSave), the whole text never held.
// Throws FileError when the file cannot be written.
void ExportRtf(const PageStream& report, const std::string& path);
void ExportRtf(const PreparedReport& report, const std::string& path);

// A save format of the report preview.
struct SaveFormat {
  std::string DisplayName;
  std::string Extension;  // with its dot
  void (*Save)(const PageStream& report, const std::string& path);
};

// The report engine's rich-text save format (the main window's RLRichFilter1) and PDF.
inline const SaveFormat kRichTextFormat{"Formato RichText", ".rtf", &ExportRtf};
inline const SaveFormat kPdfFormat{"Documento PDF", ".pdf", &ExportPdf};

}  // namespace pattario::report
