// Variant: the value kind that travels between screens, data sets and servers.
// Kinds: null, boolean, whole number, float, text, date-time, blob, array, data packet.
// Conversions follow the classic variant rules the screens were written against: numbers
// and texts convert both ways, null converts to zero or empty text, anything else throws
// VariantError naming both kinds. Values are copyable; thread-compatible.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/date_time.h"

namespace dlv {

struct DataPacket;

enum class VariantKind { Null, Bool, Int, Float, Text, DateTime, Blob, Array, Packet };
const char* variantKindName(VariantKind kind);

struct Blob {
  std::string bytes;  // any bytes, NULs included
  bool operator==(const Blob&) const = default;
};

class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Variant {
 public:
  using Array = std::vector<Variant>;
  using PacketPtr = std::shared_ptr<const DataPacket>;

  Variant() = default;
  Variant(std::nullptr_t) {}
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(std::int64_t{v}) {}
  Variant(std::int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(const char* v) : value_(std::in_place_type<std::string>, v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::in_place_type<std::string>, v) {}
  Variant(DateTime v) : value_(v) {}
  Variant(Blob v) : value_(std::move(v)) {}
  Variant(Array v) : value_(std::move(v)) {}
  Variant(PacketPtr v) : value_(std::move(v)) {}
  Variant(DataPacket v);

  VariantKind kind() const { return static_cast<VariantKind>(value_.index()); }
  bool isNull() const { return kind() == VariantKind::Null; }
  bool isNumber() const { return kind() == VariantKind::Int || kind() == VariantKind::Float; }

  // Strict access: throws VariantError when the kind differs.
  bool asBoolStrict() const;
  const std::string& textRef() const;
  const Blob& blobRef() const;
  const Array& arrayRef() const;
  const DataPacket& packetRef() const;
  PacketPtr packetPtr() const;

  // Converting access.
  std::string toText() const;  // null -> "", numbers in C locale, dates as ISO, blob bytes
  std::int64_t toInt() const;  // floats are rounded half away from zero; texts parsed
  double toFloat() const;
  bool toBool() const;
  DateTime toDateTime() const;  // texts parsed as ISO
  // A text's or a blob's bytes moved out (the value is null afterwards); any other kind gives
  // toText() and stays as it was.
  std::string takeText();

  // Same kind and same value; Int and Float compare by value. Packets compare by content.
  bool operator==(const Variant& other) const;

  // Shown in test failures and logs: texts quoted, null as null.
  std::string debugString() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, DateTime, Blob, Array, PacketPtr>
      value_;
};

}  // namespace dlv
