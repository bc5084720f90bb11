// What the user changed in one record, kept across a reload of its data set, so that a refused
// save loses nothing that was typed: the values are taken before the reload and put back into the
// reloaded record afterwards (which then waits in edit state to be confirmed again or cancelled).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/client_data_set.h"

namespace dlv::module {

struct TypedValues {
  std::vector<std::pair<std::string, Variant>> fields;  // field name, value the user gave it
  bool empty() const { return fields.empty(); }
};

// The fields of the first updated row of `dataSet`'s change log whose value differs from the one
// the row was loaded with.
TypedValues loggedChanges(const ClientDataSet& dataSet);

// The fields among `names` whose value in the current record differs from `before`'s.
TypedValues changedSince(const ClientDataSet& dataSet, const TypedValues& before);
// The current values of the fields `names` of the current record.
TypedValues currentValues(const ClientDataSet& dataSet, std::initializer_list<const char*> names);

// Puts the values into the current record (editing it first) where they differ from what it holds.
// Does nothing for empty values or a closed or empty data set.
void restoreValues(ClientDataSet& dataSet, const TypedValues& values);

}  // namespace dlv::module
