// UTF-8 <-> code points, for controls that work one typed character at a time.
#pragma once

#include <string>
#include <string_view>

namespace dlv::forms {

std::u32string toUtf32(std::string_view text);
std::string toUtf8(std::u32string_view text);
std::string toUtf8(char32_t ch);

// Letter case of ASCII and Latin-1 letters; other characters are returned unchanged.
char32_t upperChar(char32_t ch);
char32_t lowerChar(char32_t ch);
bool isLetter(char32_t ch);  // ASCII and Latin-1 letters
bool isDigit(char32_t ch);

}  // namespace dlv::forms
