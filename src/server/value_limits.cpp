/*
 * Guards both ends of a call: requireStorable checks one incoming value against the limits of its
 * field, and requireSendable checks that an outgoing answer fits in one frame. Both refuse by
 * throwing rpc::CallError and return silently otherwise. The outgoing check first takes a cheap
 * upper bound, computed recursively over arrays and packets, and encodes the answer only when that
 * bound is too large. Its messages say that nothing was stored, so a write has to call it before
 * committing.
 */
#include "server/value_limits.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <cstdio>
#include "core/packet_codec.h"
#include "rpc/errors.h"
#include "rpc/framing.h"

namespace dlv::server {

namespace {

// Characters of UTF-8 text: the bytes that begin one.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Never returns, so callers need no return after it. An empty `where` drops the prefix and its
// colon.
[[noreturn]] void refuse(std::string_view where, std::string_view field, const std::string& why) {
  const std::string text = "the field " + std::string(field) + " " + why;
  throw rpc::CallError(where.empty() ? text : std::string(where) + ": " + text);
}

// Prints a limit without needless decimals: 0.5 becomes "0.500", then "0.5". Since three decimals
// are always printed, stripping zeros stops at the point at the latest, and 100 keeps its own
// zeros.
std::string bound(double n) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", n);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

// The value's own kind picks the check; `type` and `size` matter only for text, and `number` only
// for numbers. A null passes, so a required field must be enforced elsewhere.
void requireStorable(const Variant& value, FieldType type, int size, std::string_view where,
                     std::string_view field, NumberKind number) {
  if (value.isNull()) return;
  switch (value.kind()) {
    case VariantKind::Text: {
      const std::string& text = value.textRef();
      // Memos and texts without a declared size are limited in bytes, sized texts in characters:
      // "ção" is 5 bytes but fits a size of 3.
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
      // Has to precede the range checks: a NaN compares false with everything, so it would slip
      // past the test against `most`.
      if (!std::isfinite(n)) refuse(where, field, "holds a number that is not finite");
      if (number == NumberKind::ItemNumber) {
        // The floor test refuses fractions: 2.5 becomes 2 and differs.
        if (n < 0 || n > static_cast<double>(kMaxItemNumber) || std::floor(n) != n) {
          refuse(where, field, "must be a whole number from 0 to " + std::to_string(kMaxItemNumber));
        }
        return;
      }
      // Any kind other than Quantity and ItemNumber gets the amount limit.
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

namespace {

constexpr std::size_t kUnbounded = SIZE_MAX;

// Saturating sum: the test subtracts instead of adding, so it cannot wrap, and once a part is
// kUnbounded the total stays there. A wrapped total would look small and let an oversized answer
// through.
std::size_t add(std::size_t a, std::size_t b) { return a > kUnbounded - b ? kUnbounded : a + b; }

// Each text byte may take six in JSON (\u00XX); blobs go base64; every value gets room for its tag.
std::size_t textBound(std::size_t bytes) { return add(bytes > kUnbounded / 6 ? kUnbounded : 6 * bytes, 32); }

// Two bytes for the brackets and one per value for its comma. Calls answerSizeBound for each cell,
// which comes back here for nested arrays.
std::size_t cellsBound(const std::vector<Variant>& cells) {
  std::size_t n = 2;
  for (const Variant& v : cells) n = add(n, add(answerSizeBound(v), 1));
  return n;
}

}  // namespace

// The result may be too high but must not be too low, because requireSendable accepts on it
// without encoding. Any change to the encoding that lengthens a value has to be matched here.
std::size_t answerSizeBound(const Variant& value) {
  switch (value.kind()) {
    case VariantKind::Null:
    case VariantKind::Bool:
      return 8;
    case VariantKind::Int:
      return 24;
    case VariantKind::Float:
      // Unbounded makes requireSendable try the real encoding instead of accepting a non-finite
      // number on an estimate.
      return std::isfinite(value.toFloat()) ? 48 : kUnbounded;
    case VariantKind::DateTime:
      return 64;
    case VariantKind::Text:
      return textBound(value.textRef().size());
    case VariantKind::Blob:
      // Base64 turns 3 bytes into 4 characters, and the extra 4 cover a last partial group: 10
      // bytes give 3 * 4 + 4 = 16.
      return add(value.blobRef().bytes.size() / 3 * 4 + 4, 48);
    case VariantKind::Array:
      return cellsBound(value.arrayRef());
    case VariantKind::Packet: {
      const DataPacket& p = value.packetRef();
      std::size_t n = 64;
      for (const FieldDef& f : p.fields) n = add(n, add(textBound(f.name.size() + f.origin.size()), 96));
      // A row counts twice, with its current and its original values.
      for (const PacketRow& row : p.rows)
        n = add(n, add(add(cellsBound(row.values), cellsBound(row.original)), 32));
      return n;
    }
  }
  return kUnbounded;
}

void requireSendable(const Variant& answer, std::string_view method) {
  // Room for the envelope around the value ({"id":...,"result":...}).
  constexpr std::size_t kLimit = rpc::kMaxFrameBytes - 64;
  // The usual way out, with no encoding done: a text of 1000 bytes is bounded at 6032.
  if (answerSizeBound(answer) <= kLimit) return;
  std::size_t bytes = 0;
  try {
    bytes = variantToText(answer).size();
  } catch (const std::exception& e) {
    throw rpc::CallError(std::string(method) + ": the answer could not be sent (" + e.what() +
                         "); nothing was stored");
  }
  // Only the real size refuses: plain text is bounded at about six times its length, so an answer
  // over the bound may still fit.
  if (bytes > kLimit) {
    throw rpc::CallError(std::string(method) + ": the answer would take " + std::to_string(bytes) +
                         " bytes, more than a frame holds; nothing was stored");
  }
}

std::string itemNumbersUsedUpText(std::int64_t most) {
  return "O plano de vôo já usou todos os números de item (até " + std::to_string(most) +
         "): não é possível incluir outro serviço neste trecho.";
}

}  // namespace dlv::server
