// What the codec's readers and writers share: its limits, the range of dates it writes, and
// the quick key it compares field names by.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "core/data_packet.h"
#include "core/date_time.h"

namespace dlv::codec {

inline constexpr int kMaxDepth = 64;
inline constexpr const char* kTagHelp =
    R"(objects are tagged values: {"$date":...}, {"$blob":...} or {"$packet":...})";

// The years ISO text can show with four digits: 0000-01-01 and 9999-12-31 23:59:59.999 in ms
// since 1970, as constants (a local static would test its guard on every date written).
inline constexpr std::int64_t kLowestDate = -62'167'219'200'000;
inline constexpr std::int64_t kHighestDate = 253'402'300'799'999;
inline bool dateInRange(DateTime d) { return d.millis() >= kLowestDate && d.millis() <= kHighestDate; }

// Equal for any two names equalsIgnoreCase takes as equal (it folds ASCII letters, and bytes from
// 0x80 up only into other bytes from 0x80 up), so only names with the same key need comparing:
// the length and the folded first and last bytes, which tell most names of a packet apart.
inline std::uint64_t nameKey(std::string_view name) {
  if (name.empty()) return 0;
  auto fold = [](char c) -> std::uint64_t {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return 0x80;
    return b >= 'a' && b <= 'z' ? b - 32u : b;
  };
  return name.size() | fold(name.front()) << 48 | fold(name.back()) << 56;
}

inline bool carriesOriginal(RowKind kind) { return kind == RowKind::Updated || kind == RowKind::Deleted; }

inline constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace dlv::codec
