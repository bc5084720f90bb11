/*
 * Gives field types and row kinds their text names, and finds packet cells by field name. The
 * functions from name to value compare against those from value to name, so each spelling stands
 * in one place and both directions agree. Cell lookup goes through a search that ignores case, and
 * throws when the field, row or cell is absent.
 */
#include "core/data_packet.h"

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
  // A new type must join this list as well as the switch above, or its name would not be
  // recognised. The match is exact, case included.
  for (FieldType t :
       {FieldType::String, FieldType::Integer, FieldType::Float, FieldType::DateTime, FieldType::Blob})
    if (name == fieldTypeName(t)) return t;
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
  // The first match wins; -1 means no such field.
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
  // A row may hold fewer values than there are fields, so the index is checked against the row
  // itself.
  if (static_cast<std::size_t>(index) >= values.size())
    throw std::out_of_range("row " + std::to_string(row) + " of the data packet lacks field '" +
                            std::string(field) + "'");
  return values[static_cast<std::size_t>(index)];
}

bool DataPacket::isChangePacket() const {
  for (const auto& r : rows)
    if (r.kind != RowKind::Unchanged) return true;
  // A packet without rows also ends here and is no change packet.
  return false;
}

}  // namespace dlv
