#include "platform/data/datasource.h"

#include <algorithm>

#include "platform/data/datalink.h"

namespace pattario {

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

void DataSource::AddLink(DataLink* link) { m_links.push_back(link); }

void DataSource::RemoveLink(DataLink* link) { std::erase(m_links, link); }

void DataSource::DataChanged(const Field* field) {
  for (DataLink* link : std::vector<DataLink*>(m_links)) {
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) continue;
    if (!field || link->GetField() == field) link->Reload();
  }
}

void DataSource::StateChanged() {
  for (DataLink* link : std::vector<DataLink*>(m_links)) {
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) continue;
    link->StateChanged();
  }
}

void DataSource::UpdateRecord() {
  for (DataLink* link : std::vector<DataLink*>(m_links)) {
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) continue;
    link->UpdateRecord();
  }
}

void DataSource::Detach() {
  m_dataSet = nullptr;
  DataChanged(nullptr);
  StateChanged();
}

}  // namespace pattario
