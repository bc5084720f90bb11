// Number and date display formats of the classic field components.
// Numbers: "#,###,##0.00", "#,##0.00", "0.00%", "0" and the like. '0' is a required digit,
// '#' an optional one, ',' anywhere before the point turns on thousands grouping, '.' marks the
// decimals; other characters (the percent sign too) are literals: the value is not scaled.
// Up to three sections separated by ';' serve positive, negative and zero values.
// Rounding is decimal-correct (2.675 with two decimals gives 2.68).
// Dates: d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, with any literal separators.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/format_settings.h"

namespace dlv {

std::string formatFloat(std::string_view format, double value,
                        const FormatSettings& settings = formatSettings());
std::string formatDateTime(std::string_view format, DateTime value,
                           const FormatSettings& settings = formatSettings());

// Default texts of values without a display format.
std::string floatToText(double value, const FormatSettings& settings = formatSettings());  // shortest exact
std::string dateToText(DateTime value,
                       const FormatSettings& settings = formatSettings());  // date, and time if any

// Reads what a user typed: "1.234,5" or "1234,5" in pt-BR; nullopt when it is not a number.
std::optional<double> textToFloat(std::string_view text, const FormatSettings& settings = formatSettings());
// Reads "18/12/2026" (in the order of the short date format), with an optional "hh:nn[:ss]".
std::optional<DateTime> textToDate(std::string_view text, const FormatSettings& settings = formatSettings());

}  // namespace dlv
