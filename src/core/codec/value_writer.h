// The encoder of values and packets, written once against a writer (document_writer.h,
// text_writer.h): both see the same checks in the same order, so they refuse the same values with
// the same words.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/codec/text_writer.h"
#include "core/text_util.h"
#include "core/variant.h"

namespace dlv::codec {

// Raises the failure for a value whose kind the field cannot hold. It never returns, so the line
// after a kind test may read the value as that kind without a branch.
[[noreturn]] inline void wrongKind(const FieldDef& field, const Variant& v, const char* part,
                                   std::size_t row) {
  fail(cellPath(part, row, field), withArticle(fieldTypeName(field.type)) + " field cannot hold " +
                                       withArticle(variantKindName(v.kind())));
}

// Inlined into the row loop: a call per cell cost more than the cell's own tests.
template <class W>
[[gnu::always_inline]] inline void writeCell(W& w, const FieldDef& field, const Variant& v, const char* part,
                                             std::size_t row) {
  // Null is accepted for a field of any type and is handled before the switch, so it never counts
  // as a wrong kind. The field's required flag is not looked at here.
  if (v.isNull()) return w.null();
  switch (field.type) {
    case FieldType::String: {
      if (v.kind() != VariantKind::Text) wrongKind(field, v, part, row);
      const std::string& text = v.textRef();
      // The UTF-8 check happens during the write, so the cell path is built only for a text that
      // failed it. TextWriter has left an unfinished string by then, so its output is of no use
      // after this failure.
      if (!w.utf8Text(text)) requireUtf8(text, cellPath(part, row, field));
      return;
    }
    case FieldType::Integer:
      if (v.kind() != VariantKind::Int) wrongKind(field, v, part, row);
      return w.integer(v.toInt());
    case FieldType::Float: {
      // A whole number is accepted in a float field and keeps its integer form: with TextWriter,
      // Int 3 gives 3 while Float 3.0 gives 3.0.
      if (v.kind() == VariantKind::Int) return w.integer(v.toInt());
      if (v.kind() != VariantKind::Float) wrongKind(field, v, part, row);
      const double x = v.toFloat();
      // JSON has no form for NaN or the infinities. Testing here first spares finite values the
      // cost of building the path.
      if (!std::isfinite(x)) finiteFloat(x, cellPath(part, row, field));
      return w.floating(x);
    }
    case FieldType::DateTime: {
      if (v.kind() != VariantKind::DateTime) wrongKind(field, v, part, row);
      const DateTime d = v.toDateTime();
      if (!dateInRange(d)) dateText(d, cellPath(part, row, field));
      return w.date(d);
    }
    case FieldType::Blob:
      if (v.kind() != VariantKind::Blob) wrongKind(field, v, part, row);
      return w.blob(v.blobRef().bytes);
  }
  // Each case above returns or fails, so this is reached only when the field's type is none of the
  // listed ones.
  wrongKind(field, v, part, row);
}

// The same failure for a cell view. It takes no part name, because views are written only as cells
// of "rows".
[[noreturn]] inline void wrongKind(const FieldDef& field, const CellView& v, std::size_t row) {
  fail(cellPath("rows", row, field), withArticle(fieldTypeName(field.type)) + " field cannot hold " +
                                         withArticle(variantKindName(v.variantKind())));
}

// writeCell for a cell seen where it lies: the same checks, the same words.
[[gnu::always_inline]] inline void writeViewCell(TextWriter& w, const FieldDef& field, const CellView& v,
                                                 std::size_t row) {
  using K = CellView::Kind;
  if (v.kind == K::Null) return w.null();
  switch (field.type) {
    case FieldType::String:
      // The bytes member serves text and blobs alike, so the kind must be tested before it is
      // read; without the test a blob in a string field would be written as text.
      if (v.kind != K::Text) wrongKind(field, v, row);
      if (!w.utf8Text(v.bytes)) requireUtf8(v.bytes, cellPath("rows", row, field));
      return;
    case FieldType::Integer:
      if (v.kind != K::Int) wrongKind(field, v, row);
      return w.integer(v.whole);
    case FieldType::Float:
      if (v.kind == K::Int) return w.integer(v.whole);
      if (v.kind != K::Float) wrongKind(field, v, row);
      if (!std::isfinite(v.real)) finiteFloat(v.real, cellPath("rows", row, field));
      return w.floating(v.real);
    case FieldType::DateTime:
      if (v.kind != K::DateTime) wrongKind(field, v, row);
      if (!dateInRange(v.date())) dateText(v.date(), cellPath("rows", row, field));
      return w.date(v.date());
    case FieldType::Blob:
      if (v.kind != K::Blob) wrongKind(field, v, row);
      return w.blob(v.bytes);
  }
  wrongKind(field, v, row);
}

// Writes one row as an array, cell k under field k. The values are indexed without a bounds check,
// so there must be at least as many as fields; writePacket ensures this by running checkRowShape
// over all rows first.
template <class W>
void writeCells(W& w, const std::vector<FieldDef>& fields, std::span<const Variant> values, const char* part,
                std::size_t row) {
  w.beginArray(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) writeCell(w, fields[k], values[k], part, row);
  w.endArray();
}

// `keys` holds the nameKey of each field before this one and takes this one's.
inline void checkField(const std::vector<FieldDef>& fields, std::size_t index,
                       std::vector<std::uint64_t>& keys) {
  // Must be called for index 0, 1, 2 and so on with the same keys vector: the loop below reads
  // keys[0] to keys[index - 1], and each call that passes adds one.
  const FieldDef& f = fields[index];
  // The path is only worded for a fault: this runs for every field of every packet sent.
  auto path = [index] { return indexPath("fields", index); };
  if (f.name.empty()) fail(path(), "field has no name");
  // Names and origins have to be proved UTF-8 here, because writeFields later writes them through
  // text(), which ignores the result of the check.
  if (firstInvalidUtf8(f.name) != std::string_view::npos) requireUtf8(f.name, path() + ".name");
  if (firstInvalidUtf8(f.origin) != std::string_view::npos) requireUtf8(f.origin, path() + ".origin");
  if (f.size < 0) fail(path(), "field '" + f.name + "' has a negative size " + std::to_string(f.size));
  const std::uint64_t key = nameKey(f.name);
  // The integer comparison rules out most pairs cheaply, and equalsIgnoreCase decides when keys
  // match. This relies on nameKey giving names that differ only in case the same key.
  for (std::size_t k = 0; k < index; ++k)
    if (keys[k] == key && equalsIgnoreCase(fields[k].name, f.name))
      fail(path(), "field name '" + f.name + "' appears twice");
  keys.push_back(key);
}

// About the length of a row's text, from the field definitions alone (reading each cell to be
// exact would cost about what writing it does); the writer grows the text if it is more.
inline std::size_t rowTextEstimate(const std::vector<FieldDef>& fields) {
  std::size_t n = 2;
  for (const FieldDef& f : fields) {
    switch (f.type) {
      // The 3 covers two quotes and a comma. A declared size of 10 counts as 13, no size as 19,
      // and 4000 as 35.
      case FieldType::String:
        // A declared size is only an upper bound (and may be huge): capped, not trusted.
        n += std::min<std::size_t>(f.size > 0 ? static_cast<std::size_t>(f.size) : 16, 32) + 3;
        break;
      case FieldType::Integer:
      case FieldType::Float:
        n += 10;
        break;
      case FieldType::DateTime:
        n += 26;
        break;
      case FieldType::Blob:
        n += 48;
        break;
    }
  }
  return n;
}

// Checks that a row has one value per field, and one original per field exactly when its kind
// carries originals.
inline void checkRowShape(const PacketRow& row, std::size_t index, std::size_t fieldCount) {
  if (row.values.size() != fieldCount)
    fail(indexPath("rows", index), "row has " + std::to_string(row.values.size()) + " cells for " +
                                       std::to_string(fieldCount) + " fields");
  const bool needsOriginal = carriesOriginal(row.kind);
  if (needsOriginal && row.original.size() != fieldCount)
    fail(indexPath("original", index), withArticle(rowKindName(row.kind)) + " row needs its " +
                                           std::to_string(fieldCount) + " original values; it has " +
                                           std::to_string(row.original.size()));
  // Stray originals are refused because writePacket writes null for such a row, which would drop
  // them silently.
  if (!needsOriginal && !row.original.empty())
    fail(indexPath("original", index),
         withArticle(rowKindName(row.kind)) + " row carries no original values");
}

// The field definitions, checked before (checkField).
template <class W>
void writeFields(W& w, const std::vector<FieldDef>& fields) {
  w.beginArray(fields.size());
  for (const FieldDef& f : fields) {
    w.beginObject();
    w.key("name");
    w.text(f.name);
    w.key("origin");
    w.text(f.origin);
    w.key("required");
    w.boolean(f.required);
    w.key("size");
    w.integer(f.size);
    w.key("type");
    w.text(fieldTypeName(f.type));
    w.endObject();
  }
  w.endArray();
}

// Members in name order, as a json document prints them.
template <class W>
void writePacket(W& w, const DataPacket& packet) {
  // All field and row shape checks run before the first write. Cell values are checked only while
  // being written, so a bad cell fails with part of the packet already written.
  const auto& fields = packet.fields;
  std::vector<std::uint64_t> keys;
  keys.reserve(fields.size());
  std::size_t fieldsText = 16;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    checkField(fields, i, keys);
    fieldsText += fields[i].name.size() + fields[i].origin.size() + 72;
  }
  // Counts cell arrays rather than rows: 10 rows, 3 of them with originals, count as 13.
  std::size_t rowsWithCells = packet.rows.size();
  for (std::size_t i = 0; i < packet.rows.size(); ++i) {
    checkRowShape(packet.rows[i], i, fields.size());
    if (!packet.rows[i].original.empty()) ++rowsWithCells;
  }
  // Without a changed row, "kinds" and "original" are left out altogether.
  const bool change = packet.isChangePacket();
  w.expect(fieldsText + rowsWithCells * rowTextEstimate(fields) + (change ? packet.rows.size() * 12 : 0));

