/*
 * Passes what one data set reports on to the linked observers first and then to the source's own
 * handlers. It owns neither side, so each must be told when the other goes away. The list of links
 * is copied before it is walked, because a link may add or remove links while it is being called.
 */
#include "core/data_source.h"

#include <algorithm>

namespace dlv {

DataSource::DataSource(std::string name) : name_(std::move(name)) {}

DataSource::~DataSource() {
  if (dataSet_) dataSet_->removeObserver(this);
  // links_ is emptied before the calls, so a link that calls removeLink from dataSourceDestroyed
  // finds nothing left to erase.
  const auto links = links_;
  links_.clear();
  for (auto* l : links) l->dataSourceDestroyed(*this);
}

void DataSource::dataSetDestroyed(ClientDataSet& dataSet) {
  if (dataSet_ != &dataSet) return;
  dataSet_ = nullptr;
  updateState();
}

void DataSource::setDataSet(ClientDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->removeObserver(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->addObserver(this);
  const auto links = links_;
  for (auto* l : links)
    if (dataSet_) l->dataSetEvent(*dataSet_, DataSetEvent::DataSetChanged, nullptr);
  updateState();
}

void DataSource::updateState() {
  const DataSetState now = dataSet_ ? dataSet_->state() : DataSetState::Inactive;
  if (now == state_) return;
  // Stored before the handler runs, so state() already gives the new state inside it.
  state_ = now;
  if (onStateChange) onStateChange(*this);
}

void DataSource::addLink(DataSetObserver* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSource::removeLink(DataSetObserver* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void DataSource::dataSetEvent(ClientDataSet& dataSet, DataSetEvent event, Field* field) {
  // The copy keeps the walk valid; the lookup in links_ skips a link that an earlier one removed
  // during this event.
  const auto links = links_;
  for (auto* l : links)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->dataSetEvent(dataSet, event, field);
  switch (event) {
    case DataSetEvent::StateChanged:
      updateState();
      break;
    case DataSetEvent::RecordChanged:
    case DataSetEvent::DataSetChanged:
      if (onDataChange) onDataChange(*this, nullptr);
      break;
    case DataSetEvent::FieldChanged:
      if (onDataChange) onDataChange(*this, field);
      break;
    case DataSetEvent::UpdateData:
      break;
  }
}

}  // namespace dlv
