#include "core/base64.h"

#include <array>
#include <bit>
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

// For each place in a group of four characters, what the character adds to the group's three
// bytes, laid out as they follow in memory on a little-endian machine; a stranger sets the top
// byte, which no character touches, so one test of the four or-ed together finds it.
constexpr std::uint32_t kStranger = 0xFF000000;
constexpr std::array<std::array<std::uint32_t, 256>, 4> makeGroupParts() {
  std::array<std::array<std::uint32_t, 256>, 4> parts{};
  for (std::size_t c = 0; c < 256; ++c) {
    const std::uint32_t v = kReverse[c];
    if (v == kInvalid) {
      for (auto& part : parts) part[c] = kStranger;
      continue;
    }
    parts[0][c] = v << 2;
    parts[1][c] = v >> 4 | (v & 0x0F) << 12;
    parts[2][c] = (v >> 2) << 8 | (v & 0x03) << 22;
    parts[3][c] = v << 16;
  }
  return parts;
}
constexpr std::array<std::array<std::uint32_t, 256>, 4> kGroupParts = makeGroupParts();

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
  // Every group but the last holds four alphabet characters, each looked up in its place's table;
  // two groups a step, one test for a stranger in either.
  const std::size_t body = text.size() - 4;
  const auto group = [&](std::size_t i) {
    return kGroupParts[0][from[i]] | kGroupParts[1][from[i + 1]] | kGroupParts[2][from[i + 2]] |
           kGroupParts[3][from[i + 3]];
  };
  const auto store = [&](std::uint32_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      // Four bytes stored at once: the fourth is overwritten by the next group, and the last
      // group still has room for it.
      std::memcpy(to, &n, 4);
      to += 3;
    } else {
      *to++ = static_cast<char>(n & 0xFF);
      *to++ = static_cast<char>(n >> 8 & 0xFF);
      *to++ = static_cast<char>(n >> 16 & 0xFF);
    }
  };
  const auto stranger = [&](std::size_t i) {
    std::size_t k = i;
    while (kReverse[from[k]] != kInvalid) ++k;
    return k;
  };
  std::size_t i = 0;
  for (; i + 8 <= body; i += 8) {
    const std::uint32_t n = group(i), m = group(i + 4);
    if (((n | m) & kStranger) != 0) return fail(stranger(i));
    store(n);
    store(m);
  }
  if (i < body) {
    const std::uint32_t n = group(i);
    if ((n & kStranger) != 0) return fail(stranger(i));
    store(n);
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
