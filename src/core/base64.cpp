#include "core/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace dlv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeReverse() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> kReverse = makeReverse();

std::uint32_t byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The two characters of each 12-bit half of a group, so that a group of three bytes takes two
// look-ups instead of four.
constexpr std::array<std::array<char, 2>, 4096> makePairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < 4096; ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairs();

}  // namespace

void base64EncodeTo(std::string_view bytes, char* out) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = byteAt(bytes, i) << 16 | byteAt(bytes, i + 1) << 8 | byteAt(bytes, i + 2);
    std::memcpy(out, kPairs[n >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[n & 4095].data(), 2);
    out += 4;
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  const std::uint32_t n = byteAt(bytes, i) << 16 | (rest == 2 ? byteAt(bytes, i + 1) << 8 : 0);
  *out++ = kAlphabet[n >> 18 & 63];
  *out++ = kAlphabet[n >> 12 & 63];
  *out++ = rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
  *out = '=';
}

std::string base64Encode(std::string_view bytes) {
  std::string out(base64EncodedSize(bytes.size()), '\0');
  base64EncodeTo(bytes, out.data());
  return out;
}

std::optional<std::string> base64Decode(std::string_view text, std::size_t* badOffset) {
  auto fail = [&](std::size_t offset) -> std::optional<std::string> {
    if (badOffset) *badOffset = offset;
    return std::nullopt;
  };
  if (text.size() % 4 != 0) return fail(text.size());
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  // Every group but the last holds four alphabet characters: one test of the four looked-up
  // values finds a stranger among them (kInvalid has the high bits that no value has).
  const std::size_t body = text.size() - 4;
  for (std::size_t i = 0; i < body; i += 4) {
    const std::uint32_t a = kReverse[from[i]], b = kReverse[from[i + 1]], c = kReverse[from[i + 2]],
                        d = kReverse[from[i + 3]];
    if (((a | b | c | d) & 0xC0) != 0) {
      for (std::size_t k = 0; k < 4; ++k) {
        if (kReverse[from[i + k]] == kInvalid) return fail(i + k);
      }
    }
    const std::uint32_t n = a << 18 | b << 12 | c << 6 | d;
    *to++ = static_cast<char>(n >> 16 & 0xFF);
    *to++ = static_cast<char>(n >> 8 & 0xFF);
    *to++ = static_cast<char>(n & 0xFF);
  }
  // The last group, where padding may stand ("xy==" or "xyz=", and never "x=y=").
  std::uint8_t v[4];
  int padding = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const char c = text[body + k];
    if (c == '=' && k >= 2) {
      if (k == 2 && text[body + 3] != '=') return fail(body + k);
      ++padding;
      v[k] = 0;
      continue;
    }
    v[k] = kReverse[static_cast<unsigned char>(c)];
    if (v[k] == kInvalid) return fail(body + k);
  }
  const std::uint32_t n =
      std::uint32_t{v[0]} << 18 | std::uint32_t{v[1]} << 12 | std::uint32_t{v[2]} << 6 | v[3];
  // Bits that padding leaves over must be zero, so that each byte string has one text.
  if (padding == 2 && (n & 0xFFFF) != 0) return fail(body + 1);
  if (padding == 1 && (n & 0xFF) != 0) return fail(body + 2);
  *to++ = static_cast<char>(n >> 16 & 0xFF);
  if (padding < 2) *to++ = static_cast<char>(n >> 8 & 0xFF);
  if (padding < 1) *to++ = static_cast<char>(n & 0xFF);
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

}  // namespace dlv
