#pragma once
// Reading back the PDF that a prepared report gives: page count and text per page, through
// poppler's pdfinfo and pdftotext.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/export.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

inline int PdfPageCount(const std::string& pdf) {
  auto info = RunCommand("pdfinfo " + Quote(pdf));
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

// The text of one page (1-based), in reading order, without the page's form feed.
inline std::string PdfPageText(const std::string& pdf, int page, bool layout = false) {
  auto text =
      RunCommand("pdftotext -enc UTF-8 " + std::string(layout ? "-layout " : "") + "-f " +
                 std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(pdf) + " -");
  std::string output = text.output;
  if (!output.empty() && output.back() == '\f') output.pop_back();
  return output;
}

// Non-empty lines of a text, with their outer blanks removed.
inline std::vector<std::string> TrimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto first = line.find_first_not_of(" \t\f");
    if (first == std::string::npos) continue;
    auto last = line.find_last_not_of(" \t\f");
    lines.push_back(line.substr(first, last - first + 1));
  }
  return lines;
}

// The line of a page whose first word is `firstWord`, rebuilt from pdftotext's word boxes with
// as many blanks between words as the gap holds blanks of `blankWidth` points: pdftotext itself
// writes one blank for any gap. Empty when there is no such line.
inline std::string SpacedLine(const std::string& pdf, int page, const std::string& firstWord,
                              double blankWidth) {
  struct Word {
    double x0, x1, y;
    std::string text;
  };
  auto boxes = RunCommand("pdftotext -enc UTF-8 -bbox -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " " + Quote(pdf) + " -");
  auto attribute = [](const std::string& line, const std::string& name) {
    auto at = line.find(name + "=\"") + name.size() + 2;
    return std::stod(line.substr(at, line.find('"', at) - at));
  };
  auto unescape = [](std::string text) {
    for (auto [entity, character] :
         {std::pair{"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
      for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at))
        text.replace(at, std::string(entity).size(), character);
    return text;
  };
  std::vector<Word> words;
  std::istringstream lines(boxes.output);
  for (std::string line; std::getline(lines, line);) {
    auto open = line.find("<word ");
    if (open == std::string::npos) continue;
    auto textStart = line.find('>', open) + 1;
    words.push_back({attribute(line, "xMin"), attribute(line, "xMax"), attribute(line, "yMin"),
                     unescape(line.substr(textStart, line.find("</word>") - textStart))});
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].text != firstWord) continue;
    std::string result = words[i].text;
    for (std::size_t j = i + 1; j < words.size() && std::abs(words[j].y - words[i].y) < 0.5; ++j) {
      int blanks = static_cast<int>(std::lround((words[j].x0 - words[j - 1].x1) / blankWidth));
      result += std::string(blanks, ' ') + words[j].text;
    }
    return result;
  }
  return {};
}

// A PDF file's bytes without its creation date, which is all that differs between two writings
// of the same pages.
inline std::string PdfBytesWithoutDate(const std::string& pdf) {
  std::ifstream file(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  auto date = bytes.find("/CreationDate (D:");
  if (date != std::string::npos) bytes.erase(date, bytes.find(')', date) + 1 - date);
  return bytes;
}

inline std::string Fonts(const std::string& pdf) {
  return RunCommand("pdffonts " + Quote(pdf)).output;
}

}  // namespace pattario::testing
