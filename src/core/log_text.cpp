/*
 * Makes a value fit for one log line by escaping everything but printable ASCII. The limit counts
 * input bytes, so the result can be longer than maxBytes.
 */
#include "core/log_text.h"

namespace dlv {

std::string logText(std::string_view value, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool cut = value.size() > maxBytes;
  if (cut) value = value.substr(0, maxBytes);
  std::string out;
  out.reserve(value.size() + 3);
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u >= 0x7f || c == '\\') {
      // The backslash is escaped too, so a typed \n differs from a real line break.
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  if (cut) out += "...";
  return out;
}

}  // namespace dlv
