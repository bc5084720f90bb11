#include "core/date_time.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace dlv {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t msOfDay(std::int64_t millis) { return millis - floorDiv(millis, kMsPerDay) * kMsPerDay; }

bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = v;
  return true;
}

struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), counting eras of 400 years from
// 0000-03-01 so that leap days fall at the end of each year.
CivilDate civilOf(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month,
          dayOfYear - (153 * mp + 2) / 5 + 1};
}

char* twoDigits(unsigned v, char* out) {
  *out++ = static_cast<char>('0' + v / 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

}  // namespace

DateTime DateTime::fromMillis(std::int64_t millisSinceEpoch) { return DateTime(millisSinceEpoch); }

DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || month < 1 || day < 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "invalid date %04d-%02d-%02d", year, month, day);
    throw std::invalid_argument(buf);
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "invalid time %02d:%02d:%02d.%03d", hour, minute, second, millisecond);
    throw std::invalid_argument(buf);
  }
  const std::int64_t days = sys_days{ymd}.time_since_epoch().count();
  return DateTime(days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + millisecond);
}

std::optional<DateTime> DateTime::parseIso(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (text.size() < 10 || !readDigits(text, 0, 4, y) || text[4] != '-' || !readDigits(text, 5, 2, mo) ||
      text[7] != '-' || !readDigits(text, 8, 2, d))
    return std::nullopt;
  std::size_t pos = 10;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
    if (!readDigits(text, pos + 1, 2, h) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !readDigits(text, pos + 4, 2, mi))
      return std::nullopt;
    pos += 6;
    if (pos < text.size()) {
      if (text[pos] != ':' || !readDigits(text, pos + 1, 2, s)) return std::nullopt;
      pos += 3;
      if (pos < text.size()) {
        if (text[pos] != '.' || !readDigits(text, pos + 1, 3, ms) || pos + 4 != text.size())
          return std::nullopt;
      }
    }
  }
  try {
    return fromParts(y, mo, d, h, mi, s, ms);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

int DateTime::year() const { return static_cast<int>(civilOf(floorDiv(millis_, kMsPerDay)).year); }
int DateTime::month() const { return static_cast<int>(civilOf(floorDiv(millis_, kMsPerDay)).month); }
int DateTime::day() const { return static_cast<int>(civilOf(floorDiv(millis_, kMsPerDay)).day); }
int DateTime::hour() const { return static_cast<int>(msOfDay(millis_) / 3'600'000); }
int DateTime::minute() const { return static_cast<int>(msOfDay(millis_) / 60'000 % 60); }
int DateTime::second() const { return static_cast<int>(msOfDay(millis_) / 1000 % 60); }
int DateTime::millisecond() const { return static_cast<int>(msOfDay(millis_) % 1000); }
int DateTime::dayOfWeek() const {
  // 1970-01-01 was a Thursday.
  return static_cast<int>((floorDiv(millis_, kMsPerDay) % 7 + 7 + 4) % 7);
}

DateTime DateTime::date() const { return DateTime(floorDiv(millis_, kMsPerDay) * kMsPerDay); }
DateTime DateTime::addDays(int days) const { return DateTime(millis_ + days * kMsPerDay); }

char* DateTime::writeIsoDate(char* out) const {
  const CivilDate date = civilOf(floorDiv(millis_, kMsPerDay));
  if (date.year < 0 || date.year > 9999) {
    // Outside four digits: as printf writes it (no date of the system's data gets here).
    const int n = std::snprintf(out, kIsoChars, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                                date.month, date.day);
    return out + n;
  }
  const auto year = static_cast<unsigned>(date.year);
  out = twoDigits(year / 100, out);
  out = twoDigits(year % 100, out);
  *out++ = '-';
  out = twoDigits(date.month, out);
  *out++ = '-';
  return twoDigits(date.day, out);
}

char* DateTime::writeIso(char* out) const {
  out = writeIsoDate(out);
  const auto ms = static_cast<unsigned>(msOfDay(millis_));
  *out++ = 'T';
  out = twoDigits(ms / 3'600'000, out);
  *out++ = ':';
  out = twoDigits(ms / 60'000 % 60, out);
  *out++ = ':';
  out = twoDigits(ms / 1000 % 60, out);
  if (const unsigned milli = ms % 1000; milli != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + milli / 100);
    out = twoDigits(milli % 100, out);
  }
  return out;
}

std::string DateTime::toIsoDate() const {
  char buf[kIsoChars];
  return std::string(buf, writeIsoDate(buf));
}

std::string DateTime::toIso() const {
  char buf[kIsoChars];
  return std::string(buf, writeIso(buf));
}

}  // namespace dlv
