// Decoding is written once for a const and a movable json (the template parameter J): the
// movable one takes the texts out of the document instead of copying them.
#include "core/codec/document_reader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base64.h"
#include "core/codec/common.h"
#include "core/codec/errors.h"
#include "core/text_util.h"

namespace dlv::codec {
namespace {

using nlohmann::json;

template <class J>
std::string takeString(J& j) {
  if constexpr (std::is_const_v<J>)
    return j.template get_ref<const std::string&>();
  else
    return std::move(j.template get_ref<std::string&>());
}

const std::string& stringRef(const json& j) { return j.get_ref<const std::string&>(); }

std::int64_t wholeNumber(const json& j, const std::string& path) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > kInt64Max) fail(path, "whole number " + j.dump() + " is out of range");
    return static_cast<std::int64_t>(u);
  }
  return j.get<std::int64_t>();
}

[[noreturn]] void badDate(const std::string& text, const std::string& path) {
  fail(path, "bad date '" + shortened(text) + "'; expected an ISO date such as 2026-12-18T10:30:00");
}

[[noreturn]] void badBase64(const std::string& text, std::size_t offset, const std::string& path) {
  fail(path, "bad base64 at offset " + std::to_string(offset) + " of " + std::to_string(text.size()));
}

DateTime parseDate(const std::string& text, const std::string& path) {
  if (auto d = DateTime::parseIso(text)) return *d;
  badDate(text, path);
}

Blob parseBlob(const std::string& text, const std::string& path) {
  std::size_t bad = 0;
  if (auto bytes = base64Decode(text, &bad)) return Blob{std::move(*bytes)};
  badBase64(text, bad, path);
}

const char* expectedCell(FieldType type) {
  switch (type) {
    case FieldType::String:
      return "a text";
    case FieldType::Integer:
      return "a whole number";
    case FieldType::Float:
      return "a number";
    case FieldType::DateTime:
      return "an ISO date text";
    case FieldType::Blob:
      return "a base64 text";
  }
  return "a value";
}

template <class J>
Variant decodeCell(J& j, const FieldDef& field, const char* part, std::size_t row) {
  switch (j.type()) {
    case json::value_t::null:
      return Variant();
    case json::value_t::string:
      switch (field.type) {
        case FieldType::String:
          return Variant(takeString(j));
        case FieldType::DateTime:
          if (auto d = DateTime::parseIso(stringRef(j))) return Variant(*d);
          badDate(stringRef(j), cellPath(part, row, field));
        case FieldType::Blob: {
          std::size_t bad = 0;
          if (auto bytes = base64Decode(stringRef(j), &bad)) return Variant(Blob{std::move(*bytes)});
          badBase64(stringRef(j), bad, cellPath(part, row, field));
        }
        default:
          break;
      }
      break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      if (field.type == FieldType::Integer) {
        if (j.is_number_unsigned() && j.template get<std::uint64_t>() > kInt64Max)
          fail(cellPath(part, row, field), "whole number " + j.dump() + " is out of range");
        return Variant(j.template get<std::int64_t>());
      }
      if (field.type == FieldType::Float)
        return Variant(j.is_number_unsigned() ? static_cast<double>(j.template get<std::uint64_t>())
                                              : static_cast<double>(j.template get<std::int64_t>()));
      break;
    case json::value_t::number_float:
      if (field.type == FieldType::Float) {
        const double d = j.template get<double>();
        if (!std::isfinite(d)) fail(cellPath(part, row, field), "the number is not finite");
        return Variant(d);
      }
      break;
    default:
      break;
  }
  fail(cellPath(part, row, field),
       std::string("expected ") + expectedCell(field.type) + ", found " + describe(j));
}

