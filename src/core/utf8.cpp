/*
 * Builds on the header's length test and encoder to append, decode, validate and count UTF-8 text.
 * Decoding steps over a malformed byte and validation stops at it, while counting checks nothing.
 */
#include "core/utf8.h"

#include <cstdint>
#include <cstring>

namespace dlv {

void appendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, encodeUtf8(cp, bytes));
}

// pos must be below text.size(), since the length test reads the byte there before it looks at the
// end.
char32_t nextUtf8(std::string_view text, std::size_t& pos) {
  const char* const p = text.data() + pos;
  const std::size_t length = utf8SequenceLength(p, text.data() + text.size());
  if (length == 0) {
    ++pos;
    return kReplacementChar;
  }
  pos += length;
  const auto lead = static_cast<unsigned char>(p[0]);
  if (length == 1) return lead;
  // The mask keeps the lead byte's payload bits: for C2 BF, 0x7F >> 2 is 0x1F and leaves 2, then
  // (2 << 6) | 0x3F gives 0xBF.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
  return cp;
}

std::size_t firstInvalidUtf8(std::string_view s) {
  const std::size_t n = s.size();
  // Most texts are ASCII: a few word tests (overlapping for the last) say so.
  if (n >= 8) {
    const char* p = s.data();
    // For 13 bytes the words start at 0 and 5, so no read passes the end.
    const char* const last = p + n - 8;
    std::uint64_t high = 0;
    for (; p < last; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      high |= word;
    }
    std::uint64_t word;
    std::memcpy(&word, last, 8);
    if (((high | word) & 0x8080808080808080ULL) == 0) return std::string_view::npos;
  }
  std::size_t i = 0;
  while (i < n) {
    // ASCII eight bytes at a time.
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(s.data() + i, s.data() + n);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

std::size_t codePointCount(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace dlv
