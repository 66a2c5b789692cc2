/*
 * Feeds a report rows held in memory through one shared index: First and Next move it, Eof
 * compares it with the row count, and FieldAsString reads the row it points to.
 */
#pragma once
// An in-memory record source for report tests: rows of named text fields.
#include <map>
#include <string>
#include <vector>

#include "platform/report/report.h"

namespace pattario::testing {

class MemorySource : public report::RecordSource {
 public:
  using Row = std::map<std::string, std::string, std::less<>>;
  explicit MemorySource(std::vector<Row> rows = {}) : m_rows(std::move(rows)) {}

  void First() override { m_index = 0; }
  void Next() override {
    // Stops one past the last row, so further calls leave Eof true.
    if (m_index < m_rows.size()) ++m_index;
  }
  bool Eof() const override { return m_index >= m_rows.size(); }
  std::string FieldAsString(std::string_view field) const override {
    if (Eof()) return {};
    auto it = m_rows[m_index].find(field);
    // A field missing from the row reads as empty text.
    return it == m_rows[m_index].end() ? std::string() : it->second;
  }
  int RecordCount() const override { return static_cast<int>(m_rows.size()); }

  std::size_t Index() const { return m_index; }

 private:
  std::vector<Row> m_rows;
  std::size_t m_index = 0;
};

}  // namespace pattario::testing
