// Variant conversions, dates and the decimal rounding the screens depend on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "core/round_dec.h"
#include "core/variant.h"

namespace dlv {
namespace {

// The text carries milliseconds only when they aren't zero, and a date without a time is written
// with T00:00:00. The parser accepts both shapes, so what toIso writes here reads back as the same
// value.
TEST(DateTime, PartsAndIsoRoundTrip) {
  const DateTime d = DateTime::fromParts(2026, 12, 18, 10, 30, 5, 250);
  EXPECT_EQ(d.year(), 2026);
  EXPECT_EQ(d.month(), 12);
  EXPECT_EQ(d.day(), 18);
  EXPECT_EQ(d.hour(), 10);
  EXPECT_EQ(d.minute(), 30);
  EXPECT_EQ(d.second(), 5);
  EXPECT_EQ(d.millisecond(), 250);
  EXPECT_EQ(d.toIso(), "2026-12-18T10:30:05.250");
  EXPECT_EQ(DateTime::parseIso(d.toIso()), d);
  EXPECT_EQ(DateTime::parseIso("2026-12-18")->toIso(), "2026-12-18T00:00:00");
  EXPECT_FALSE(DateTime::parseIso("2026-12-18")->hasTime());
  EXPECT_EQ(d.date().toIso(), "2026-12-18T00:00:00");
  EXPECT_EQ(d.dayOfWeek(), 5);  // a Friday
}

TEST(DateTime, BeforeEpochAndLeapDays) {
  // A moment before 1970 with a time late in the day: if the day were derived by rounding toward
  // zero from a count since 1970, the date would come out one day off.
  const DateTime d = DateTime::fromParts(1965, 2, 28, 23, 59, 59);
  EXPECT_EQ(d.toIso(), "1965-02-28T23:59:59");
  // 1965 is no leap year, so one day after 28 February is 1 March; in 2024 the same step lands on
  // the 29th.
  EXPECT_EQ(d.addDays(1).toIsoDate(), "1965-03-01");
  EXPECT_EQ(DateTime::fromParts(2024, 2, 28).addDays(1).toIsoDate(), "2024-02-29");
}

TEST(DateTime, IsoTextAtTheEdgesOfFourDigitYearsAndOfTheDay) {
  // The smallest and largest four-digit years, the last millisecond before 1970, and milliseconds
  // that need leading zeros: 5 is written .005 and 40 is written .040.
  const struct {
    DateTime value;
    const char* iso;
  } cases[] = {
      {DateTime::fromParts(0, 1, 1), "0000-01-01T00:00:00"},
      {DateTime::fromParts(5, 3, 1, 0, 0, 0, 5), "0005-03-01T00:00:00.005"},
      {DateTime::fromParts(1969, 12, 31, 23, 59, 59, 999), "1969-12-31T23:59:59.999"},
      {DateTime::fromParts(2000, 2, 29, 12, 0, 0, 40), "2000-02-29T12:00:00.040"},
      {DateTime::fromParts(9999, 12, 31, 23, 59, 59, 999), "9999-12-31T23:59:59.999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.toIso(), c.iso);
    EXPECT_EQ(c.value.toIsoDate(), std::string(c.iso).substr(0, 10));
    EXPECT_EQ(DateTime::parseIso(c.iso), c.value) << c.iso;
  }
  // Beyond four digits the year is written whole rather than cut.
  EXPECT_EQ(DateTime::fromParts(9999, 12, 31).addDays(1).toIsoDate(), "10000-01-01");
}

TEST(DateTime, RefusesWhatDoesNotExist) {
  EXPECT_THROW(DateTime::fromParts(2026, 2, 30), std::invalid_argument);
  EXPECT_THROW(DateTime::fromParts(2026, 13, 1), std::invalid_argument);
  EXPECT_THROW(DateTime::fromParts(2026, 1, 1, 24), std::invalid_argument);
  // Each entry breaks the fixed layout or names no real day: one-digit day, wrong separators, a
  // cut-off time, 30 February, and milliseconds with one digit or after a comma.
  for (const char* bad : {"", "2026-12", "2026-12-1", "2026/12/18", "2026-12-18T1", "2026-12-18X10:00",
                          "2026-02-30", "2026-12-18T10:30:00.5", "2026-12-18T10:30:00,000"})
    EXPECT_FALSE(DateTime::parseIso(bad)) << bad;
}

// Dates are read by their fixed places: every day, and every day that is not one, of years around
// the leap rules must read as the parts give it, or be refused where the parts are.
TEST(DateTime, IsoDatesReadAsTheirPartsForEveryDayOfTheLeapRules) {
  // Includes years divisible by 100 but not by 400 (1900, 2100), which have no 29 February, and
  // years divisible by 400 (1600, 2000, 2400), which do.
  const int years[] = {0,    1,    3,    4,    99,   100,  101,  399,  400,  401,  1600, 1899,
                       1900, 1969, 1970, 1999, 2000, 2023, 2024, 2026, 2100, 2400, 9996, 9999};
  for (const int year : years) {
    // Months 0 and 13 and days 0 and 32 lie just outside the valid range, so refusals are tried on
    // both sides. That makes 24 x 14 x 33 = 11088 texts.
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        // Stays empty when fromParts throws, and two empty optionals compare equal; so one
        // comparison covers both agreement on the value and agreement on the refusal.
        std::optional<DateTime> expected;
        try {
          expected = DateTime::fromParts(year, month, day);
        } catch (const std::invalid_argument&) {
        }
        // ASSERT stops at the first mismatch; a broken rule would otherwise report thousands of
        // lines.
        ASSERT_EQ(DateTime::parseIso(text), expected) << text;
      }
    }
  }
}

TEST(DateTime, IsoTimesReadAsTheirPartsOrAreRefused) {
  // T or a blank may separate date and time, seconds may be missing, and milliseconds need exactly
  // three digits. Hour 24 and second 60 are refused. The bytes \xb2 and \xb0 are the digits '2'
  // and '0' with the top bit set, which a digit test on masked bytes would let through.
  const struct {
    const char* text;
    std::optional<DateTime> value;
  } cases[] = {
      {"2026-12-18T00:00", DateTime::fromParts(2026, 12, 18)},
      {"2026-12-18 23:59", DateTime::fromParts(2026, 12, 18, 23, 59)},
      {"2026-12-18T23:59:59", DateTime::fromParts(2026, 12, 18, 23, 59, 59)},
      {"2026-12-18T23:59:59.999", DateTime::fromParts(2026, 12, 18, 23, 59, 59, 999)},
      {"2026-12-18T00:00:00.000", DateTime::fromParts(2026, 12, 18)},
      {"1969-12-31T23:59:59.001", DateTime::fromParts(1969, 12, 31, 23, 59, 59, 1)},
      {"0000-01-01T00:00:00.000", DateTime::fromParts(0, 1, 1)},
      {"2026-12-18T24:00", std::nullopt},
      {"2026-12-18T23:60", std::nullopt},
      {"2026-12-18T23:59:60", std::nullopt},
      {"2026-12-18T1:00:00", std::nullopt},
      {"2026-12-18T10-30", std::nullopt},
      {"2026-12-18T10:30-00", std::nullopt},
      {"2026-12-18T10:30:00.00a", std::nullopt},
      {"2026-12-18T10:30:00.a00", std::nullopt},
      {"2026-12-18T10:30:00:000", std::nullopt},
      {"2026-12-18T10:30:00.0000", std::nullopt},
      {"2026-12-18t10:30", std::nullopt},
      {"2026-12-18T10:30:", std::nullopt},
      {"2026-12-18T", std::nullopt},
      {"+026-12-18", std::nullopt},
      {"2026-1a-18", std::nullopt},
      {"\xb2\x30\x32\x36-12-18", std::nullopt},
      {"2026-12-18T10:3\xb0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTime::parseIso(c.text), c.value) << c.text;
  // The explicit length 11 makes the NUL part of the text; passed as a plain literal it would end
  // at ten characters and be accepted.
  EXPECT_FALSE(DateTime::parseIso(std::string_view("2026-12-18\0", 11)));
}

TEST(Variant, ConversionTable) {
  struct Case {
    Variant v;
    std::string text;
  };
  // A date at midnight is written without its time, one with an hour in full, and null as empty
  // text.
  const Case cases[] = {
      {Variant(), ""},
      {Variant(42), "42"},
      {Variant(2.5), "2.5"},
      {Variant(0.1), "0.1"},
      {Variant("abc"), "abc"},
      {Variant(DateTime::fromParts(2026, 12, 18)), "2026-12-18"},
      {Variant(DateTime::fromParts(2026, 12, 18, 8)), "2026-12-18T08:00:00"},
      {Variant(true), "True"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.toText(), c.text) << c.v.debugString();

  EXPECT_EQ(Variant(" 12 ").toInt(), 12);
  // Halves round away from zero on both sides; rounding to even would give 2 and -2.
  EXPECT_EQ(Variant(2.5).toInt(), 3);
  EXPECT_EQ(Variant(-2.5).toInt(), -3);
  EXPECT_DOUBLE_EQ(Variant("12.75").toFloat(), 12.75);
  EXPECT_EQ(Variant().toInt(), 0);
  EXPECT_EQ(Variant("2026-12-18").toDateTime(), DateTime::fromParts(2026, 12, 18));
}

TEST(Variant, BadConversionsNameBothKinds) {
  try {
    (void)Variant("12a").toInt();
    FAIL();
  } catch (const VariantError& e) {
    // The message must contain the offending text, so a bad value can be recognised from the
    // error.
    EXPECT_NE(std::string(e.what()).find("12a"), std::string::npos);
  }
  EXPECT_THROW((void)Variant(Blob{"x"}).toFloat(), VariantError);
  // textRef gives access to a text that is already there and doesn't convert, unlike toText, which
  // turns 42 into "42".
  EXPECT_THROW((void)Variant(42).textRef(), VariantError);
  EXPECT_THROW((void)Variant(1e300).toInt(), VariantError);
}

TEST(Variant, EqualityByKindAndValue) {
  // Whole numbers and floats compare by value, but a text never equals a number here, and empty
  // text is not null.
  EXPECT_EQ(Variant(2), Variant(2.0));
  EXPECT_NE(Variant(""), Variant());
  EXPECT_NE(Variant("2"), Variant(2));
  EXPECT_EQ(Variant(Blob{std::string("a\0b", 3)}), Variant(Blob{std::string("a\0b", 3)}));
  DataPacket p;
  p.fields.push_back({"A", FieldType::String, 5});
  p.rows.push_back({RowKind::Unchanged, {Variant("x")}, {}});
  EXPECT_EQ(Variant(p), Variant(p));
  EXPECT_EQ(Variant(Variant::Array{Variant(1), Variant("a")}),
            Variant(Variant::Array{Variant(1), Variant("a")}));
}

TEST(RoundDec, DecimalCorrect) {
  struct Case {
    double value;
    int digits;
    double expected;
    const char* text;
  };
  // 2.675 is held in binary as slightly less than 2.675, so rounding the stored value would give
  // 2.67; the expected 2.68 follows the decimal digits as written. Halves go away from zero (-2.5
  // to -3), and a carry may add a digit (999.9995 to 1000.000).
  const Case cases[] = {
      {2.0005, 3, 2.001, "2.001"},
      {1.0049999, 3, 1.005, "1.005"},
      {2.675, 2, 2.68, "2.68"},
      {1.005, 2, 1.01, "1.01"},
      {-2.5, 0, -3, "-3"},
      {0.0004, 3, 0, "0.000"},
      {-0.0004, 3, 0, "0.000"},
      {999.9995, 3, 1000, "1000.000"},
      {123456.785, 2, 123456.79, "123456.79"},
      {0.5, 0, 1, "1"},
      {1e-20, 2, 0, "0.00"},
      {12.5, 4, 12.5, "12.5000"},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RoundDec(c.value, c.digits), c.expected) << c.value << " at " << c.digits;
    // Comparing the text as well catches what the number check can't: a negative zero equals 0 as
    // a double but would print as -0.000. It also fixes the trailing zeros, as in 12.5000.
    EXPECT_EQ(roundedDecimalText(c.value, c.digits), c.text) << c.value << " at " << c.digits;
  }
}

}  // namespace
}  // namespace dlv

#include "core/text_util.h"

namespace dlv {
namespace {

TEST(TextUtil, CaseFoldingOfAsciiAndLatinLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // In this range upper and lower case lie 0x20 apart, and so do the multiplication and division
  // signs, so a plain offset would wrongly pair them.
  const Case cases[] = {
      {"Conf_fechamento", "CONF_FECHAMENTO", true},
      {"Ação", "AÇÃO", true},
      {"É", "é", true},
      {"×", "÷", false},  // multiplication and division signs are no letters
      {"abc", "abd", false},
      {"ab", "abc", false},
      {"", "", true},
      {"Qtde<=Zero", "qtde<=zero", true},
      {"ñ", "Ñ", true},
      {"Ã", "ã", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Ties the two functions together: texts are equal without regard to case exactly when their
    // upperCase forms are the same, so keys folded one way can be looked up the other way.
    EXPECT_EQ(equalsIgnoreCase(c.a, c.b), upperCase(c.a) == upperCase(c.b)) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace dlv
