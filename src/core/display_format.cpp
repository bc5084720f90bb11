/*
 * Turns numbers and dates into display text and reads typed text back. formatFloat picks a section
 * of the format by sign and zero and hands the magnitude to formatSection, which measures the
 * picture, rounds to decimal text and lays out the digits. Dates are written in one scan over the
 * runs of letters in the format. The two readers return nullopt for text they cannot take, and
 * textToDate takes its order of parts from the short date format that dateToText writes with.
 */
#include "core/display_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/round_dec.h"

namespace dlv {
namespace {

// Splits a format at ';' outside quotes.
std::vector<std::string> sections(std::string_view format) {
  // One empty section to start with, so secs[0] exists for every format. Quotes are kept here
  // because formatSection must still tell a quoted '0' from a picture digit; unquote drops them
  // last.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
      out.back().push_back(c);
    } else if (c == '"' || c == '\'') {
      quote = c;
      out.back().push_back(c);
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

std::string unquote(std::string_view s) {
  std::string out;
  char quote = 0;
  for (char c : s) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out.push_back(c);
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool isNumberChar(char c) { return c == '0' || c == '#' || c == '.' || c == ','; }

std::string formatSection(std::string_view section, double magnitude, bool negative,
                          const FormatSettings& fs) {
  // The numeric picture is the first run of 0 # . , outside quotes; the rest is literal.
  std::size_t begin = std::string_view::npos, end = 0;
  char quote = 0;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (isNumberChar(c)) {
      if (begin == std::string_view::npos) begin = i;
      end = i + 1;
    }
  }
  // A section without a picture is pure text, such as a zero section that reads "none", and shows
  // no digits.
  if (begin == std::string_view::npos) return unquote(section);

  const std::string_view picture = section.substr(begin, end - begin);
  const auto point = picture.find('.');
  const std::string_view intPic = picture.substr(0, point);
  const std::string_view fracPic =
      point == std::string_view::npos ? std::string_view{} : picture.substr(point + 1);
  const bool grouping = intPic.find(',') != std::string_view::npos;
  // "#,##0.0#" gives minInt 1, minFrac 1 and maxFrac 2. A '#' before the point adds nothing, since
  // integer digits are never cut.
  int minInt = 0, minFrac = 0, maxFrac = 0;
  for (char c : intPic) minInt += c == '0';
  for (char c : fracPic) {
    if (c == '0') ++minFrac, ++maxFrac;
    if (c == '#') ++maxFrac;
  }

  // Rounding comes before the layout, so a carry reaches the integer digits: 999.995 with two
  // decimals becomes 1000.00 and is then grouped.
  const std::string fixed = roundedDecimalText(magnitude, maxFrac);
  const auto dot = fixed.find('.');
  std::string intDigits = fixed.substr(0, dot);
  std::string fracDigits = dot == std::string::npos ? std::string{} : fixed.substr(dot + 1);
  while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();
  // Without a '0' before the point a zero integer part disappears: 0.5 under "#.00" shows as ",50"
  // in pt-BR.
  if (intDigits == "0" && minInt == 0) intDigits.clear();
  while (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(intDigits.begin(), '0');

  std::string number;
  for (std::size_t i = 0; i < intDigits.size(); ++i) {
    // A separator goes before a digit when the digits left, this one included, are a multiple of
    // three: in 1234567 at i = 1 (six left) and i = 4 (three left).
    if (grouping && i > 0 && (intDigits.size() - i) % 3 == 0) number.push_back(fs.thousandSeparator);
    number.push_back(intDigits[i]);
  }
  if (!fracDigits.empty()) {
    number.push_back(fs.decimalSeparator);
    number += fracDigits;
  }
  // The sign depends on the digits shown, not on the value: -0.001 under "0.00" shows zero without
  // a minus.
  const bool allZero = number.find_first_not_of(std::string("0") + fs.decimalSeparator +
                                                fs.thousandSeparator) == std::string::npos;
  std::string out = unquote(section.substr(0, begin));
  if (negative && !allZero) out.insert(0, "-");
  return out + number + unquote(section.substr(end));
}

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string formatFloat(std::string_view format, double value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  if (format.empty()) return floatToText(value, settings);
  const auto secs = sections(format);
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  // Zero is tested before the sign, so -0.0 and a residue such as -1e-17, which vanishes at 15
  // decimals, take the third section. 0.001 does not, even where the picture shows it as zero.
  if (secs.size() >= 3 && !secs[2].empty() && std::stod(roundedDecimalText(magnitude, 15)) == 0.0)
    return formatSection(secs[2], 0.0, false, settings);
  // This section gets no minus; the format supplies its own mark, as in "0.00;(0.00)". If it is
  // empty, the first section is used with a minus.
  if (negative && secs.size() >= 2 && !secs[1].empty())
    return formatSection(secs[1], magnitude, false, settings);
  return formatSection(secs[0], magnitude, negative, settings);
}

std::string formatDateTime(std::string_view format, DateTime value, const FormatSettings& settings) {
  (void)settings;
  std::string out;
  std::size_t i = 0;
  // Length of the run of one letter from i on, in either case; c must be lower case, as c - 32 is
  // its ASCII capital.
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < format.size() && (format[i + n] == c || format[i + n] == c - 32)) ++n;
    return n;
  };
  while (i < format.size()) {
    const char c = format[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (c == '"' || c == '\'') {
      // Quoted letters are copied and not read as date parts. A quote that is never closed takes
      // the rest of the format.
      const auto close = format.find(c, i + 1);
      out += std::string(format.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    std::size_t n = 0;
    if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 'n' || lower == 's')
      n = run(lower);
    // n is 0 for a literal, which leads to the default branch; there it becomes 1, so that i moves
    // on and the loop ends.
    switch (n ? lower : '\0') {
      case 'd':
        out += n >= 2 ? twoDigits(value.day()) : std::to_string(value.day());
        break;
      case 'm':
        out += n >= 2 ? twoDigits(value.month()) : std::to_string(value.month());
        break;
      case 'y':
        out += n >= 3 ? std::to_string(value.year()) : twoDigits(value.year() % 100);
        break;
      case 'h':
        out += n >= 2 ? twoDigits(value.hour()) : std::to_string(value.hour());
        break;
      case 'n':
        out += n >= 2 ? twoDigits(value.minute()) : std::to_string(value.minute());
        break;
      case 's':
        out += n >= 2 ? twoDigits(value.second()) : std::to_string(value.second());
        break;
      default:
        out.push_back(c);
        n = 1;
    }
    i += n;
  }
  return out;
}

std::string floatToText(double value, const FormatSettings& settings) {
  char buf[64];
  // Fifteen significant digits hide binary residue: 0.1 + 0.2 gives 0.3. From 1e15 up the text has
  // an exponent.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string out(buf);
  for (auto& c : out)
    if (c == '.') c = settings.decimalSeparator;
  return out;
}

std::string dateToText(DateTime value, const FormatSettings& settings) {
  std::string out = formatDateTime(settings.shortDateFormat, value, settings);
  if (value.hasTime()) out += " " + formatDateTime(settings.longTimeFormat, value, settings);
  return out;
}

std::optional<double> textToFloat(std::string_view text, const FormatSettings& settings) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // Collects the number without thousands separators and with '.' as its point, the form
  // std::from_chars reads whatever the locale.
  std::string plain;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto point = text.find(settings.decimalSeparator);
  std::string_view intPart = text.substr(0, point);
  const std::string_view fracPart =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Thousands separators count only where they group by three: "1.234,5" but not "1.5" in pt-BR.
  if (intPart.find(settings.thousandSeparator) != std::string_view::npos) {
    std::size_t pos = 0, group = 0;
    while (true) {
      const auto sep = intPart.find(settings.thousandSeparator, pos);
      const auto len = (sep == std::string_view::npos ? intPart.size() : sep) - pos;
      // The first group has one to three digits and each later one exactly three: "12.345" passes,
      // "1234.567" and "1.23" do not.
      if ((group == 0 && (len < 1 || len > 3)) || (group > 0 && len != 3)) return std::nullopt;
      plain += std::string(intPart.substr(pos, len));
      if (sep == std::string_view::npos) break;
      pos = sep + 1;
      ++group;
    }
  } else {
    plain = std::string(intPart);
  }
  // Either side of the point may be missing: in pt-BR "5," reads as 5 and ",5" as 0.5, but ","
  // alone is refused below.
  if (!fracPart.empty()) plain += "." + std::string(fracPart);
  if (plain.empty() || plain == ".") return std::nullopt;
  // std::from_chars alone would also take "inf", "nan" and "1e5". A second point passes this loop
  // but stops the conversion early, which the check of res.ptr catches.
  for (char c : plain)
    if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;
  double out = 0;
  auto res = std::from_chars(plain.data(), plain.data() + plain.size(), out);
  if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) return std::nullopt;
  return negative ? -out : out;
}

std::optional<DateTime> textToDate(std::string_view text, const FormatSettings& settings) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view datePart = text.substr(0, text.find(' '));
  std::string_view timePart =
      text.size() > datePart.size() ? text.substr(datePart.size() + 1) : std::string_view{};

