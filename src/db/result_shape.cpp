/*
 * Rearranges a raw query result into the columns a caller declares. Both shapeResult overloads
 * share one template, which looks up the source column of each field once and then builds the rows
 * value by value. Values already of the right kind are moved when the packet may be consumed; the
 * others go through toFieldType. A failed conversion surfaces as a ShapeError that names field and
 * row.
 */
#include "db/result_shape.h"

#include <string>
#include <type_traits>
#include <utility>

namespace dlv::db {

namespace {

// The kind a value of a field type has once converted.
VariantKind kindOf(FieldType type) {
  switch (type) {
    case FieldType::String:
      return VariantKind::Text;
    case FieldType::Integer:
      return VariantKind::Int;
    case FieldType::Float:
      return VariantKind::Float;
    case FieldType::DateTime:
      return VariantKind::DateTime;
    case FieldType::Blob:
      return VariantKind::Blob;
  }
  return VariantKind::Null;
}

}  // namespace

Variant toFieldType(const Variant& value, FieldType type) {
  if (value.isNull()) return value;
  switch (type) {
    case FieldType::String:
      return value.kind() == VariantKind::Text ? value : Variant(value.toText());
    case FieldType::Integer:
      return value.kind() == VariantKind::Int ? value : Variant(value.toInt());
    case FieldType::Float:
      return value.kind() == VariantKind::Float ? value : Variant(value.toFloat());
    case FieldType::DateTime:
      return value.kind() == VariantKind::DateTime ? value : Variant(value.toDateTime());
    case FieldType::Blob:
      if (value.kind() == VariantKind::Blob) return value;
      // A value of another kind becomes a blob holding the bytes of its text form.
      return Variant(Blob{value.toText()});
  }
  return value;
}

namespace {

// `Raw` is a DataPacket, const or not: a non-const one gives up the values it hands over.
template <typename Raw>
DataPacket shape(Raw& raw, const std::vector<FieldDef>& fields) {
  // Constness of the deduced type decides between copying and moving at compile time.
  constexpr bool take = !std::is_const_v<Raw>;
  DataPacket shaped;
  shaped.fields = fields;
  std::vector<int> source;
  source.reserve(fields.size());
  for (const FieldDef& field : fields) source.push_back(raw.fieldIndex(field.name));
  // A column two fields read is copied for both, so that the second never sees a moved-from value.
  std::vector<bool> shared(fields.size(), false);
  // Fields reading columns 0, 1, 0 give shared = true, false, true: only the middle one may be
  // moved.
  for (std::size_t f = 0; f < fields.size(); ++f) {
    for (std::size_t g = 0; g < f; ++g) {
      if (source[f] >= 0 && source[f] == source[g]) shared[f] = shared[g] = true;
    }
  }
  shaped.rows.reserve(raw.rows.size());
  for (std::size_t r = 0; r < raw.rows.size(); ++r) {
    auto& values = raw.rows[r].values;
    PacketRow row;
    row.values.reserve(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      // No column of that name: the cell is null, keeping values aligned with fields.
      if (source[f] < 0) {
        row.values.emplace_back();
        continue;
      }
      // A row shorter than its column index throws out_of_range here, outside the try, so it is
      // not reported as a ShapeError.
      auto& value = values.at(static_cast<std::size_t>(source[f]));
      try {
        if constexpr (take) {
          if (!shared[f] && (value.isNull() || value.kind() == kindOf(fields[f].type))) {
            row.values.push_back(std::move(value));
            continue;
          }
        }
        row.values.push_back(toFieldType(value, fields[f].type));
      } catch (const std::exception& e) {
        // Rows are numbered from 1 in the message. In the consuming form, values of earlier rows
        // have already left `raw` by now.
        throw ShapeError(shapeErrorText(fields[f], r + 1, e.what()));
      }
    }
    shaped.rows.push_back(std::move(row));
  }
  return shaped;
}

}  // namespace

DataPacket shapeResult(const DataPacket& raw, const std::vector<FieldDef>& fields) {
  return shape(raw, fields);
}

// A named rvalue reference is an lvalue, so this deduces a non-const DataPacket and selects the
// moving branch.
DataPacket shapeResult(DataPacket&& raw, const std::vector<FieldDef>& fields) { return shape(raw, fields); }

std::string shapeErrorText(const FieldDef& field, std::size_t row, const std::string& detail) {
  return "field " + field.name + " of row " + std::to_string(row) + " cannot be read as " +
         fieldTypeName(field.type) + ": " + detail;
}

}  // namespace dlv::db
