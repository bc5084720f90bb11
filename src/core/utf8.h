// UTF-8, written once for the whole system: the codec's checks and its \u escapes, the rich-text
// codec, the controls that work one typed character at a time and the field sizes that count
// characters all use these. "Well-formed" is RFC 3629's: no overlong forms, no surrogates,
// nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dlv {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Length of the well-formed sequence that starts at p (before end), or 0. Inline: the codec's
// scanner asks it for every non-ASCII character it reads.
inline std::size_t utf8SequenceLength(const char* p, const char* end) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  const auto c1 = static_cast<unsigned char>(p[1]);
  if (c1 < low || c1 > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) return 0;
  return length;
}

// Writes the one to four bytes of cp at out and returns how many; a surrogate or a value above
// U+10FFFF is written as U+FFFD.
inline std::size_t encodeUtf8(char32_t cp, char* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void appendUtf8(std::string& out, char32_t cp);

// Decodes the code point at pos and advances pos past it; a byte that starts no well-formed
// sequence gives U+FFFD and advances one byte.
char32_t nextUtf8(std::string_view text, std::size_t& pos);

// Offset of the first byte that starts no well-formed sequence, or npos.
std::size_t firstInvalidUtf8(std::string_view text);
inline bool isValidUtf8(std::string_view text) { return firstInvalidUtf8(text) == std::string_view::npos; }

// Characters in a text, counted as the bytes that start one (a field's size counts characters).
std::size_t codePointCount(std::string_view text);

}  // namespace dlv
