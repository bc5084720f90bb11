#include "module/delivery/typed_values.h"

namespace dlv::module {

TypedValues loggedChanges(const ClientDataSet& dataSet) {
  TypedValues out;
  if (!dataSet.active()) return out;
  const DataPacket packet = dataSet.changePacket();
  for (const PacketRow& row : packet.rows) {
    if (row.kind != RowKind::Updated) continue;
    for (std::size_t i = 0; i < packet.fields.size() && i < row.values.size(); ++i) {
      const Variant& before = i < row.original.size() ? row.original[i] : Variant();
      if (!(row.values[i] == before)) out.fields.emplace_back(packet.fields[i].name, row.values[i]);
    }
    break;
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
    if (!dataSet.editing()) dataSet.edit();
    field.setValue(value);
  }
}

}  // namespace dlv::module
