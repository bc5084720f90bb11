// A calendar date with a time of day, without time zone, to the millisecond.
// Values are plain and copyable; thread-compatible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dlv {

class DateTime {
 public:
  DateTime() = default;  // 1970-01-01T00:00:00
  static DateTime fromMillis(std::int64_t millisSinceEpoch);
  // Throws std::invalid_argument for a date that does not exist (2026-02-30) or a time out of range.
  static DateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0);
  // Reads "2026-12-18", "2026-12-18T10:30:00" or "2026-12-18T10:30:00.250" (a blank may stand for T).
  static std::optional<DateTime> parseIso(std::string_view text);

  std::int64_t millis() const { return millis_; }
  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int millisecond() const;
  int dayOfWeek() const;  // 0 = Sunday

  DateTime date() const;  // the same day at midnight
  bool hasTime() const { return date().millis_ != millis_; }
  DateTime addDays(int days) const;

  // "2026-12-18T10:30:00", with ".mmm" only when the milliseconds are not zero.
  std::string toIso() const;
  // "2026-12-18" alone.
  std::string toIsoDate() const;
  // The same texts written to `out`, which has room for kIsoChars; return the end of the text.
  static constexpr std::size_t kIsoChars = 48;
  char* writeIso(char* out) const;
  char* writeIsoDate(char* out) const;

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 takes the defaulted <=>'s 0 for a pointer
  auto operator<=>(const DateTime&) const = default;

 private:
  explicit DateTime(std::int64_t millis) : millis_(millis) {}
  std::int64_t millis_ = 0;
};

}  // namespace dlv
