/*
 * Keeps a control registered with one data source at a time and relays data set events to its
 * listener, reporting a new source or field name as DataSetChanged so that the control reloads.
 */
#include "forms/data_link.h"

namespace dlv::forms {

FieldLink::~FieldLink() {
  if (source_) source_->removeLink(this);
}

void FieldLink::setDataSource(DataSource* source) {
  if (source == source_) return;
  if (source_) source_->removeLink(this);
  source_ = source;
  if (source_) source_->addLink(this);
  if (listener_) listener_(DataSetEvent::DataSetChanged, nullptr);
}

void FieldLink::dataSourceDestroyed(DataSource& source) {
  if (source_ != &source) return;
  // The source is going away itself, so the pointer is dropped without calling removeLink.
  source_ = nullptr;
  if (listener_) listener_(DataSetEvent::DataSetChanged, nullptr);
}

void FieldLink::setFieldName(std::string name) {
  fieldName_ = std::move(name);
  if (listener_) listener_(DataSetEvent::DataSetChanged, nullptr);
}

Field* FieldLink::field() const {
  ClientDataSet* ds = dataSet();
  if (!ds || fieldName_.empty()) return nullptr;
  return ds->findField(fieldName_);
}

void FieldLink::dataSetEvent(ClientDataSet&, DataSetEvent event, Field* field) {
  if (listener_) listener_(event, field);
}

}  // namespace dlv::forms
