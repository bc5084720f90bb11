// House routines that need no screen: the blank-text test and the fitting of a code to the width
// of its column. The screens, the server and the SQL lookups all call these same functions, so a
// code typed on a screen and a code stored by the server meet in one form. Both are pure and
// thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace dlv {

// True when the text is empty or holds only blanks: every byte at or below U+0020 (space, tab,
// line breaks and the other control characters) counts as blank.
bool EmptyString(std::string_view text);

// The text without the blanks (as EmptyString counts them) at both ends.
std::string trimBlanks(std::string_view text);

// A code fitted to the width of its column. Total and deterministic:
//   1. Blanks at both ends are removed; a blank or empty text gives "".
//   2. A code made only of the digits 0-9 is a number written with leading zeros: surplus
//      leading zeros are dropped while the code is longer than `width`, then zeros are added on
//      the left up to `width` ("1", 4 -> "0001"; "000042", 4 -> "0042"). When its significant
//      digits alone exceed the width it stays that long ("12345", 4 -> "12345"): never cut, so
//      it matches no code of the column instead of matching a wrong one.
//   3. Any other code (letters, signs, inner blanks) is returned as trimmed, neither padded nor
//      cut ("ab1" stays "ab1"; letter case is kept): padding would make the typed "AB" differ
//      from the stored "AB", cutting could make a too-long code match another one.
//   4. A width below 1 fits nothing: the trimmed text is returned.
// Two codes of one column are the same code exactly when their fitted forms are equal, so
// whoever compares a typed code with a stored one fits both (or stores the fitted form).
std::string Ajusta(std::string_view text, int width);

}  // namespace dlv
