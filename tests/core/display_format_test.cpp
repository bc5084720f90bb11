/*
 * Checks how numbers and dates become screen text and how typed text is read back, under Brazilian
 * and American settings. Each case passes the settings explicitly or relies on the defaults, and
 * the parsers answer nullopt for text they refuse.
 */
#include <gtest/gtest.h>

#include "core/display_format.h"

namespace dlv {
namespace {

TEST(FormatFloat, ScreenFormatsInBothLocales) {
  struct Case {
    const char* format;
    double value;
    const char* ptBR;
    const char* enUS;
  };
  // Halves round away from zero as the decimal text reads: 2.675 gives 2,68 although the double
  // lies slightly below it. Rounding can carry into a new group (999.999 gives 1.000,00), and a
  // value that rounds to zero loses its minus.
  const Case cases[] = {
      {"#,###,##0.00", 1234567.891, "1.234.567,89", "1,234,567.89"},
      {"#,###,##0.00", 0, "0,00", "0.00"},
      {"#,###,##0.00", -1234.5, "-1.234,50", "-1,234.50"},
      {"#,##0.00", 999.999, "1.000,00", "1,000.00"},
      {"#,##0.00", 2.675, "2,68", "2.68"},
      {"0.00%", 12.5, "12,50%", "12.50%"},  // the sign is a literal: not scaled by 100
      {"0.00%", 0.125, "0,13%", "0.13%"},
      {"0", 2.5, "3", "3"},
      {"#,##0.00;(#,##0.00)", -3, "(3,00)", "(3.00)"},
      {"0.00;-0.00;'zero'", 0, "zero", "zero"},
      {"0.##", 1.5, "1,5", "1.5"},
      {"0.##", 1.0, "1", "1"},
      {"#,##0.00", -0.001, "0,00", "0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatFloat(c.format, c.value, FormatSettings::ptBR()), c.ptBR) << c.format << " " << c.value;
    EXPECT_EQ(formatFloat(c.format, c.value, FormatSettings::enUS()), c.enUS) << c.format << " " << c.value;
  }
}

TEST(FormatDateTime, Patterns) {
  const DateTime d = DateTime::fromParts(2026, 3, 7, 9, 5, 1);
  EXPECT_EQ(formatDateTime("dd/mm/yyyy", d), "07/03/2026");
  EXPECT_EQ(formatDateTime("d/m/yy hh:nn:ss", d), "7/3/26 09:05:01");
  EXPECT_EQ(dateToText(d.date()), "07/03/2026");
  EXPECT_EQ(dateToText(d), "07/03/2026 09:05:01");
  EXPECT_EQ(dateToText(d.date(), FormatSettings::enUS()), "03/07/2026");
}

// Group separators must stand three digits apart: "1.234,5" is read, while "1.5" and "1.23,4" are
// refused instead of being taken for 15 or 123,4.
TEST(TextToFloat, ReadsWhatUsersType) {
  const auto br = FormatSettings::ptBR();
  EXPECT_EQ(textToFloat("1.234,5", br), 1234.5);
  EXPECT_EQ(textToFloat("1234,5", br), 1234.5);
  EXPECT_EQ(textToFloat(" -12 ", br), -12);
  EXPECT_EQ(textToFloat("1,5", FormatSettings::enUS()), std::nullopt);
  for (const char* bad : {"", "1.5", "12a", ",", "1..234", "1.23,4", "--1"})
    EXPECT_EQ(textToFloat(bad, br), std::nullopt) << bad;
}

TEST(TextToDate, OrderFollowsTheLocale) {
  EXPECT_EQ(textToDate("18/12/2026", FormatSettings::ptBR()), DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(textToDate("12/18/2026", FormatSettings::enUS()), DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(textToDate("18/12/26 10:30", FormatSettings::ptBR()), DateTime::fromParts(2026, 12, 18, 10, 30));
  // Calendar and clock are checked as well as the shape: 31 February and 25:00 are refused.
  for (const char* bad : {"", "31/02/2026", "18/12", "aa/bb/cccc", "18/12/2026/1", "18/12/2026 25:00"})
    EXPECT_EQ(textToDate(bad, FormatSettings::ptBR()), std::nullopt) << bad;
}

}  // namespace
}  // namespace dlv
