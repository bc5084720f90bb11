// The one comparison of every write for a loaded value against the stored one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/stored_value.h"

namespace dlv::server::testing {
namespace {

// Table-driven check of sameStoredValue: a row holds two values, the field type they are compared
// under and the expected verdict, and the test runs it in both argument orders.
struct SameCase {
  const char* what;
  // Selects the rule, whatever kinds the two variants have: null equals blank text under String,
  // yet null differs from 0.0 under Float.
  FieldType type;
  Variant a;
  Variant b;
  bool same;
};

TEST(StoredValue, OneRuleForLoadedAgainstStored) {
  const DateTime noon = DateTime::fromParts(2026, 12, 18, 12, 0, 0);
  // The Float rows bound the tolerance from both sides. 0.1 + 0.2 misses 0.3 by about 5.6e-17 and
  // must still match, while one cent at 999'999'999'999.99, a relative gap of only 1e-14, must
  // differ, so a relative tolerance of 1e-12 would lose that change. The memo rows pass length 3
  // because a string built from the bare literal would end at the zero byte.
  const std::vector<SameCase> cases = {
      {"blanks at the ends of a text", FieldType::String, "AB  ", " AB", true},
      {"a tab is a blank", FieldType::String, "AB\t", "AB", true},
      {"a null and an empty text", FieldType::String, Variant(), "", true},
      {"a null and a blank text", FieldType::String, Variant(), "   ", true},
      {"inner blanks count", FieldType::String, "A B", "AB", false},
      {"letter case counts", FieldType::String, "ab", "AB", false},
      {"another text", FieldType::String, "AB", "AC", false},
      {"a number in a text field as its text", FieldType::String, Variant(std::int64_t{12}), "12", true},
      {"a null and an empty memo", FieldType::Blob, Variant(), Variant(Blob{}), true},
      {"the same memo", FieldType::Blob, Variant(Blob{std::string("a\0b", 3)}),
       Variant(Blob{std::string("a\0b", 3)}), true},
      {"a blank memo is not empty", FieldType::Blob, Variant(Blob{" "}), Variant(), false},
      {"another memo", FieldType::Blob, Variant(Blob{"a"}), Variant(Blob{"b"}), false},
      {"a float a last bit apart", FieldType::Float, 0.1 + 0.2, 0.3, true},
      {"a whole number stored as float", FieldType::Float, Variant(std::int64_t{10}), 10.0, true},
      {"a cent of the largest amount", FieldType::Float, 999'999'999'999.99, 999'999'999'999.98, false},
      {"a thousandth of the largest quantity", FieldType::Float, 999'999'999.999, 999'999'999.998, false},
      {"a cent of a small amount", FieldType::Float, 10.01, 10.0, false},
      {"a float null and zero", FieldType::Float, Variant(), 0.0, false},
      {"two nulls", FieldType::Float, Variant(), Variant(), true},
      {"the same instant", FieldType::DateTime, noon, noon, true},
      {"a millisecond apart", FieldType::DateTime, noon, DateTime::fromParts(2026, 12, 18, 12, 0, 0, 1),
       false},
      {"a date null and a date", FieldType::DateTime, Variant(), noon, false},
      {"the same whole number", FieldType::Integer, Variant(std::int64_t{7}), 7.0, true},
      {"another whole number", FieldType::Integer, Variant(std::int64_t{7}), Variant(std::int64_t{8}), false},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
  // text.
  for (const SameCase& c : cases) {
    EXPECT_EQ(sameStoredValue(c.a, c.b, c.type), c.same) << c.what;
    // Most null rows hold the null on one side only; the swap covers the other side.
    EXPECT_EQ(sameStoredValue(c.b, c.a, c.type), c.same) << c.what << " (the other way round)";
  }
}

}  // namespace
}  // namespace dlv::server::testing
