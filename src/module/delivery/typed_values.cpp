/*
 * Collects a record's changed fields as new and earlier values, then sorts out which may go back
 * after a reload. loggedPending reads the change log, pendingSince compares with a snapshot from
 * currentValues, and pendingEdit compares each field with its old value; all three fill typed and
 * loaded in step. whatToPutBack pairs those lists by index, and restoreValues writes what it kept.
 * Apart from the log reader, the functions work on the current record, so the caller positions the
 * data set first.
 */
#include "module/delivery/typed_values.h"

namespace dlv::module {

namespace {

// The result points into `values`, so it is valid only while that object lives unchanged; null
// means the name is not there.
const Variant* find(const TypedValues& values, const std::string& name) {
  for (const auto& [field, value] : values.fields)
    if (field == name) return &value;
  return nullptr;
}

}  // namespace

PendingRecord loggedPending(const ClientDataSet& dataSet) {
  PendingRecord out;
  if (!dataSet.active()) return out;
  const DataPacket packet = dataSet.changePacket();
  for (const PacketRow& row : packet.rows) {
    if (row.kind != RowKind::Updated) continue;
    for (std::size_t i = 0; i < packet.fields.size() && i < row.values.size(); ++i) {
      // A row with fewer original values than fields counts the absent ones as null.
      const Variant& before = i < row.original.size() ? row.original[i] : Variant();
      if (row.values[i] == before) continue;
      out.typed.fields.emplace_back(packet.fields[i].name, row.values[i]);
      out.loaded.fields.emplace_back(packet.fields[i].name, before);
    }
    // One record is carried, so the scan ends at the first updated row, even if none of its values
    // differ.
    break;
  }
  return out;
}

PendingRecord pendingSince(const ClientDataSet& dataSet, const TypedValues& before) {
  PendingRecord out;
  out.typed = changedSince(dataSet, before);
  for (const auto& [name, value] : out.typed.fields) {
    const Variant* was = find(before, name);
    out.loaded.fields.emplace_back(name, was ? *was : Variant());
  }
  return out;
}

PendingRecord pendingEdit(const ClientDataSet& dataSet) {
  PendingRecord out;
  if (!dataSet.active() || dataSet.isEmpty()) return out;
  for (int i = 0; i < dataSet.fieldCount(); ++i) {
    const Field& field = dataSet.field(i);
    if (field.value() == field.oldValue()) continue;
    out.typed.fields.emplace_back(field.name(), field.value());
    out.loaded.fields.emplace_back(field.name(), field.oldValue());
  }
  return out;
}

// Typed and loaded entries are moved or dropped together, since whatToPutBack matches them by
// index alone.
PendingRecord without(PendingRecord pending, bool (*dropped)(const std::string& field)) {
  PendingRecord out;
  for (std::size_t i = 0; i < pending.typed.fields.size(); ++i) {
    if (dropped(pending.typed.fields[i].first)) continue;
    out.typed.fields.push_back(std::move(pending.typed.fields[i]));
    out.loaded.fields.push_back(std::move(pending.loaded.fields[i]));
  }
  return out;
}

PutBack whatToPutBack(const ClientDataSet& dataSet, const PendingRecord& pending) {
  PutBack out;
  if (!dataSet.active() || dataSet.isEmpty()) return out;
  for (std::size_t i = 0; i < pending.typed.fields.size(); ++i) {
    const auto& [name, typed] = pending.typed.fields[i];
    const Field* field = dataSet.findField(name);
    if (!field) continue;
    const Variant& stored = field->value();
    const Variant& loaded = pending.loaded.fields[i].second;
    // With A loaded and B typed: stored A keeps B for putting back, stored C is a clash, and
    // stored B lands in neither list because there is nothing left to do.
    if (stored == loaded)
      out.kept.fields.emplace_back(name, typed);
    else if (!(stored == typed))
      out.clashing.push_back(name);
  }
  return out;
}

TypedValues currentValues(const ClientDataSet& dataSet, std::initializer_list<const char*> names) {
  TypedValues out;
  if (!dataSet.active() || dataSet.isEmpty()) return out;
  for (const char* name : names) out.fields.emplace_back(name, dataSet.fieldByName(name).value());
  return out;
}

TypedValues changedSince(const ClientDataSet& dataSet, const TypedValues& before) {
  TypedValues out;
  if (!dataSet.active() || dataSet.isEmpty()) return out;
  for (const auto& [name, value] : before.fields) {
    const Variant& now = dataSet.fieldByName(name).value();
    if (!(now == value)) out.fields.emplace_back(name, now);
  }
  return out;
}

void restoreValues(ClientDataSet& dataSet, const TypedValues& values) {
  if (values.empty() || !dataSet.active() || dataSet.isEmpty()) return;
  for (const auto& [name, value] : values.fields) {
    Field& field = dataSet.fieldByName(name);
    if (field.value() == value) continue;
    // Edit state is entered only at the first real difference, so a record that already holds the
    // values is not put into edit.
    if (!dataSet.editing()) dataSet.edit();
    field.setValue(value);
  }
}

}  // namespace dlv::module
