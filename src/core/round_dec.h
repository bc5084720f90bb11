// Decimal-correct rounding: the value is taken at its 15 significant decimal digits, as it is
// shown, and rounded half away from zero there, so 2.0005 at 3 digits gives 2.001 and
// 1.0049999 at 3 digits gives 1.005, whatever the binary value underneath.
#pragma once

#include <string>

namespace dlv {

double RoundDec(double value, int digits);
// The same rounding as fixed-point text with exactly `digits` decimals and '.' as the point.
std::string roundedDecimalText(double value, int digits);

}  // namespace dlv
