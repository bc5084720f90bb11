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

// The fields among `names` whose value in the current record differs from `before`'s.
TypedValues changedSince(const ClientDataSet& dataSet, const TypedValues& before);
// The current values of the fields `names` of the current record.
TypedValues currentValues(const ClientDataSet& dataSet, std::initializer_list<const char*> names);

// Puts the values into the current record (editing it first) where they differ from what it holds.
// Does nothing for empty values or a closed or empty data set.
void restoreValues(ClientDataSet& dataSet, const TypedValues& values);

// What the user typed into one record, with the values those fields held when it was loaded: after
// a reload, a field that still holds its loaded value takes the typed one back, while one that
// another user changed meanwhile keeps what is stored (never overwritten unseen).
struct PendingRecord {
  TypedValues typed;
  TypedValues loaded;  // the same fields, in the same order
  bool empty() const { return typed.empty(); }
};

// The changed fields of the first updated row of the change log, with their loaded values.
PendingRecord loggedPending(const ClientDataSet& dataSet);
// The fields of the current record whose value differs from `before`'s, with `before`'s values
// as the loaded ones.
PendingRecord pendingSince(const ClientDataSet& dataSet, const TypedValues& before);
// The current record's fields whose value differs from the one it was loaded with.
PendingRecord pendingEdit(const ClientDataSet& dataSet);
PendingRecord without(PendingRecord pending, bool (*dropped)(const std::string& field));

struct PutBack {
  TypedValues kept;                   // to put back: nobody else changed these fields
  std::vector<std::string> clashing;  // changed by another user to something else: left stored
};
// Reads `pending` against the reloaded current record of `dataSet`.
PutBack whatToPutBack(const ClientDataSet& dataSet, const PendingRecord& pending);

}  // namespace dlv::module
