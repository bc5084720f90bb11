/*
 * Decides whether two values count as the same stored value, by the field's type rather than by
 * the kinds of the two variants. Text goes to a comparison that ignores outer blanks; for the
 * other types blanks and nulls are settled first, so the typed conversions only see real values.
 * The functions keep no state.
 */
#include "server/stored_value.h"

#include <cmath>
#include <string_view>

#include "core/house_routines.h"
#include "core/text_util.h"

namespace dlv::server {
namespace {

constexpr double kFloatTolerance = 1e-15;

bool blank(const Variant& v) {
  if (v.isNull()) return true;
  if (v.kind() == VariantKind::Text) return v.textRef().empty();
  if (v.kind() == VariantKind::Blob) return v.blobRef().bytes.empty();
  return false;
}

bool sameText(const Variant& a, const Variant& b) {
  // Plain texts with no blank but the space are compared in place, the usual case: a
  // recalculation compares every column of every line.
  if ((a.isNull() || a.kind() == VariantKind::Text) && (b.isNull() || b.kind() == VariantKind::Text)) {
    const std::string_view x = a.isNull() ? std::string_view() : std::string_view(a.textRef());
    const std::string_view y = b.isNull() ? std::string_view() : std::string_view(b.textRef());
    if (trimView(x, " ") == trimView(y, " ")) return true;
  }
  // Slower path for other kinds and other blanks: "A1" followed by a tab fails the space-only trim
  // above but matches "A1" here.
  return trimBlanks(a.toText()) == trimBlanks(b.toText());
}

}  // namespace

bool sameStoredValue(const Variant& a, const Variant& b, FieldType type) {
  if (type == FieldType::String) return sameText(a, b);
  // Must come before the null test below, which would call a null memo and an empty one different.
  if (type == FieldType::Blob && (blank(a) || blank(b))) return blank(a) && blank(b);
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  switch (type) {
    case FieldType::Float: {
      const double x = a.toFloat(), y = b.toFloat();
      // Below 1 the allowance stays at 1e-15; at 1000 it grows to 1e-12. A NaN, or two equal
      // infinities, gives a NaN difference and so counts as different.
      return std::fabs(x - y) <= kFloatTolerance * std::fmax(1.0, std::fmax(std::fabs(x), std::fabs(y)));
    }
    case FieldType::Integer:
      return a.toInt() == b.toInt();
    case FieldType::DateTime:
      return a.toDateTime().millis() == b.toDateTime().millis();
    case FieldType::String:
    case FieldType::Blob:
      break;
  }
  return a == b;
}

}  // namespace dlv::server