template <class J>
std::vector<Variant> decodeCells(J& j, const std::vector<FieldDef>& fields, const char* part,
                                 std::size_t row) {
  if (!j.is_array()) fail(indexPath(part, row), "expected an array of cells, found " + describe(j));
  if (j.size() != fields.size())
    fail(indexPath(part, row),
         "row has " + std::to_string(j.size()) + " cells for " + std::to_string(fields.size()) + " fields");
  std::vector<Variant> values;
  values.reserve(fields.size());
  std::size_t k = 0;
  for (auto& cell : j) {
    values.push_back(decodeCell(cell, fields[k], part, row));
    ++k;
  }
  return values;
}

FieldDef decodeField(const json& j, std::size_t index, const std::vector<FieldDef>& before) {
  const std::string path = indexPath("fields", index);
  if (!j.is_object()) fail(path, "expected a field object, found " + describe(j));
  FieldDef f;
  bool hasName = false, hasType = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (key == "name") {
      if (!v.is_string() || stringRef(v).empty())
        fail(path + ".name", "expected a non-empty text, found " + describe(v));
      f.name = stringRef(v);
      hasName = true;
    } else if (key == "type") {
      if (!v.is_string()) fail(path + ".type", "expected a type name, found " + describe(v));
      const auto type = fieldTypeFromName(stringRef(v));
      if (!type)
        fail(path + ".type", "unknown field type '" + shortened(stringRef(v)) +
                                 "'; known are string, integer, float, datetime, blob");
      f.type = *type;
      hasType = true;
    } else if (key == "size") {
      // A document built in memory holds non-negative numbers as signed, a parsed one as unsigned.
      const bool fits = v.is_number_integer() && (v.is_number_unsigned() || v.get<std::int64_t>() >= 0) &&
                        v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
      if (!fits) fail(path + ".size", "expected a size of 0 or more, found " + describe(v));
      f.size = static_cast<int>(v.get<std::uint64_t>());
    } else if (key == "required") {
      if (!v.is_boolean()) fail(path + ".required", "expected true or false, found " + describe(v));
      f.required = v.get<bool>();
    } else if (key == "origin") {
      if (!v.is_string()) fail(path + ".origin", "expected a text, found " + describe(v));
      f.origin = stringRef(v);
    } else {
      fail(path, "unknown member '" + shortened(key) + "'");
    }
  }
  if (!hasName) fail(path, "member 'name' is missing");
  if (!hasType) fail(path, "field '" + f.name + "': member 'type' is missing");
  for (const auto& other : before)
    if (equalsIgnoreCase(other.name, f.name)) fail(path, "field name '" + f.name + "' appears twice");
  return f;
}

template <class J>
DataPacket decodePacketImpl(J& j) {
  if (!j.is_object()) fail("", "expected a data packet object, found " + describe(j));
  J* fields = nullptr;
  J* rows = nullptr;
  J* kinds = nullptr;
  J* original = nullptr;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "fields")
      fields = &it.value();
    else if (key == "rows")
      rows = &it.value();
    else if (key == "kinds")
      kinds = &it.value();
    else if (key == "original")
      original = &it.value();
    else
      fail("", "unknown member '" + shortened(key) + "'");
  }
  if (!fields) fail("", "member 'fields' is missing");
  if (!rows) fail("", "member 'rows' is missing");
  if (!fields->is_array()) fail("fields", "expected an array of fields, found " + describe(*fields));
  if (!rows->is_array()) fail("rows", "expected an array of rows, found " + describe(*rows));
  if (kinds && !original) fail("", "member 'original' is missing; a packet with 'kinds' needs it");
  if (original && !kinds) fail("original", "original values without 'kinds'");

  DataPacket packet;
  packet.fields.reserve(fields->size());
  for (const json& f : *fields) packet.fields.push_back(decodeField(f, packet.fields.size(), packet.fields));

  const std::size_t rowCount = rows->size();
  std::vector<RowKind> rowKinds(rowCount, RowKind::Unchanged);
  if (kinds) {
    if (!kinds->is_array()) fail("kinds", "expected an array of row kinds, found " + describe(*kinds));
    if (kinds->size() != rowCount)
      fail("kinds",
           "has " + std::to_string(kinds->size()) + " entries for " + std::to_string(rowCount) + " rows");
    if (!original->is_array()) fail("original", "expected an array, found " + describe(*original));
    if (original->size() != rowCount)
      fail("original",
           "has " + std::to_string(original->size()) + " entries for " + std::to_string(rowCount) + " rows");
    std::size_t i = 0;
    for (const json& k : *kinds) {
      const auto kind = k.is_string() ? rowKindFromName(stringRef(k)) : std::nullopt;
      if (!kind)
        fail(indexPath("kinds", i),
             "expected a row kind (unchanged, update, insert, delete), found " + describe(k));
      rowKinds[i++] = *kind;
    }
  }

  packet.rows.resize(rowCount);
  std::size_t i = 0;
  for (auto& cells : *rows) {
    packet.rows[i].kind = rowKinds[i];
    packet.rows[i].values = decodeCells(cells, packet.fields, "rows", i);
    ++i;
  }
  if (original) {
    i = 0;
    for (auto& cells : *original) {
      PacketRow& row = packet.rows[i];
      if (carriesOriginal(row.kind)) {
        if (!cells.is_array())
          fail(indexPath("original", i),
               withArticle(rowKindName(row.kind)) +
                   " row needs its original values; expected an array of cells, found " + describe(cells));
        row.original = decodeCells(cells, packet.fields, "original", i);
      } else if (!cells.is_null())
        fail(indexPath("original", i), withArticle(rowKindName(row.kind)) +
                                           " row has no original values; expected null, found " +
                                           describe(cells));
      ++i;
    }
  }
  return packet;
}

