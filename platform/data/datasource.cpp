/*
 * Passes a table's events on to the bound links. The table lists its sources and the source lists
 * its links, both by plain pointer, so a source being destroyed leaves the table's list and clears
 * the pointer in its links. News and the writing back of control text go out through ForEachLink.
 */
#include "platform/data/datasource.h"

#include <algorithm>

#include "platform/data/datalink.h"
#include "platform/data/firstfailure.h"

namespace pattario {

// Calls every link still bound, even when one throws, then rethrows the first failure.
template <typename Call>
void DataSource::ForEachLink(Call call) {
  FirstFailure failure;
  // Iterates over a copy, since a call may bind or unbind links; a link removed meanwhile is
  // skipped before its pointer is used.
  for (DataLink* link : std::vector<DataLink*>(m_links)) {
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) continue;
    failure.Run([&] { call(*link); });
  }
  failure.Rethrow();
}

DataSource::DataSource(Table* dataSet) { SetDataSet(dataSet); }

DataSource::~DataSource() {
  if (m_dataSet) std::erase(m_dataSet->m_dataSources, this);
  for (DataLink* link : m_links) link->SourceGone();
}

void DataSource::SetDataSet(Table* dataSet) {
  if (dataSet == m_dataSet) return;
  if (m_dataSet) std::erase(m_dataSet->m_dataSources, this);
  m_dataSet = dataSet;
  if (m_dataSet) m_dataSet->m_dataSources.push_back(this);
  DataChanged(nullptr);
  StateChanged();
}

void DataSource::Edit() {
  if (m_autoEdit && m_dataSet && m_dataSet->State() == dsBrowse) m_dataSet->Edit();
}

bool DataSource::ControlsModified() const {
  return std::any_of(m_links.begin(), m_links.end(),
                     [](const DataLink* link) { return link->IsModified(); });
}

void DataSource::AddLink(DataLink* link) { m_links.push_back(link); }

void DataSource::RemoveLink(DataLink* link) { std::erase(m_links, link); }

void DataSource::DataChanged(const Field* field) {
  ForEachLink([field](DataLink& link) {
    // With no field given every link reloads; with one, only the links bound to it, so other
    // controls keep text not yet posted.
    if (!field || link.GetField() == field) link.Reload();
  });
}

void DataSource::StateChanged() {
  ForEachLink([](DataLink& link) { link.StateChanged(); });
}

void DataSource::UpdateRecord() {
  ForEachLink([](DataLink& link) { link.UpdateRecord(); });
}

void DataSource::Detach() {
  m_dataSet = nullptr;
  DataChanged(nullptr);
  StateChanged();
}

}  // namespace pattario
