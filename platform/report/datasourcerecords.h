#pragma once
// The records of a data source as a report walks them: the record set behind it (Datasource1
// over ZTable1) moves through its records, as the windows bound to it see it, and the fields
// are read with the record set's own conversions.
#include "platform/data/datasource.h"
#include "platform/report/report.h"

namespace pattario::report {

class DataSourceRecords : public RecordSource {
 public:
  // The data source and its record set outlive this object.
  explicit DataSourceRecords(DataSource& dataSource) : m_dataSource(dataSource) {}

  // First resolves a pending edit or insertion (posted when a field changed), as every move of
  // the record set does; after the walk the record set stays on its last record.
  void First() override { Records().First(); }
  void Next() override { Records().Next(); }
  bool Eof() const override { return Records().Eof(); }
  std::string FieldAsString(std::string_view field) const override;
  std::int64_t FieldAsInteger(std::string_view field) const override;
  int RecordCount() const override { return Records().RecordCount(); }

 private:
  Table& Records() const;

  DataSource& m_dataSource;
};

}  // namespace pattario::report
