// Character conversions the rich-text codec needs besides UTF-8 (core/utf8.h): the single-byte code pages
// that stored rich text uses for \'hh escapes (Windows-1252, and Mac Roman from older Mac writers),
// and UTF-16, which text files saved on Windows often are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace dlv::richtext {

// The code point of byte b in code page cp. Supported: 1252 (also the fallback for any code page
// not listed) and 10000 (Mac Roman); bytes below 0x80 are ASCII in both.
char32_t decodeByte(int codePage, std::uint8_t b);

// The Windows-1252 byte of a code point, when it has one.
std::optional<std::uint8_t> encodeCp1252(char32_t cp);

// Text in Windows-1252 as UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

// UTF-16 text, its byte order mark already taken off, as UTF-8. Nothing for an odd number of bytes
// or a surrogate half without its partner: a cut or damaged file, not text to show.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace dlv::richtext
