// A client data set as a component of a form, so that another screen can find it by name
// ("cdsVooAtendidos" of a calling screen) like any other component.
#pragma once

#include <string>

#include "core/client_data_set.h"
#include "forms/component.h"

namespace dlv::forms {

class DataSetComponent : public Component {
 public:
  DataSetComponent() = default;
  explicit DataSetComponent(std::string dataSetName) : dataSet_(std::move(dataSetName)) {}
  ClientDataSet& dataSet() { return dataSet_; }
  const ClientDataSet& dataSet() const { return dataSet_; }

 private:
  ClientDataSet dataSet_;
};

}  // namespace dlv::forms
