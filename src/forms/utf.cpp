/*
 * Converts between UTF-8 and code points with plain bit operations, and classifies and changes the
 * case of ASCII and Latin-1 characters. The functions share no state; the string form of toUtf8
 * joins the results of the single-character one.
 */
#include "forms/utf.h"

namespace dlv::forms {

std::u32string toUtf32(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = c;
    // The lead byte gives the number of following bytes and the top bits. For C3 A9, C3 & 1F is 3,
    // and (3 << 6) | 29 gives E9.
    if (c >= 0xF0) {
      extra = 3;
      cp = c & 0x07u;
    } else if (c >= 0xE0) {
      extra = 2;
      cp = c & 0x0Fu;
    } else if (c >= 0xC0) {
      extra = 1;
      cp = c & 0x1Fu;
    }
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    out.push_back(cp);
  }
  return out;
}

// Inverse of the decoding: E7 is below 800, so it becomes C0 | 3 = C3 and 80 | 27 = A7.
std::string toUtf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
  return out;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t ch : text) out += toUtf8(ch);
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
