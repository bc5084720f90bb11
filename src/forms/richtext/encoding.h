// Character conversions the rich-text codec needs: UTF-8, and the single-byte code pages that
// stored rich text uses for \'hh escapes (Windows-1252, and Mac Roman from older Mac writers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dlv::richtext {

inline constexpr char32_t kReplacementChar = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp);

// Decodes one code point at pos and advances pos; malformed or overlong sequences and surrogates
// give U+FFFD and advance one byte.
char32_t nextUtf8(std::string_view text, std::size_t& pos);
bool isValidUtf8(std::string_view text);

// The code point of byte b in code page cp. Supported: 1252 (also the fallback for any code page
// not listed) and 10000 (Mac Roman); bytes below 0x80 are ASCII in both.
char32_t decodeByte(int codePage, std::uint8_t b);

// The Windows-1252 byte of a code point, when it has one.
std::optional<std::uint8_t> encodeCp1252(char32_t cp);

// Text in Windows-1252 as UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

}  // namespace dlv::richtext