  w.beginObject();
  w.key("fields");
  writeFields(w, fields);
  if (change) {
    w.key("kinds");
    w.beginArray(packet.rows.size());
    for (const PacketRow& row : packet.rows) w.text(rowKindName(row.kind));
    w.endArray();
    w.key("original");
    w.beginArray(packet.rows.size());
    // Every row gets an entry, null where it has no originals, so that entry i here belongs to
    // entry i of "kinds" and "rows".
    for (std::size_t i = 0; i < packet.rows.size(); ++i) {
      if (carriesOriginal(packet.rows[i].kind))
        writeCells(w, fields, packet.rows[i].original, "original", i);
      else
        w.null();
    }
    w.endArray();
  }
  w.key("rows");
  w.beginArray(packet.rows.size());
  for (std::size_t i = 0; i < packet.rows.size(); ++i)
    writeCells(w, fields, packet.rows[i].values, "rows", i);
  w.endArray();
  w.endObject();
}

// Wraps a date or blob in a one-member object, such as {"$date":"..."}, since a bare string would
// read as text. Anything but a date is taken as a blob, so callers must pass no other kind.
template <class W, std::size_t N>
void writeTagged(W& w, const char (&tag)[N], const Variant& v) {
  w.beginObject();
  w.key(tag);
  if (v.kind() == VariantKind::DateTime)
    w.date(v.toDateTime());
  else
    w.blob(v.blobRef().bytes);
  w.endObject();
}

