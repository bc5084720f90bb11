// DataSource: joins a data set to the controls that show it. It reports each state change of
// its data set (also when it is pointed at another data set whose state differs) and passes
// every data set event on to its links, the data-aware controls. Its handlers are plain
// members, so a screen can detach one (set it empty) and attach it again.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/client_data_set.h"

namespace dlv {

class DataSource : public DataSetObserver {
 public:
  explicit DataSource(std::string name = {});
  ~DataSource() override;
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  const std::string& name() const { return name_; }
  ClientDataSet* dataSet() const { return dataSet_; }
  void setDataSet(ClientDataSet* dataSet);
  // The state the source last reported: the data set's, or Inactive without one.
  DataSetState state() const { return state_; }

  std::function<void(DataSource&)> onStateChange;
  std::function<void(DataSource&, Field*)> onDataChange;  // field is null for a record change

  void addLink(DataSetObserver* link);
  void removeLink(DataSetObserver* link);

  void dataSetEvent(ClientDataSet& dataSet, DataSetEvent event, Field* field) override;
  void dataSetDestroyed(ClientDataSet& dataSet) override;

 private:
  void updateState();
  std::string name_;
  ClientDataSet* dataSet_ = nullptr;
  DataSetState state_ = DataSetState::Inactive;
  std::vector<DataSetObserver*> links_;
};

// Holds a source's state-change handler off for its own lifetime and puts it back however the scope
// ends: for a step whose state changes the screen must not answer as it answers the user's.
class StateChangesUnheard {
 public:
  explicit StateChangesUnheard(DataSource& source)
      : source_(source), handler_(std::move(source.onStateChange)) {
    source.onStateChange = nullptr;
  }
  ~StateChangesUnheard() { source_.onStateChange = std::move(handler_); }
  StateChangesUnheard(const StateChangesUnheard&) = delete;
  StateChangesUnheard& operator=(const StateChangesUnheard&) = delete;

 private:
  DataSource& source_;
  std::function<void(DataSource&)> handler_;
};

}  // namespace dlv
