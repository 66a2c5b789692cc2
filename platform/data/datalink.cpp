/*
 * Keeps a control bound to a data source and to the field it names. Reads go through the source to
 * its table and look the field up by name on each call, so no Field pointer is kept here.
 * SetDataSource keeps the link's own pointer and the source's list of links in step, then reloads
 * the control even when it has been unbound.
 */
#include "platform/data/datalink.h"

#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

namespace pattario {

DataLink::~DataLink() {
  if (m_source) m_source->RemoveLink(this);
}

void DataLink::SetDataSource(DataSource* source) {
  if (source == m_source) return;
  if (m_source) m_source->RemoveLink(this);
  m_source = source;
  if (m_source) m_source->AddLink(this);
  Reload();
  StateChanged();
}

Field* DataLink::GetField() const {
  if (m_fieldName.empty() || !Active()) return nullptr;
  return m_source->DataSet()->FindField(m_fieldName);
}

std::string DataLink::FieldText() const {
  Field* field = GetField();
  return field ? field->DisplayText() : std::string();
}

bool DataLink::Active() const {
  return m_source && m_source->DataSet() && m_source->DataSet()->Active();
}

bool DataLink::Editing() const {
  TDataSetState state = m_source ? m_source->State() : dsInactive;
  return state == dsEdit || state == dsInsert;
}

bool DataLink::CanModify() const {
  if (!Active() || !m_source->DataSet()->CanModify()) return false;
  return m_fieldName.empty() || GetField() != nullptr;
}

bool DataLink::BeginTyping() {
  if (!CanModify()) return false;
  if (!Editing()) m_source->Edit();
  return Editing();
}

void DataLink::UpdateRecord() {
  if (!m_modified) return;
  // If SetAsString refuses the text, the exception skips the next line: the mark stays, and the
  // next post tries again.
  if (Field* field = GetField()) field->SetAsString(ControlText());
  m_modified = false;
}

void DataLink::Reload() {
  DataChanged();
  m_modified = false;
}

}  // namespace pattario
