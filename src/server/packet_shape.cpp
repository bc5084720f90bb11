#include "server/packet_shape.h"

#include <stdexcept>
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

DataPacket shapePacket(const DataPacket& raw, const std::vector<FieldDef>& fields, std::string_view what) {
  DataPacket shaped;
  shaped.fields = fields;
  std::vector<int> source;
  source.reserve(fields.size());
  for (const FieldDef& field : fields) source.push_back(raw.fieldIndex(field.name));
  shaped.rows.reserve(raw.rows.size());
  for (std::size_t r = 0; r < raw.rows.size(); ++r) {
    PacketRow row;
    row.values.reserve(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (source[f] < 0) {
        row.values.emplace_back();
        continue;
      }
      const Variant& value = raw.rows[r].values.at(static_cast<std::size_t>(source[f]));
      try {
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

std::size_t fieldAt(const DataPacket& packet, std::string_view name) {
  const int index = packet.fieldIndex(name);
  if (index < 0) throw std::logic_error("packet has no field " + std::string(name));
  return static_cast<std::size_t>(index);
}

}  // namespace dlv::server
