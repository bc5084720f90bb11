// FieldLink: what a data-aware control holds to follow its data source (and, when it shows one
// field, that field by name). It forwards the data set's events to the control.
#pragma once

#include <functional>
#include <string>

#include "core/client_data_set.h"
#include "core/data_source.h"

namespace dlv::forms {

class FieldLink : public DataSetObserver {
 public:
  using Listener = std::function<void(DataSetEvent event, Field* field)>;
  explicit FieldLink(Listener listener) : listener_(std::move(listener)) {}
  ~FieldLink() override;
  FieldLink(const FieldLink&) = delete;
  FieldLink& operator=(const FieldLink&) = delete;

  DataSource* dataSource() const { return source_; }
  void setDataSource(DataSource* source);
  const std::string& fieldName() const { return fieldName_; }
  void setFieldName(std::string name);

  ClientDataSet* dataSet() const { return source_ ? source_->dataSet() : nullptr; }
  bool active() const { return dataSet() && dataSet()->active(); }
  bool editing() const { return active() && dataSet()->editing(); }
  // The bound field of the open data set, or null.
  Field* field() const;

  void dataSetEvent(ClientDataSet& dataSet, DataSetEvent event, Field* field) override;
  void dataSourceDestroyed(DataSource& source) override;

 private:
  Listener listener_;
  DataSource* source_ = nullptr;
  std::string fieldName_;
};

}  // namespace dlv::forms