  // Exactly `count` whole numbers separated by any of `seps`.
  auto readNumbers = [](std::string_view s, const char* seps, int count, std::vector<int>& out) {
    std::size_t pos = 0;
    for (int k = 0; k < count; ++k) {
      const auto sep = s.find_first_of(seps, pos);
      const bool lastPiece = k == count - 1;
      // The last piece must have no separator after it and the others must have one, so both
      // "18/12" and "18/12/2026/1" fail.
      if (lastPiece != (sep == std::string_view::npos)) return false;
      const auto piece = s.substr(pos, (lastPiece ? s.size() : sep) - pos);
      int v = 0;
      auto res = std::from_chars(piece.data(), piece.data() + piece.size(), v);
      if (piece.empty() || res.ec != std::errc() || res.ptr != piece.data() + piece.size()) return false;
      out.push_back(v);
      pos = sep + 1;
    }
    return true;
  };
  std::vector<int> parts;
  if (!readNumbers(datePart, "/-.", 3, parts) || parts.size() != 3) return std::nullopt;

  // Order of day, month and year follows the short date format.
  const std::string& f = settings.shortDateFormat;
  const auto posOf = [&](char c) {
    auto p = f.find(c);
    if (p == std::string::npos) p = f.find(static_cast<char>(c - 32));
    return p;
  };
  std::vector<std::pair<std::size_t, char>> order{{posOf('d'), 'd'}, {posOf('m'), 'm'}, {posOf('y'), 'y'}};
  // Sorting by position in the format gives the typing order: "mm/dd/yyyy" yields m, d, y, so in
  // 12/18/2026 the month is 12 and the day 18.
  std::sort(order.begin(), order.end());
  int day = 0, month = 0, year = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    if (order[k].second == 'd') day = parts[k];
    if (order[k].second == 'm') month = parts[k];
    if (order[k].second == 'y') year = parts[k];
  }
  // Two-digit years fall between 1950 and 2049: 49 becomes 2049 and 50 becomes 1950.
  if (year < 100) year += year < 50 ? 2000 : 1900;

  int hour = 0, minute = 0, second = 0;
  if (!timePart.empty()) {
    std::vector<int> t;
    const bool three = std::count(timePart.begin(), timePart.end(), ':') == 2;
    if (!readNumbers(timePart, ":", three ? 3 : 2, t)) return std::nullopt;
    hour = t[0];
    minute = t[1];
    second = three ? t[2] : 0;
  }
  // fromParts throws for 30 February or hour 25; to the caller that is just text that is not a
  // date.
  try {
    return DateTime::fromParts(year, month, day, hour, minute, second);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace dlv