// The depth is the number of arrays around v; an array is refused once that reaches kMaxDepth.
// Faults start with an empty path, and each level adds its own part on the way out.
template <class W>
void writeValue(W& w, const Variant& v, int depth) {
  switch (v.kind()) {
    case VariantKind::Null:
      return w.null();
    case VariantKind::Bool:
      return w.boolean(v.asBoolStrict());
    case VariantKind::Int:
      return w.integer(v.toInt());
    case VariantKind::Float:
      return w.floating(finiteFloat(v.toFloat(), ""));
    case VariantKind::Text:
      // Checked before writing, since text() would not report a bad sequence.
      requireUtf8(v.textRef(), "");
      return w.text(v.textRef());
    case VariantKind::DateTime:
      if (!dateInRange(v.toDateTime())) dateText(v.toDateTime(), "");
      return writeTagged(w, "$date", v);
    case VariantKind::Blob:
      return writeTagged(w, "$blob", v);
    case VariantKind::Array: {
      if (depth >= kMaxDepth) fail("", "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
      const auto& items = v.arrayRef();
      w.beginArray(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        try {
          writeValue(w, items[i], depth + 1);
        } catch (Failure& f) {
          // For a fault in item 2 of item 1, the inner call adds "[2]" and the outer one then
          // "[1]". The failure is caught by reference, so the rethrow carries the longer path.
          prefixPath(f, "[" + std::to_string(i) + "]");
          throw;
        }
      }
      return w.endArray();
    }
    case VariantKind::Packet: {
      const Variant::PacketPtr packet = v.packetPtr();
      // Tested before anything is dereferenced or written.
      if (!packet) fail("", "the value is a data packet without content (null pointer)");
      w.beginObject();
      w.key("$packet");
      try {
        writePacket(w, *packet);
      } catch (Failure& f) {
        prefixPath(f, "$packet");
        throw;
      }
      return w.endObject();
    }
  }
  fail("", "unknown value kind");
}

}  // namespace dlv::codec
