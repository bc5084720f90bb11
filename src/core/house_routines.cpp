/*
 * Brings codes and texts to one comparable form. Ajusta trims first and then changes only codes
 * made purely of digits, so applying it twice with the same width changes nothing more.
 */
#include "core/house_routines.h"

#include <algorithm>

#include "core/text_util.h"

namespace dlv {
namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool EmptyString(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlank); }

std::string trimBlanks(std::string_view text) {
  // Every byte up to the space counts as a blank here.
  static constexpr char kBlanks[] =
      "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
      "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20";
  return std::string(trimView(text, std::string_view(kBlanks, sizeof kBlanks)));  // the final NUL included
}

std::string Ajusta(std::string_view text, int width) {
  std::string code = trimBlanks(text);
  // Returning for widths below 1 also keeps a negative width from becoming a huge size_t.
  if (code.empty() || width < 1 || !std::all_of(code.begin(), code.end(), isDigit)) return code;
  const auto target = static_cast<std::size_t>(width);
  std::size_t zeros = 0;
  while (code.size() - zeros > target && code[zeros] == '0') ++zeros;
  code.erase(0, zeros);
  if (code.size() < target) code.insert(0, target - code.size(), '0');
  return code;
}

}  // namespace dlv
