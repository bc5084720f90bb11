/*
 * Types, deletes and sets text in MaskEdit, Edit and DateEdit, and checks the stored text, the
 * shown text and the change steps. Each test builds its own FormFixture, whose form is already
 * shown, adds an editor and gives it the focus before typing, because typing into an editor
 * without the focus is an error of the script. FormatMaskText is checked directly, without a form.
 */
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "forms/edits.h"
#include "forms/mask.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

// The mask has three parts: the positions, whether literals are stored (1) or not (0), and the
// character shown in empty positions. `text` is the stored value and `shown` is what the editor
// displays, so ">aaaa;0; " with "gru" stores "GRU" but shows "GRU " with a trailing blank.
struct MaskCase {
  const char* mask;
  const char* typed;
  const char* text;
  const char* shown;
};

class MaskTyping : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskTyping, TypedCharactersFollowTheMask) {
  const MaskCase& c = GetParam();
  test::FormFixture f;
  auto& med = f.form.add<MaskEdit>("med");
  med.setEditMask(c.mask);
  f.user.focus("med");
  f.user.typeText("med", c.typed);
  EXPECT_EQ(med.text(), c.text);
  EXPECT_EQ(med.editText(), c.shown);
}

// In "LL-00" the typed "a1b22" goes a to the first letter slot, 1 refused, b to the second slot,
// then the hyphen is stepped over and 22 fills the digits. The date case types no slashes, yet
// they are stored because its second part is 1.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTyping,
    testing::Values(MaskCase{">aaaa;0; ", "gru", "GRU", "GRU "},              // upper case
                    MaskCase{">aaaa;0; ", "sp01xyz", "SP01", "SP01"},         // limited to four
                    MaskCase{">aaaa;0; ", "a-b", "AB", "AB  "},               // no punctuation in 'a'
                    MaskCase{"000.000;0;_", "123456", "123456", "123.456"},   // literals left out of the text
                    MaskCase{"000.000;1;_", "123456", "123.456", "123.456"},  // literals kept
                    MaskCase{"000.000;1;_", "123.4", "123.4", "123.4__"},     // a typed literal steps over it
                    MaskCase{"LL-00;0;_", "a1b22", "ab22", "ab-22"},  // a digit does not fit a letter slot
                    MaskCase{"<LL;0;_", "AB", "ab", "ab"},            // lower case
                    MaskCase{"!99/99/9999;1; ", "18122026", "18/12/2026", "18/12/2026"}));

TEST(MaskEdit, BackspaceAndClearEmptyPositions) {
  test::FormFixture f;
  auto& med = f.form.add<MaskEdit>("med");
  med.setEditMask(">aaaa;0; ");
  int changes = 0;
  med.onChange = [&](Control&) { ++changes; };
  f.user.focus("med");
  f.user.typeText("med", "abc");
  // Backspace empties the last filled position. The blanks that fill empty positions are not part
  // of the text, so "AB" is expected and not "AB" followed by two blanks.
  f.user.key("med", "Backspace");
  EXPECT_EQ(med.text(), "AB");
  f.user.clear("med");
  EXPECT_EQ(med.text(), "");
  EXPECT_EQ(changes, 5);  // three characters, one backspace, one clear
  f.user.clear("med");
  EXPECT_EQ(changes, 5);  // clearing an empty editor changes nothing
}

TEST(MaskEdit, MaxLengthLimitsWhatIsTyped) {
  test::FormFixture f;
  auto& med = f.form.add<MaskEdit>("med");
  med.setEditMask("cccccc;0;_");
  // The mask has six positions, but the smaller limit wins, so d, e and f are dropped.
  med.setMaxLength(3);
  f.user.focus("med");
  f.user.typeText("med", "abcdef");
  EXPECT_EQ(med.text(), "abc");
}

TEST(MaskEdit, TextSetByCodeTakesTheMaskCase) {
  test::FormFixture f;
  auto& med = f.form.add<MaskEdit>("med");
  med.setEditMask(">aaaa;0; ");
  // Nothing is typed here: the upper-case sign of the mask must also apply to text that arrives
  // through setText.
  med.setText("gig");
  EXPECT_EQ(med.text(), "GIG");
}

struct FormatCase {
  const char* mask;
  const char* value;
  const char* expected;
};

class FormatMask : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatMask, FormatsStoredValues) {
  EXPECT_EQ(FormatMaskText(GetParam().mask, GetParam().value), GetParam().expected);
}

