#include "forms/utf.h"

#include "core/utf8.h"

namespace dlv::forms {

// A byte that starts no well-formed sequence reads as U+FFFD (see core/utf8.h).
std::u32string toUtf32(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) out.push_back(nextUtf8(text, i));
  return out;
}

std::string toUtf8(char32_t ch) {
  std::string out;
  appendUtf8(out, ch);
  return out;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t ch : text) appendUtf8(out, ch);
  return out;
}

// D7 and F7 are the multiplication and division signs, which sit among the Latin-1 letters.
bool isLetter(char32_t ch) {
  return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') ||
         (ch >= 0xC0 && ch <= 0xFF && ch != 0xD7 && ch != 0xF7);
}

bool isDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

// FF and DF stay unchanged here although isLetter accepts them, since Latin-1 has no capital for
// either.
char32_t upperChar(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return ch - 32;
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 32;
  return ch;
}

char32_t lowerChar(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z') return ch + 32;
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 32;
  return ch;
}

}  // namespace dlv::forms