template <class J>
Variant decodeTagged(J& j, int depth) {
  if (j.size() != 1)
    fail("", j.empty()
                 ? std::string("an empty object is not a value; ") + kTagHelp
                 : "a tagged value has exactly one member, this object has " + std::to_string(j.size()));
  auto it = j.begin();
  const std::string& tag = it.key();
  auto& inner = it.value();
  if (tag == "$date") {
    if (!inner.is_string()) fail("$date", "expected an ISO date text, found " + describe(inner));
    return Variant(parseDate(stringRef(inner), "$date"));
  }
  if (tag == "$blob") {
    if (!inner.is_string()) fail("$blob", "expected a base64 text, found " + describe(inner));
    return Variant(parseBlob(stringRef(inner), "$blob"));
  }
  if (tag == "$packet") {
    if (depth >= kMaxDepth) fail("", "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
    try {
      return Variant(decodePacketImpl(inner));
    } catch (Failure& f) {
      prefixPath(f, "$packet");
      throw;
    }
  }
  fail("", "unknown tag '" + shortened(tag) + "'; " + kTagHelp);
}

template <class J>
Variant decodeValue(J& j, int depth) {
  switch (j.type()) {
    case json::value_t::null:
      return Variant();
    case json::value_t::boolean:
      return Variant(j.template get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return Variant(wholeNumber(j, ""));
    case json::value_t::number_float: {
      const double d = j.template get<double>();
      if (!std::isfinite(d)) fail("", "the number is not finite");
      return Variant(d);
    }
    case json::value_t::string:
      return Variant(takeString(j));
    case json::value_t::array: {
      if (depth >= kMaxDepth) fail("", "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
      Variant::Array items;
      items.reserve(j.size());
      for (auto& item : j) {
        try {
          items.push_back(decodeValue(item, depth + 1));
        } catch (Failure& f) {
          prefixPath(f, "[" + std::to_string(items.size()) + "]");
          throw;
        }
      }
      return Variant(std::move(items));
    }
    case json::value_t::object:
      return decodeTagged(j, depth);
    default:
      fail("", std::string("a JSON ") + j.type_name() + " is not a value");
  }
}
}  // namespace

Variant readValueDocument(const json& document) { return decodeValue(document, 0); }
Variant readValueDocument(json& document) { return decodeValue(document, 0); }
DataPacket readPacketDocument(const json& document) { return decodePacketImpl(document); }
DataPacket readPacketDocument(json& document) { return decodePacketImpl(document); }

}  // namespace dlv::codec