// "1234" fills the first group with 123 and starts the second with 4, and the open positions take
// the fill character while the literals stay. In the last mask the backslash makes A a literal, so
// "12" gives "A-12_". The date value already contains its slashes, which must line up with those
// of the mask.
INSTANTIATE_TEST_SUITE_P(Values, FormatMask,
                         testing::Values(FormatCase{"000.000.000-00;0;_", "12345678901", "123.456.789-01"},
                                         FormatCase{"000.000.000-00;0;_", "1234", "123.4__.___-__"},
                                         FormatCase{">aaaa;0; ", "gru", "GRU "},
                                         FormatCase{"99/99/9999;1;_", "18/12/2026", "18/12/2026"},
                                         FormatCase{"(00) 0000-0000;0;*", "1133334444", "(11) 3333-4444"},
                                         FormatCase{"\\A-000;0;_", "12", "A-12_"}));

TEST(Edit, ChangeStepRunsOnEveryTypedOrCodeChangeAndUpperCaseApplies) {
  test::FormFixture f;
  auto& edt = f.form.add<Edit>("medSgCia");
  edt.setCharCase(CharCase::Upper);
  std::vector<std::string> seen;
  // The step records the text as it stands after the case conversion, so typing "a" must be seen
  // as "A".
  edt.onChange = [&](Control& c) { seen.push_back(c.text()); };
  f.user.focus("medSgCia");
  f.user.typeText("medSgCia", "ab");
  edt.setText("XY");
  edt.setText("XY");  // the same text is no change
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "AB", "XY"}));
}

TEST(Edit, ReadOnlyAndMaxLengthRefuseTyping) {
  test::FormFixture f;
  auto& edt = f.form.add<Edit>("edt");
  edt.setMaxLength(2);
  f.user.focus("edt");
  f.user.typeText("edt", "1234");
  EXPECT_EQ(edt.text(), "12");
  edt.setReadOnly(true);
  // Read-only has to block deleting as well as typing, so both are tried while the editor still
  // has the focus.
  f.user.key("edt", "Backspace");
  f.user.typeText("edt", "9");
  EXPECT_EQ(edt.text(), "12");
}

TEST(Edit, KeyPressStepCanDiscardACharacter) {
  test::FormFixture f;
  auto& edt = f.form.add<Edit>("edt");
  // The key comes by reference, and setting it to zero discards the character before it reaches
  // the text.
  edt.onKeyPress = [](Control&, char32_t& key) {
    if (key == U'x') key = 0;
  };
  f.user.focus("edt");
  f.user.typeText("edt", "axb");
  EXPECT_EQ(edt.text(), "ab");
}

TEST(Edit, TextSelectedFromCodeIsReplacedByWhatIsTypedNext) {
  test::FormFixture f;
  auto& edt = f.form.add<Edit>("edt");
  f.user.focus("edt");
  f.user.typeText("edt", "wrong");
  // With everything selected, the "o" replaces "wrong" and ends the selection, so the "k" is
  // appended instead of replacing the "o".
  edt.selectAll();
  EXPECT_TRUE(edt.wholeSelected());
  f.user.typeText("edt", "ok");
  EXPECT_EQ(edt.text(), "ok");
  EXPECT_FALSE(edt.wholeSelected());
  edt.selectAll();
  // On a full selection one Backspace empties the whole text, not just its last character.
  f.user.key("edt", "Backspace");
  EXPECT_EQ(edt.text(), "");
  edt.setText("set");
  edt.selectAll();
  edt.setText("again");  // a change from code ends the selection
  f.user.typeText("edt", "!");
  EXPECT_EQ(edt.text(), "again!");
}

TEST(DateEdit, TypedDateReadsInTheUserFormat) {
  test::FormFixture f;
  auto& dep = f.form.add<DateEdit>("depData");
  f.user.focus("depData");
  f.user.typeText("depData", "18/12/2026");
  ASSERT_TRUE(dep.date().has_value());
  EXPECT_EQ(*dep.date(), DateTime::fromParts(2026, 12, 18));
  // A date set by code is written in the same day/month/year form with leading zeros, and nullopt
  // empties the editor.
  dep.setDate(DateTime::fromParts(2026, 1, 5));
  EXPECT_EQ(dep.text(), "05/01/2026");
  dep.setDate(std::nullopt);
  EXPECT_TRUE(dep.empty());
}

TEST(DateEdit, LeavingWithAnInvalidDateIsRefusedWithAMessage) {
  test::FormFixture f;
  auto& dep = f.form.add<DateEdit>("depData");
  f.form.add<Edit>("edtNext");
  f.user.focus("depData");
  // 31 February fills every position but is no calendar date. Leaving must fail, keep the focus
  // and show one message that quotes the typed text.
  f.user.typeText("depData", "31/02/2026");
  EXPECT_FALSE(f.user.focus("edtNext"));
  EXPECT_EQ(f.form.focused(), &dep);
  ASSERT_EQ(f.dialogs.messageTexts().size(), 1u);
  EXPECT_NE(f.dialogs.messageTexts()[0].find("31/02/2026"), std::string::npos);
  // An empty date may be left.
  f.user.clear("depData");
  EXPECT_TRUE(f.user.focus("edtNext"));
}

}  // namespace
}  // namespace dlv::forms
