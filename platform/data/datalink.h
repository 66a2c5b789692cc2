#pragma once
// DataLink: the interface that a data-aware control (DBEdit, DBMemo, DBNavigator) implements
// to follow one field, or the whole record, of a DataSource. The link keeps the binding
// rules so that every control behaves alike:
//
// - The control is reloaded from its field (DataChanged) and its change mark cleared
//   whenever the record set moves to another record, is re-read, enters edit or insert
//   state, or the field is written (by a command or by a post). The mark is cleared after
//   DataChanged returns, so a control may report its own reload through Modified().
// - Any change of the control's text marks it changed: the control calls Modified(), for
//   typing and for a command that sets its text alike.
// - Only typing puts the record into edit state: before applying a keystroke the control
//   calls BeginTyping(), which, with the data source's AutoEdit, puts a browsing record into
//   edit state (on an empty table, a new record in insert state). If it returns false, the
//   control refuses the keystroke.
// - At every post (explicit, or made while resolving pending changes), a control marked
//   changed first writes its text (ControlText) into its field. A refused value (a typed
//   non-integer) throws from there: the post does not happen, the control keeps its text.
//
// A link without a field name follows the whole record (the navigator): it gets
// DataChanged on every move and StateChanged after every event of the record set.
#include <string>
#include <utility>

namespace pattario {

class DataSource;
class Field;

class DataLink {
 public:
  DataLink() = default;
  explicit DataLink(std::string fieldName) : m_fieldName(std::move(fieldName)) {}
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  // Binds the link (nullptr unbinds); the control is reloaded at once.
  void SetDataSource(DataSource* source);
  DataSource* GetDataSource() const { return m_source; }
  const std::string& FieldName() const { return m_fieldName; }

  // The bound field while the record set is open; nullptr otherwise.
  Field* GetField() const;
  // What the control shows: the field's text, empty when there is no field.
  std::string FieldText() const;
  bool Active() const;   // the record set is open
  bool Editing() const;  // the record set is in edit or insert state
  bool CanModify() const;

  // See the rules above.
  bool BeginTyping();
  void Modified() { m_modified = true; }
  bool IsModified() const { return m_modified; }
  // Writes the control's text into the field when it is marked changed.
  void UpdateRecord();

 protected:
  // Show FieldText() afresh (a field link) or refresh from the record set (the navigator).
  virtual void DataChanged() = 0;
  // The control's current text, written into the field at a post when marked changed.
  virtual std::string ControlText() const { return {}; }
  // The record set opened or closed, changed state, or its Eof/Bof may have changed.
  virtual void StateChanged() {}

 private:
  friend class DataSource;
  void Reload();
  void SourceGone() { m_source = nullptr; }

  DataSource* m_source = nullptr;
  std::string m_fieldName;
  bool m_modified = false;
};

}  // namespace pattario
