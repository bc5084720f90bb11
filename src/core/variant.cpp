/*
 * Implements a variant's strict reads, its conversions, equality and log text, mostly by switching
 * on the kind. The kind is the index of the alternative held, so the enumerators and the
 * alternatives in the header must stay in the same order. A strict read or conversion that does
 * not fit the kind ends in badConversion, which throws, whereas null converts to an empty or zero
 * value. Equality goes through the numeric conversion for mixed numbers, and takeText is the one
 * function here that changes the value.
 */
#include "core/variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/data_packet.h"
#include "core/text_util.h"

namespace dlv {
namespace {

std::string_view trimmed(std::string_view s) { return trimView(s, " \t"); }

// Does not return, so callers need no return value after it. The detail carries the offending text
// where there is one.
[[noreturn]] void badConversion(VariantKind from, const char* to, const std::string& detail = {}) {
  std::string msg = std::string("cannot convert ") + variantKindName(from) + " to " + to;
  if (!detail.empty()) msg += ": " + detail;
  throw VariantError(msg);
}

// Gives the shortest text that reads back as the same double, whatever the locale: 0.1 gives 0.1,
// but 100000 gives 1e+05, as that is shorter than the plain digits. toFloat reads both forms.
std::string floatText(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace

// The switch has no default, so a compiler can warn when a new kind lacks a name here.
const char* variantKindName(VariantKind kind) {
  switch (kind) {
    case VariantKind::Null:
      return "null";
    case VariantKind::Bool:
      return "boolean";
    case VariantKind::Int:
      return "whole number";
    case VariantKind::Float:
      return "float";
    case VariantKind::Text:
      return "text";
    case VariantKind::DateTime:
      return "date-time";
    case VariantKind::Blob:
      return "blob";
    case VariantKind::Array:
      return "array";
    case VariantKind::Packet:
      return "data packet";
  }
  return "unknown";
}

// Defined here because the header only forward-declares DataPacket. Copies of the variant share
// this one packet, which is const for that reason.
Variant::Variant(DataPacket v) : value_(std::make_shared<const DataPacket>(std::move(v))) {}

bool Variant::asBoolStrict() const {
  if (auto p = std::get_if<bool>(&value_)) return *p;
  badConversion(kind(), "boolean");
}
// The reference points into this variant and ends with the next assignment to it or with takeText.
const std::string& Variant::textRef() const {
  if (auto p = std::get_if<std::string>(&value_)) return *p;
  badConversion(kind(), "text");
}
const Blob& Variant::blobRef() const {
  if (auto p = std::get_if<Blob>(&value_)) return *p;
  badConversion(kind(), "blob");
}
const Variant::Array& Variant::arrayRef() const {
  if (auto p = std::get_if<Array>(&value_)) return *p;
  badConversion(kind(), "array");
}
const DataPacket& Variant::packetRef() const {
  // A variant can hold a null packet pointer and still be of kind Packet. That case throws here,
  // while packetPtr hands the null pointer out.
  if (auto p = std::get_if<PacketPtr>(&value_); p && *p) return **p;
  badConversion(kind(), "data packet");
}
Variant::PacketPtr Variant::packetPtr() const {
  if (auto p = std::get_if<PacketPtr>(&value_)) return *p;
  badConversion(kind(), "data packet");
}

std::string Variant::takeText() {
  std::string taken;
  if (auto* text = std::get_if<std::string>(&value_)) {
    taken = std::move(*text);
  } else if (auto* blob = std::get_if<Blob>(&value_)) {
    taken = std::move(blob->bytes);
  } else {
    return toText();
  }
  // A moved-from string would still count as Text with unspecified content, so the value is set to
  // null explicitly.
  value_ = std::monostate{};
  return taken;
}

std::string Variant::toText() const {
  switch (kind()) {
    case VariantKind::Null:
      return {};
    case VariantKind::Bool:
      return std::get<bool>(value_) ? "True" : "False";
    case VariantKind::Int:
      return std::to_string(std::get<std::int64_t>(value_));
    case VariantKind::Float:
      return floatText(std::get<double>(value_));
    case VariantKind::Text:
      return std::get<std::string>(value_);
    case VariantKind::DateTime: {
      const DateTime d = std::get<DateTime>(value_);
      return d.hasTime() ? d.toIso() : d.toIsoDate();
    }
    case VariantKind::Blob:
      return std::get<Blob>(value_).bytes;
    default:
      badConversion(kind(), "text");
  }
}

std::int64_t Variant::toInt() const {
  switch (kind()) {
    case VariantKind::Null:
      return 0;
    case VariantKind::Bool:
      return std::get<bool>(value_) ? 1 : 0;
    case VariantKind::Int:
      return std::get<std::int64_t>(value_);
    case VariantKind::Float: {
      // Rounding comes before the range test, so 2.5 gives 3 and -2.5 gives -3. The limits lie
      // just inside the 64-bit range (about 9.223e18), because casting a double beyond it is
      // undefined; NaN and infinity fail the isfinite test.
      const double v = std::round(std::get<double>(value_));
      if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18)
        badConversion(kind(), "whole number", "out of range");
      return static_cast<std::int64_t>(v);
    }
    case VariantKind::Text: {
      const std::string_view s = trimmed(std::get<std::string>(value_));
      std::int64_t out = 0;
      // from_chars stops at the first character it cannot use, so the end pointer must reach the
      // end of the text: "12x" and "2.5" are refused. A leading plus sign, an empty text and a
      // number too large for 64 bits are refused too.
      auto res = std::from_chars(s.data(), s.data() + s.size(), out);
      if (res.ec != std::errc() || res.ptr != s.data() + s.size() || s.empty())
        badConversion(kind(), "whole number", "'" + std::string(s) + "' is not a whole number");
      return out;
    }
    default:
      badConversion(kind(), "whole number");
  }
}

double Variant::toFloat() const {
  switch (kind()) {
    case VariantKind::Null:
      return 0.0;
    case VariantKind::Bool:
      return std::get<bool>(value_) ? 1.0 : 0.0;
    case VariantKind::Int:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case VariantKind::Float:
      return std::get<double>(value_);
    case VariantKind::Text: {
      const std::string_view s = trimmed(std::get<std::string>(value_));
      double out = 0;
      // Parsing ignores the locale: the point is the decimal sign, and "1,5" stops at the comma
      // and is refused.
      auto res = std::from_chars(s.data(), s.data() + s.size(), out);
      if (res.ec != std::errc() || res.ptr != s.data() + s.size() || s.empty())
        badConversion(kind(), "float", "'" + std::string(s) + "' is not a number");
      return out;
    }
    default:
      badConversion(kind(), "float");
  }
}

bool Variant::toBool() const {
  switch (kind()) {
    case VariantKind::Null:
      return false;
    case VariantKind::Bool:
      return std::get<bool>(value_);
    case VariantKind::Int:
      return std::get<std::int64_t>(value_) != 0;
    case VariantKind::Float:
      return std::get<double>(value_) != 0.0;
    case VariantKind::Text: {
      // Folding the case lets the "True" and "False" of toText read back. Texts are stricter than
      // numbers: the number 2 is true, but the text "2" throws, as does an empty text.
      std::string s(trimmed(std::get<std::string>(value_)));
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (s == "true" || s == "1") return true;
      if (s == "false" || s == "0") return false;
      badConversion(kind(), "boolean", "'" + s + "'");
    }
    default:
      badConversion(kind(), "boolean");
  }
}

// Numbers are refused here, just as toInt and toFloat refuse date-times, so the two never convert
// into each other.
DateTime Variant::toDateTime() const {
  switch (kind()) {
    case VariantKind::DateTime:
      return std::get<DateTime>(value_);
    case VariantKind::Null:
      return DateTime{};
    case VariantKind::Text: {
      if (auto d = DateTime::parseIso(trimmed(std::get<std::string>(value_)))) return *d;
      badConversion(kind(), "date-time", "'" + std::get<std::string>(value_) + "' is not an ISO date");
    }
    default:
      badConversion(kind(), "date-time");
  }
}

bool Variant::operator==(const Variant& other) const {
  if (isNumber() && other.isNumber()) {
    // Two whole numbers compare as integers, because as doubles 9007199254740993 and
    // 9007199254740992 would be equal. Only a mixed pair or two floats go through double.
    if (kind() == VariantKind::Int && other.kind() == VariantKind::Int)
      return std::get<std::int64_t>(value_) == std::get<std::int64_t>(other.value_);
    return toFloat() == other.toFloat();
  }
  // Outside the numbers nothing is converted: true does not equal 1, and the text "1" does not
  // equal the number 1.
  if (kind() != other.kind()) return false;
  // The variant's own comparison would compare packet addresses, so the contents are compared
  // here. Two null pointers are equal, and a null one never equals a packet. Arrays fall through
  // to the last line, which applies this operator to each element.
  if (kind() == VariantKind::Packet) {
    const auto& a = std::get<PacketPtr>(value_);
    const auto& b = std::get<PacketPtr>(other.value_);
    if (a == b) return true;
    return a && b && *a == *b;
  }
  return value_ == other.value_;
}

std::string Variant::debugString() const {
  switch (kind()) {
    case VariantKind::Null:
      return "null";
    case VariantKind::Text:
      return "\"" + std::get<std::string>(value_) + "\"";
    case VariantKind::Blob:
      return "blob(" + std::to_string(std::get<Blob>(value_).bytes.size()) + " bytes)";
    case VariantKind::Array: {
      std::string out = "[";
      // out holds only the bracket before the first element, so its size tells whether a separator
      // is due.
      for (const auto& v : std::get<Array>(value_)) out += (out.size() > 1 ? ", " : "") + v.debugString();
      return out + "]";
    }
    case VariantKind::Packet: {
      const auto& p = std::get<PacketPtr>(value_);
      return "packet(" + std::to_string(p ? p->rows.size() : 0) + " rows)";
    }
    default:
      return toText();
  }
}

}  // namespace dlv
