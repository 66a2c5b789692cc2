#pragma once
// Prepared pages kept on disk instead of in memory: each page is written to an anonymous
// temporary file as it is finished and read back when it is shown, printed or saved. A
// report of 100,000 articles holds its pages in a file, and in memory one page at a time.
//
// A page comes back as it went: the same items at the same places, each text with the lines
// it was measured into (the text is laid out again only to paint them), so that page N read
// back is page N as prepared.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/page.h"

namespace pattario::report {

class PageSpool {
 public:
  // Throws std::runtime_error in Italian when no temporary file can be made.
  explicit PageSpool(std::string title);
  ~PageSpool();
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;

  const std::string& Title() const { return m_title; }
  int Count() const { return static_cast<int>(m_offsets.size()); }

  // Appends a page; throws std::runtime_error (a full disk, say) naming the cause.
  void Add(const Page& page);
  // Page `index` (from 0) as it was added; throws std::out_of_range for a page not added and
  // std::runtime_error when the file cannot be read back.
  Page Load(int index) const;

  // Every page in order, one at a time, for an export or a print.
  PageStream Stream() const;
  // Every page in memory at once: for small reports and tests.
  PreparedReport All() const;

 private:
  std::string m_title;
  std::FILE* m_file = nullptr;
  std::vector<long long> m_offsets;  // where each page's bytes begin
  long long m_end = 0;
};

// Bytes of one page, and the page they describe: the spool's own format, exposed for tests.
std::string EncodePage(const Page& page);
Page DecodePage(const std::string& bytes);

}  // namespace pattario::report
