// Small text helpers shared by the core: case folding for ASCII and Latin-1 letters written
// as UTF-8 (field names and catalogue keys compare without regard to letter case).
#pragma once

#include <string>
#include <string_view>

namespace dlv {

std::string upperCase(std::string_view text);  // ASCII and Latin-1 letters (UTF-8), others unchanged
std::string lowerCase(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// The text without the bytes of `blanks` at either end: the one trim of the system, its callers
// differ only in what counts as a blank.
std::string_view trimView(std::string_view text, std::string_view blanks);
std::string trim(std::string_view text);  // blanks, tabs and line breaks at both ends

}  // namespace dlv
