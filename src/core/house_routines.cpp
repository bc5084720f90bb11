/*
 * Codes are handled as text, never converted to integers, so a long one cannot overflow.
 */
#include "core/house_routines.h"

#include <algorithm>

namespace dlv {
namespace {

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and count as
// blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool EmptyString(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlank); }

std::string trimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Ajusta(std::string_view text, int width) {
  std::string code = trimBlanks(text);
  if (code.empty() || width < 1 || !std::all_of(code.begin(), code.end(), isDigit)) return code;
  const auto target = static_cast<std::size_t>(width);
  // Stops at the target length, so an all-zero code keeps its width: "0000" at 2 gives "00".
  std::size_t zeros = 0;
  while (code.size() - zeros > target && code[zeros] == '0') ++zeros;
  code.erase(0, zeros);
  if (code.size() < target) code.insert(0, target - code.size(), '0');
  return code;
}

}  // namespace dlv
