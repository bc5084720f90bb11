#include "core/data_packet.h"

#include <cstring>
#include <stdexcept>

#include "core/text_util.h"

namespace dlv {

const char* fieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::String:
      return "string";
    case FieldType::Integer:
      return "integer";
    case FieldType::Float:
      return "float";
    case FieldType::DateTime:
      return "datetime";
    case FieldType::Blob:
      return "blob";
  }
  return "unknown";
}

std::optional<FieldType> fieldTypeFromName(std::string_view name) {
  // The names differ in length: one comparison at most, of a known length, read for every field
  // of every packet.
  switch (name.size()) {
    case 4:
      if (std::memcmp(name.data(), "blob", 4) == 0) return FieldType::Blob;
      break;
    case 5:
      if (std::memcmp(name.data(), "float", 5) == 0) return FieldType::Float;
      break;
    case 6:
      if (std::memcmp(name.data(), "string", 6) == 0) return FieldType::String;
      break;
    case 7:
      if (std::memcmp(name.data(), "integer", 7) == 0) return FieldType::Integer;
      break;
    case 8:
      if (std::memcmp(name.data(), "datetime", 8) == 0) return FieldType::DateTime;
      break;
    default:
      break;
  }
  return std::nullopt;
}

const char* rowKindName(RowKind kind) {
  switch (kind) {
    case RowKind::Unchanged:
      return "unchanged";
    case RowKind::Updated:
      return "update";
    case RowKind::Inserted:
      return "insert";
    case RowKind::Deleted:
      return "delete";
  }
  return "unknown";
}

std::optional<RowKind> rowKindFromName(std::string_view name) {
  for (RowKind k : {RowKind::Unchanged, RowKind::Updated, RowKind::Inserted, RowKind::Deleted})
    if (name == rowKindName(k)) return k;
  return std::nullopt;
}

int DataPacket::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (equalsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

const Variant& DataPacket::value(std::size_t row, std::string_view field) const {
  const int index = fieldIndex(field);
  if (index < 0) throw std::out_of_range("data packet has no field '" + std::string(field) + "'");
  if (row >= rows.size())
    throw std::out_of_range("data packet has no row " + std::to_string(row) + " (it holds " +
                            std::to_string(rows.size()) + ")");
  const auto& values = rows[row].values;
  if (static_cast<std::size_t>(index) >= values.size())
    throw std::out_of_range("row " + std::to_string(row) + " of the data packet lacks field '" +
                            std::string(field) + "'");
  return values[static_cast<std::size_t>(index)];
}

bool DataPacket::isChangePacket() const {
  for (const auto& r : rows)
    if (r.kind != RowKind::Unchanged) return true;
  return false;
}

}  // namespace dlv
