#include "server/packet_shape.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace dlv::server {

FieldDef stringField(std::string name, int size, std::string origin) {
  return FieldDef{std::move(name), FieldType::String, size, false, std::move(origin)};
}
FieldDef floatField(std::string name, std::string origin) {
  return FieldDef{std::move(name), FieldType::Float, 0, false, std::move(origin)};
}
FieldDef dateTimeField(std::string name, std::string origin) {
  return FieldDef{std::move(name), FieldType::DateTime, 0, false, std::move(origin)};
}
FieldDef blobField(std::string name, std::string origin) {
  return FieldDef{std::move(name), FieldType::Blob, 0, false, std::move(origin)};
}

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
      return Variant(Blob{value.toText()});
  }
  return value;
}

namespace {

// `Raw` is a DataPacket, const or not: a non-const one gives up the values it hands over.
template <typename Raw>
DataPacket shape(Raw& raw, const std::vector<FieldDef>& fields, std::string_view what) {
  constexpr bool take = !std::is_const_v<Raw>;
  DataPacket shaped;
  shaped.fields = fields;
  std::vector<int> source;
  source.reserve(fields.size());
  for (const FieldDef& field : fields) source.push_back(raw.fieldIndex(field.name));
  // A column two fields read is copied for both, so that the second never sees a moved-from value.
  std::vector<bool> shared(fields.size(), false);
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
      if (source[f] < 0) {
        row.values.emplace_back();
        continue;
      }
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
        throw std::runtime_error(std::string(what) + ": field " + fields[f].name + " of row " +
                                 std::to_string(r + 1) + " cannot be read as " +
                                 fieldTypeName(fields[f].type) + ": " + e.what());
      }
    }
    shaped.rows.push_back(std::move(row));
  }
  return shaped;
}

}  // namespace

DataPacket shapePacket(const DataPacket& raw, const std::vector<FieldDef>& fields, std::string_view what) {
  return shape(raw, fields, what);
}

DataPacket shapePacket(DataPacket&& raw, const std::vector<FieldDef>& fields, std::string_view what) {
  return shape(raw, fields, what);
}

std::size_t fieldAt(const DataPacket& packet, std::string_view name) {
  const int index = packet.fieldIndex(name);
  if (index < 0) throw std::logic_error("packet has no field " + std::string(name));
  return static_cast<std::size_t>(index);
}

}  // namespace dlv::server
