/*
 * Converts between a count of milliseconds since 1970-01-01 and calendar parts, and reads and
 * writes ISO texts. The count is the only thing stored; each getter splits it into whole days and
 * a time of day, and the days go through the civil calendar arithmetic. Both splits round down, so
 * moments before 1970 land on the right day. Writing uses a caller's buffer and hands back the end
 * of the text, which lets the date and the time be written one after the other.
 */
#include "core/date_time.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace dlv {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Division rounding down, where / rounds towards zero. One millisecond before 1970 is -1: the day
// must be -1, not 0, and msOfDay then gives -1 + 86,400,000 = 86,399,999, the last millisecond of
// that day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t msOfDay(std::int64_t millis) { return millis - floorDiv(millis, kMsPerDay) * kMsPerDay; }

// The two digits at t as a number, or kNotDigits when they are not both digits.
constexpr unsigned kNotDigits = 100;
// The subtraction is unsigned, so a character below '0' wraps to a huge number and the single test
// against 9 catches both sides. The failure value 100 is above every range checked in parseIso, so
// tests such as hour > 23 refuse it without a separate check.
unsigned twoDigits(const char* t) {
  const unsigned high = static_cast<unsigned char>(t[0]) - unsigned{'0'};
  const unsigned low = static_cast<unsigned char>(t[1]) - unsigned{'0'};
  return high <= 9 && low <= 9 ? high * 10 + low : kNotDigits;
}

bool isLeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must already be 1 to 12, since it indexes the table directly.
unsigned daysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// A civil date of a year from 0 to 9999 as days since 1970-01-01 (the inverse of civilOf below).
std::int64_t daysFromCivil(unsigned year, unsigned month, unsigned day) {
  // The year is counted from March, so January and February belong to the year before.
  const int y = static_cast<int>(year) - (month <= 2);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(y - era * 400);
  // Months count from March as 0, and (153 * m + 2) / 5 gives the days before month m: 31 for
  // April (m = 1), 61 for May (m = 2).
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 the era is 4 and the day of the era 135080: 584388 + 135080 - 719468 = 0.
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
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
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399; without the corrections it would be 400, a year too many.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month,
          dayOfYear - (153 * mp + 2) / 5 + 1};
}

// v must be below 100, as each half is written as one character.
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
  // Fixed places, checked in one go: "YYYY-MM-DD", then "Thh:mm", ":ss" and ".mmm" each optional
  // in turn (a blank may stand for the T).
  const std::size_t n = text.size();
  // Only these four lengths pass, which is what makes the fixed positions read below lie inside
  // the text.
  if (n != 10 && n != 16 && n != 19 && n != 23) return std::nullopt;
  const char* t = text.data();
  if (t[4] != '-' || t[7] != '-') return std::nullopt;
  const unsigned century = twoDigits(t), yearOfCentury = twoDigits(t + 2), month = twoDigits(t + 5),
                 day = twoDigits(t + 8);
  if (century == kNotDigits || yearOfCentury == kNotDigits || month < 1 || month > 12 || day < 1)
    return std::nullopt;
  const unsigned year = century * 100 + yearOfCentury;
  // Also refuses a day that is not two digits, since 100 exceeds every month.
  if (day > daysInMonth(year, month)) return std::nullopt;
  unsigned ms = 0;
  if (n > 10) {
    if ((t[10] != 'T' && t[10] != ' ') || t[13] != ':') return std::nullopt;
    const unsigned hour = twoDigits(t + 11), minute = twoDigits(t + 14);
    if (hour > 23 || minute > 59) return std::nullopt;
    ms = (hour * 60 + minute) * 60'000;
    if (n > 16) {
      if (t[16] != ':') return std::nullopt;
      const unsigned second = twoDigits(t + 17);
      if (second > 59) return std::nullopt;
      ms += second * 1000;
      if (n > 19) {
        const unsigned last = static_cast<unsigned char>(t[22]) - unsigned{'0'};
        const unsigned first = twoDigits(t + 20);
        if (t[19] != '.' || first == kNotDigits || last > 9) return std::nullopt;
        // Two digits and one: ".250" gives 25 * 10 + 0 = 250.
        ms += first * 10 + last;
      }
    }
  }
  return DateTime(daysFromCivil(year, month, day) * kMsPerDay + ms);
}

int DateTime::year() const { return static_cast<int>(civilOf(floorDiv(millis_, kMsPerDay)).year); }
int DateTime::month() const { return static_cast<int>(civilOf(floorDiv(millis_, kMsPerDay)).month); }
int DateTime::day() const { return static_cast<int>(civilOf(floorDiv(millis_, kMsPerDay)).day); }
int DateTime::hour() const { return static_cast<int>(msOfDay(millis_) / 3'600'000); }
int DateTime::minute() const { return static_cast<int>(msOfDay(millis_) / 60'000 % 60); }
int DateTime::second() const { return static_cast<int>(msOfDay(millis_) / 1000 % 60); }
int DateTime::millisecond() const { return static_cast<int>(msOfDay(millis_) % 1000); }
// The remainder may be negative, hence the + 7 before the offset: day -1 gives (-1 + 7 + 4) % 7 =
// 3, a Wednesday.
int DateTime::dayOfWeek() const {
  // 1970-01-01 was a Thursday.
  return static_cast<int>((floorDiv(millis_, kMsPerDay) % 7 + 7 + 4) % 7);
}

DateTime DateTime::date() const { return DateTime(floorDiv(millis_, kMsPerDay) * kMsPerDay); }
// kMsPerDay is 64 bits wide, so the product is too; in 32 bits it would overflow from 25 days on.
DateTime DateTime::addDays(int days) const { return DateTime(millis_ + days * kMsPerDay); }

char* DateTime::writeIsoDate(char* out) const {
  const CivilDate date = civilOf(floorDiv(millis_, kMsPerDay));
  if (date.year < 0 || date.year > 9999) {
    // Outside four digits: as printf writes it (no date of the system's data gets here).
    const int n = std::snprintf(out, kIsoChars, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                                date.month, date.day);
    // snprintf returns the length without the terminating null, so the result is where writeIso
    // puts its 'T'.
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
  // The writers promise no terminating null, so the string is built from both ends of the text.
  return std::string(buf, writeIsoDate(buf));
}

std::string DateTime::toIso() const {
  char buf[kIsoChars];
  return std::string(buf, writeIso(buf));
}

}  // namespace dlv
