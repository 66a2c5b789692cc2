#pragma once
// The tender document published in one step from the article database, as one PDF/A-2b file:
// a title page when a title is set, the contents ("Indice": a line per chapter and per article,
// dotted leaders, the page number, each line a link to its heading), and the body: a chapter
// heading wherever the chapter changes, then each article's heading and its stored text
// (testomemo) in its formatting, laid out by the report engine. A running header (the title)
// and a footer "Pagina X di Y" on every body page; the body is numbered from 1, the title and
// contents pages carry roman page labels, so the body's numbers never depend on the contents'
// length. Bookmarks (chapters open, their articles beneath), a named destination per heading,
// structure tags for headings and paragraphs, the document properties in the Info dictionary
// and in XMP, /Lang it-IT (pdfa.h adds what cairo does not write).
//
// The body is laid out twice: once to learn the page of every heading, which the contents
// need before the body is written, and once to write it, a page at a time (memory does not
// grow with the number of pages). Both walks go through the article record set; when the
// second lays out a heading on another page than the first (another program changed an
// article in between), the publication fails rather than give wrong page numbers.
#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "publish/properties.h"

namespace pattario {

class Connection;
class Table;

struct PublishOptions {
  DocumentProperties Properties;
  std::time_t Date = 0;  // of the title page and the metadata; 0 for now
  // Hears after each article of each walk how many steps are done of how many (two per
  // article); its false stops the publication, which then leaves no file.
  std::function<bool(int done, int count)> OnProgress;
  // What the body's layouts may take while kept for painting (an estimate of their memory): a
  // body that fits is laid out once, a longer one twice, a page at a time.
  std::size_t KeptLayoutBudget = std::size_t{160} << 20;
};

struct PublishResult {
  int Articles = 0;
  int Pages = 0;      // all of them
  int BodyPages = 0;  // numbered from 1
};

// Publishes every article of the record set `articles` (fields NumArti, DesArti, testomemo,
// NumCap, DesCap), whose connection is `connection`, as the PDF/A file `path`, saved by
// FileSave (claimed before the walks: a refused target costs no work). Nothing when stopped
// through OnProgress. Failures are exceptions with an Italian message; no partial file is left.
std::optional<PublishResult> PublishPdf(Connection& connection, Table& articles,
                                        const std::string& path, const PublishOptions& options);

// The same document as structured RTF (the exchange form, rtf.h's WriteExchangeRtf): the title
// page's lines, then per article its chapter heading where the chapter changes (outline level 0),
// its heading (outline level 1) and its stored text as the whole-document assembly reads it;
// A4, Italian, the properties in the information group, a footer "Pagina X di Y". One walk:
// OnProgress counts one step per article.
std::optional<PublishResult> PublishRtf(Connection& connection, Table& articles,
                                        const std::string& path, const PublishOptions& options);

// "Capo 3 – Opere murarie"; the title alone when there is no number, "Senza capitolo" when
// there is neither. "Art. 12 – Scavi"; "Art. — – Scavi" when the number is missing.
std::string ChapterHeadingText(const std::string& number, const std::string& title);
std::string ArticleHeadingText(const std::string& number, const std::string& title);

// Roman numerals in small letters for the front pages' labels: 1 "i", 4 "iv", 14 "xiv".
std::string RomanPageLabel(int number);

}  // namespace pattario
