/*
 * Every access asks the data source for its table anew, so a read follows whatever table is
 * attached at that moment and throws when there is none.
 */
#include "platform/report/datasourcerecords.h"

#include <stdexcept>

#include "platform/data/table.h"

namespace pattario::report {

Table& DataSourceRecords::Records() const {
  Table* table = m_dataSource.DataSet();
  if (!table) throw std::runtime_error("la sorgente dati del report non ha una tabella");
  return *table;
}

std::string DataSourceRecords::FieldAsString(std::string_view field) const {
  return Records().FieldByName(field).AsString();
}

std::int64_t DataSourceRecords::FieldAsInteger(std::string_view field) const {
  return Records().FieldByName(field).AsInteger();
}

}  // namespace pattario::report
