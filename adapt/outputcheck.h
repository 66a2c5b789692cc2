#pragma once
// The check before output: before the reports, the whole-document assembly and publishing, the
// articles the outline marks (a repeated, missing or unreadable number, an empty title, an
// empty text) are listed, so that the printed document shows no "Art. 0" or a number twice
// without the user having been told.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outline/outline.h"

namespace pattario {

class Connection;
class Table;

struct OutputWarning {
  std::size_t Article = 0;  // index in Outline::Articles
  std::int64_t RowId = 0;
  std::string Caption;      // "Art. 12  Scavi"
  ArticleMarks Marks = 0;
  bool operator==(const OutputWarning&) const = default;
};

// Every marked article of the outline, in record order.
std::vector<OutputWarning> OutputWarnings(const Outline& outline);

// The warnings of the article record set as it stands (ReadOutline: a pending record resolved
// first).
std::vector<OutputWarning> OutputWarnings(Connection& connection, Table& articles);

// "Art. 12  Scavi: numero di articolo ripetuto; testo vuoto" (the notes of outline.h, in small
// letters after the first).
std::string WarningLine(const OutputWarning& warning);

// The warnings one line each, at most `lines` of them, then "… e altri N articoli".
std::string WarningList(const std::vector<OutputWarning>& warnings, std::size_t lines);

}  // namespace pattario
