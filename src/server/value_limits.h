// What the server stores from a client, bounded so that anything a write accepts can be answered
// later by every read of it: a value the codec would refuse (a non-finite number), one that would
// wrap or stick in arithmetic (an item number past the float's exact range), a date no screen can
// show, or a text that would swell a leg's answer past a frame is refused before it is stored.
//
// The bounds, and why they suffice:
//   - texts: at most their field's size in characters; the delivery's observation (a memo) at most
//     kMaxObservationBytes. A leg's GetDelivery answer is its deliveries' rows; with every text at
//     its bound a row stays under 100 KiB in the answer (the memo base64 encoded), so even a leg of
//     kProvenLegDeliveries deliveries answers well within a 16 MiB frame (tested);
//   - a delivery's lines: at most kMaxLinesPerDelivery, cancelled ones included (a new line past
//     them is refused), so that GetServicoDel and SetServicoDel answer within a frame with the
//     largest leg beside them (tested);
//   - quantities: finite, at most kMaxQuantity in size (the screens show three decimals); the prices
//     and totals computed from them stay finite;
//   - any other number: finite and at most kMaxAmount in size (cents stay exact in a double);
//   - whole numbers that the server counts with (item numbers): 0 to kMaxItemNumber, the range of
//     the INTEGER columns that hold them on both databases (PostgreSQL's is 32-bit); the leg's
//     counter is refused past it rather than stored out of range;
//   - dates: years kMinYear to kMaxYear.
// Refusals are rpc::CallError texts naming the method (or data set), the field and the bound, never
// the value itself (it may be megabytes long).
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv::server {

inline constexpr std::size_t kMaxObservationBytes = 32 * 1024;
inline constexpr double kMaxQuantity = 999'999'999.999;
inline constexpr double kMaxAmount = 1e12;
inline constexpr std::int64_t kMaxItemNumber = 2147483647;
// The refusal of a new item number once a leg's counter has reached `most`.
std::string itemNumbersUsedUpText(std::int64_t most);
inline constexpr int kMinYear = 1900;
inline constexpr int kMaxYear = 2199;
// The most deliveries of one leg the frame bound is proven for (a leg holds a handful).
inline constexpr int kProvenLegDeliveries = 100;
inline constexpr int kMaxLinesPerDelivery = 1000;

enum class NumberKind { Amount, Quantity, ItemNumber };

// Refuses (rpc::CallError "<where>: the field F ...", without "<where>: " when it is empty) a value of a
// field that the server could not answer later. `size` is the field's size in characters for texts (0: no
// size; a memo or blob takes kMaxObservationBytes). Null passes.
void requireStorable(const Variant& value, FieldType type, int size, std::string_view where,
                     std::string_view field, NumberKind number = NumberKind::Amount);

// Refuses (rpc::CallError "<method>: the answer ... nothing was stored") an answer of a write that
// could not be sent: one the codec refuses, or one larger than a frame. Called before the write
// commits. Cheap for the answers that fit well: their size is bounded from the values first and
// only encoded when the bound comes near the frame limit.
void requireSendable(const Variant& answer, std::string_view method);

// An upper bound of the bytes the value takes in an answer; SIZE_MAX for a value the codec could
// refuse (a number that is not finite).
std::size_t answerSizeBound(const Variant& value);

}  // namespace dlv::server
