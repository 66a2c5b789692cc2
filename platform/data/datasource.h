#pragma once
// DataSource: joins a Table to the controls bound to it (Datasource1). It passes
// the record set's news to its links and, with AutoEdit on, puts the record into edit state
// when a bound control is about to be typed into.
#include <vector>

#include "platform/data/table.h"

namespace pattario {

class DataLink;
class Field;

class DataSource {
 public:
  explicit DataSource(Table* dataSet = nullptr);
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  void SetDataSet(Table* dataSet);
  Table* DataSet() const { return m_dataSet; }
  bool AutoEdit() const { return m_autoEdit; }
  void SetAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
  // dsInactive when there is no record set.
  TDataSetState State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }

  // A bound control is about to be typed into: with AutoEdit, a record in browse state
  // enters edit state (Table::Edit, which on an empty table appends a record). Errors of
  // Edit propagate.
  void Edit();

  // A bound control holds text the user changed that the record has not taken yet.
  bool ControlsModified() const;

 private:
  friend class Table;
  friend class DataLink;

  void AddLink(DataLink* link);
  void RemoveLink(DataLink* link);
  // From the table: the record was moved, re-read, entered edit/insert, was posted or
  // cancelled (field == nullptr), or one field was written.
  void DataChanged(const Field* field);
  // From the table: opened or closed, changed state, or its Eof/Bof may have changed.
  void StateChanged();
  // From the table, before a post: changed controls write their text into their fields.
  void UpdateRecord();
  void Detach();
  // Calls every bound link even when one throws, then rethrows the first error: the three
  // news above reach every control.
  template <typename Call>
  void ForEachLink(Call call);

  Table* m_dataSet = nullptr;
  bool m_autoEdit = true;
  std::vector<DataLink*> m_links;
};

}  // namespace pattario
