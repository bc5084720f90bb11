#include "core/round_dec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dlv {
namespace {

// The 15 significant digits of |value| and the position of the decimal point in them:
// |value| = 0.d1d2...d15 * 10^pointPos.
struct Decimal15 {
  std::string digits;
  int pointPos = 0;
};

Decimal15 decompose(double magnitude) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", magnitude);  // d.dddddddddddddde+XX
  Decimal15 d;
  d.digits.push_back(buf[0]);
  const char* p = buf + 2;
  while (*p && *p != 'e') d.digits.push_back(*p++);
  d.pointPos = std::atoi(p + 1) + 1;
  return d;
}

}  // namespace

std::string roundedDecimalText(double value, int digits) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  if (digits < 0) digits = 0;
  Decimal15 d = decompose(std::fabs(value));
  if (value == 0.0) d = {"0", 1};

  // Integer made of the digits that stay: all before the point and `digits` after it.
  const int keep = d.pointPos + digits;
  std::string kept;
  if (keep > 0) {
    kept =
        d.digits.substr(0, static_cast<std::size_t>(std::min<int>(keep, static_cast<int>(d.digits.size()))));
    while (static_cast<int>(kept.size()) < keep) kept.push_back('0');
    const bool roundUp =
        keep < static_cast<int>(d.digits.size()) && d.digits[static_cast<std::size_t>(keep)] >= '5';
    if (roundUp) {
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
      if (i >= 0)
        ++kept[static_cast<std::size_t>(i)];
      else
        kept.insert(kept.begin(), '1');
    }
  } else if (keep == 0 && !d.digits.empty() && d.digits[0] >= '5') {
    kept = "1";
  }
  // Make room for the decimals and at least one integer digit.
  while (static_cast<int>(kept.size()) < digits + 1) kept.insert(kept.begin(), '0');
  std::string intPart = kept.substr(0, kept.size() - static_cast<std::size_t>(digits));
  const std::string fracPart = kept.substr(kept.size() - static_cast<std::size_t>(digits));
  const auto nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);

  const bool isZero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  std::string out = (value < 0 && !isZero) ? "-" : "";
  out += intPart;
  if (digits > 0) out += "." + fracPart;
  return out;
}

double RoundDec(double value, int digits) {
  if (!std::isfinite(value)) return value;
  return std::strtod(roundedDecimalText(value, digits).c_str(), nullptr);
}

}  // namespace dlv
