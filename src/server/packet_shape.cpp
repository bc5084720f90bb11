/*
 * Builds field declarations and lays raw query results out under them, leaving the matching and
 * conversion to db::shapeResult. A value that cannot be converted surfaces as std::runtime_error
 * led by the caller's method name, so callers need not know db::ShapeError.
 */
#include "server/packet_shape.h"

#include "core/text_util.h"
#include "db/result_shape.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace dlv::server {

FieldDef stringField(std::string name, int size, std::string origin) {
  return FieldDef{std::move(name), FieldType::String, size, false, std::move(origin)};
}
// Only stringField takes a size; the other kinds are declared with 0 in its place.
FieldDef floatField(std::string name, std::string origin) {
  return FieldDef{std::move(name), FieldType::Float, 0, false, std::move(origin)};
}
FieldDef dateTimeField(std::string name, std::string origin) {
  return FieldDef{std::move(name), FieldType::DateTime, 0, false, std::move(origin)};
}
FieldDef blobField(std::string name, std::string origin) {
  return FieldDef{std::move(name), FieldType::Blob, 0, false, std::move(origin)};
}

DataPacket shapePacket(const DataPacket& raw, const std::vector<FieldDef>& fields, std::string_view what) {
  try {
    return db::shapeResult(raw, fields);
  } catch (const db::ShapeError& e) {
    throw std::runtime_error(std::string(what) + ": " + e.what());
  }
}

DataPacket shapePacket(DataPacket&& raw, const std::vector<FieldDef>& fields, std::string_view what) {
  try {
    // Inside the function raw is an lvalue, so std::move is needed again to pass it on as an
    // rvalue.
    return db::shapeResult(std::move(raw), fields);
  } catch (const db::ShapeError& e) {
    throw std::runtime_error(std::string(what) + ": " + e.what());
  }
}

Variant toFieldType(const Variant& value, FieldType type) { return db::toFieldType(value, type); }

std::size_t fieldAt(const std::vector<FieldDef>& fields, std::string_view name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (equalsIgnoreCase(fields[i].name, name)) return i;
  // Raised as a logic error because the names come from the server's own declarations, not from
  // data.
  throw std::logic_error("packet has no field " + std::string(name));
}

std::size_t fieldAt(const DataPacket& packet, std::string_view name) { return fieldAt(packet.fields, name); }

}  // namespace dlv::server
