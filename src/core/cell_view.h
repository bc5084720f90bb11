// A packet cell's value seen where it lies (a database row being read, a scratch text), without
// owning its text: rows read and written on at once need no Variant, and no copy of each text.
// A view of a text or blob is valid as long as the bytes it points into.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/date_time.h"
#include "core/variant.h"

namespace dlv {

struct CellView {
  enum class Kind : std::uint8_t { Null, Int, Float, Text, DateTime, Blob };

  Kind kind = Kind::Null;
  std::int64_t whole = 0;  // Int; DateTime as ms since 1970
  double real = 0;         // Float
  std::string_view bytes;  // Text, Blob

  static CellView ofInt(std::int64_t v) { return {Kind::Int, v, 0, {}}; }
  static CellView ofFloat(double v) { return {Kind::Float, 0, v, {}}; }
  static CellView ofText(std::string_view v) { return {Kind::Text, 0, 0, v}; }
  static CellView ofDate(DateTime v) { return {Kind::DateTime, v.millis(), 0, {}}; }
  static CellView ofBlob(std::string_view v) { return {Kind::Blob, 0, 0, v}; }
  // A view of a null, number, text, date-time or blob value (its text stays where it is).
  // Throws VariantError for another kind.
  static CellView of(const Variant& v);

  bool isNull() const { return kind == Kind::Null; }
  DateTime date() const { return DateTime::fromMillis(whole); }
  // As Variant reads a number cell: null is 0, a float rounds half away from zero to a whole
  // number. Throws VariantError for a text, date or blob.
  double toFloat() const;
  std::int64_t toInt() const;
  // The text of a text cell, empty for null. Throws VariantError for another kind.
  std::string_view text() const;
  // The value the view shows, owning its bytes.
  Variant toVariant() const;
  // The kind the value would have as a Variant.
  VariantKind variantKind() const;
  // The order of rows by a number cell: nulls first, then ascending.
  static bool numberBefore(const CellView& a, const CellView& b) {
    if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
    return a.toFloat() < b.toFloat();
  }
};

}  // namespace dlv
