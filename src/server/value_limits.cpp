#include "server/value_limits.h"

#include <cmath>
#include <string>

#include <cstdio>
#include "rpc/errors.h"

namespace dlv::server {

namespace {

// Characters of UTF-8 text: the bytes that begin one.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

[[noreturn]] void refuse(std::string_view where, std::string_view field, const std::string& why) {
  const std::string text = "the field " + std::string(field) + " " + why;
  throw rpc::CallError(where.empty() ? text : std::string(where) + ": " + text);
}

std::string bound(double n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", n);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

void requireStorable(const Variant& value, FieldType type, int size, std::string_view where,
                     std::string_view field, NumberKind number) {
  if (value.isNull()) return;
  switch (value.kind()) {
    case VariantKind::Text: {
      const std::string& text = value.textRef();
      if (type == FieldType::Blob || size <= 0) {
        if (text.size() > kMaxObservationBytes) {
          refuse(where, field,
                 "holds " + std::to_string(text.size()) + " bytes, more than the " +
                     std::to_string(kMaxObservationBytes) + " it may hold");
        }
      } else if (characters(text) > static_cast<std::size_t>(size)) {
        refuse(where, field, "holds a text longer than its " + std::to_string(size) + " characters");
      }
      return;
    }
    case VariantKind::Blob:
      if (value.blobRef().bytes.size() > kMaxObservationBytes) {
        refuse(where, field,
               "holds " + std::to_string(value.blobRef().bytes.size()) + " bytes, more than the " +
                   std::to_string(kMaxObservationBytes) + " it may hold");
      }
      return;
    case VariantKind::Float:
    case VariantKind::Int: {
      const double n = value.toFloat();
      if (!std::isfinite(n)) refuse(where, field, "holds a number that is not finite");
      if (number == NumberKind::ItemNumber) {
        if (n < 0 || n > static_cast<double>(kMaxItemNumber) || std::floor(n) != n) {
          refuse(where, field, "must be a whole number from 0 to " + std::to_string(kMaxItemNumber));
        }
        return;
      }
      const double most = number == NumberKind::Quantity ? kMaxQuantity : kMaxAmount;
      if (std::fabs(n) > most) refuse(where, field, "holds a number beyond ±" + bound(most));
      return;
    }
    case VariantKind::DateTime: {
      const int year = value.toDateTime().year();
      if (year < kMinYear || year > kMaxYear) {
        refuse(where, field,
               "holds a date of the year " + std::to_string(year) + ", outside " + std::to_string(kMinYear) +
                   " to " + std::to_string(kMaxYear));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace dlv::server
