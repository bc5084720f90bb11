// DataPacket: the serialised content of a client data set (field definitions and rows), and,
// with row kinds, its change packet (the changed rows with the values they were loaded with).
// This is the form in which data travels between the screens and the application server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/variant.h"

namespace dlv {

enum class FieldType { String, Integer, Float, DateTime, Blob };
const char* fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(std::string_view name);

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;           // characters, for String fields; 0 means unlimited
  bool required = false;  // a post with this field null is refused
  std::string origin;     // the table.column the server reads and writes it from
  bool operator==(const FieldDef&) const = default;
};

enum class RowKind { Unchanged, Updated, Inserted, Deleted };
const char* rowKindName(RowKind kind);
std::optional<RowKind> rowKindFromName(std::string_view name);

struct PacketRow {
  RowKind kind = RowKind::Unchanged;
  std::vector<Variant> values;    // current values: for Deleted rows, the values it had
  std::vector<Variant> original;  // for Updated and Deleted: the values the row was loaded with
  bool operator==(const PacketRow&) const = default;
};

struct DataPacket {
  std::vector<FieldDef> fields;
  std::vector<PacketRow> rows;

  int fieldIndex(std::string_view name) const;  // -1 if none; case-insensitive like the data set
  const Variant& value(std::size_t row, std::string_view field) const;  // throws naming the field
  bool isChangePacket() const;                                          // any row that is not Unchanged
  bool operator==(const DataPacket&) const = default;
};

}  // namespace dlv
