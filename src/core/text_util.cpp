#include "core/text_util.h"

namespace dlv {
namespace {

// Latin-1 letters live in U+00C0..U+00FE as two-byte UTF-8 sequences C3 80..C3 BE; upper and
// lower case differ by 0x20 in the second byte, except U+00D7 (multiplication) and U+00F7 (division).
std::string mapCase(std::string_view text, bool upper) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (upper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (upper && d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      if (!upper && d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string upperCase(std::string_view text) { return mapCase(text, true); }
std::string lowerCase(std::string_view text) { return mapCase(text, false); }
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Folding keeps every byte in place, so the two texts compare position by position without
  // building folded copies (names are compared on every field and parameter look-up).
  if (a.size() != b.size()) return false;
  auto upper = [](unsigned char c, bool afterC3) -> unsigned char {
    if (!afterC3) return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    return (c >= 0xA0 && c <= 0xBE && c != 0xB7) ? static_cast<unsigned char>(c - 0x20) : c;
  };
  bool afterC3 = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && upper(x, afterC3) != upper(y, afterC3)) return false;
    afterC3 = !afterC3 && x == 0xC3 && y == 0xC3;
  }
  return true;
}

std::string_view trimView(std::string_view text, std::string_view blanks) {
  const auto begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

std::string trim(std::string_view text) { return std::string(trimView(text, " \t\r\n")); }

}  // namespace dlv
