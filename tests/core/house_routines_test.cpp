#include "core/house_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dlv {
namespace {

struct EmptyCase {
  std::string text;
  bool empty;
};

TEST(EmptyString, BlankAndControlCharactersCountAsEmpty) {
  const std::vector<EmptyCase> cases = {
      {"", true},   {" ", true},      {"   \t\r\n", true}, {std::string("\0 ", 2), true},
      {"a", false}, {"  a  ", false}, {"\xC2\xA0", false},  // a no-break space is a character, not a blank
      {"0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EmptyString(c.text), c.empty) << "text '" << c.text << "'";
}

TEST(TrimBlanks, RemovesBlanksAtBothEndsOnly) {
  EXPECT_EQ(trimBlanks("  a b \t\r\n"), "a b");
  EXPECT_EQ(trimBlanks(" \t "), "");
  EXPECT_EQ(trimBlanks("S\xC3\xA3o "), "S\xC3\xA3o");
}

struct AjustaCase {
  std::string text;
  int width;
  std::string fitted;
};

const std::vector<AjustaCase>& ajustaCases() {
  static const std::vector<AjustaCase> cases = {
      {"1", 4, "0001"},            // branch typed short
      {"0001", 4, "0001"},         // already fitted
      {" 12 ", 4, "0012"},         // blanks around a number
      {"\t5\r\n", 3, "005"},       // any blank, not only spaces
      {"42", 12, "000000000042"},  // operator code
      {"123", 10, "0000000123"},   // service code
      {"0", 4, "0000"},
      {"000042", 4, "0042"},  // surplus leading zeros go
      {"0000", 2, "00"},
      {"12345", 4, "12345"},  // too many significant digits: never cut
      {"0012345", 4, "12345"},
      {"", 4, ""},  // nothing typed stays nothing
      {"    ", 4, ""},
      {"ab1", 4, "ab1"},  // letters: trimmed only, case kept
      {" CAFE01 ", 10, "CAFE01"},
      {"SP", 4, "SP"},
      {"AB 1", 4, "AB 1"},  // inner blank: not a number
      {"-12", 4, "-12"},    // sign: not a number
      {"1.5", 4, "1.5"},
      {"S\xC3\xA3o", 4, "S\xC3\xA3o"},
      {"ABCDEFGHIJKL", 10, "ABCDEFGHIJKL"},  // too long: never cut
      {"7", 0, "7"},                         // no width: trimmed text
      {" 7", -3, "7"},
  };
  return cases;
}

TEST(Ajusta, FitsCodesToTheirWidth) {
  for (const auto& c : ajustaCases())
    EXPECT_EQ(Ajusta(c.text, c.width), c.fitted) << "Ajusta('" << c.text << "', " << c.width << ")";
}

TEST(Ajusta, FittingTwiceChangesNothing) {
  for (const auto& c : ajustaCases()) {
    const std::string once = Ajusta(c.text, c.width);
    EXPECT_EQ(Ajusta(once, c.width), once) << "text '" << c.text << "' width " << c.width;
  }
}

TEST(Ajusta, NumbersTypedDifferentlyMeetInOneForm) {
  EXPECT_EQ(Ajusta("7", 4), Ajusta("0007", 4));
  EXPECT_EQ(Ajusta(" 007", 4), Ajusta("00000007", 4));
  EXPECT_NE(Ajusta("7", 4), Ajusta("70", 4));
  EXPECT_NE(Ajusta("A7", 4), Ajusta("7", 4));
}

}  // namespace
}  // namespace dlv
