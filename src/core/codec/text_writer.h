// The writer that appends JSON text directly, which saves building a document only to print it:
// the encoder's writer for every text the system sends.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base64.h"
#include "core/cell_view.h"
#include "core/codec/common.h"
#include "core/codec/errors.h"
#include "core/codec/json_scan.h"
#include "core/utf8.h"

namespace dlv::codec {

inline unsigned decimalDigits(std::uint64_t v) {
  unsigned n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> makeDigitPairs() {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
inline constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

// The decimal digits of v (below 1e10) at out; returns the end.
inline char* writeDigits(std::uint64_t v, char* out) {
  const unsigned length = v < 100     ? (v < 10 ? 1 : 2)
                          : v < 10000 ? (v < 1000 ? 3 : 4)
                          : v < 1000000
                              ? (v < 100000 ? 5 : 6)
                              : (v < 100000000 ? (v < 10000000 ? 7 : 8) : (v < 1000000000 ? 9 : 10));
  char* p = out + length;
  while (v >= 100) {
    const std::size_t pair = 2 * (v % 100);
    v /= 100;
    p -= 2;
    p[0] = kDigitPairs[pair];
    p[1] = kDigitPairs[pair + 1];
  }
  if (v >= 10) {
    p[-2] = kDigitPairs[2 * v];
    p[-1] = kDigitPairs[2 * v + 1];
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return out + length;
}

// The shortest text that reads back as v, as std::to_chars gives it, for the floats that hold
// a decimal of at most two places below 1e9 (quantities, money): written straight from that
// decimal, which is cheaper than the general search. Returns nullptr for any other float.
inline char* writeShortDecimal(double v, char* out, bool& hasFraction) {
  if (!(std::fabs(v) < 1e9)) return nullptr;
  if (v == 0) {
    if (std::signbit(v)) *out++ = '-';
    *out++ = '0';
    return out;
  }
  // Any rounding will do: the test below proves the decimal right or sends v the long way.
  const double scaled = v * 100.0;
  const auto hundredths = static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  // v is the double nearest to hundredths / 100; below 1e9 no decimal of fewer digits lies as
  // near, so that decimal is the shortest one.
  if (static_cast<double>(hundredths) / 100.0 != v) return nullptr;
  const std::uint64_t n = static_cast<std::uint64_t>(hundredths < 0 ? -hundredths : hundredths);
  const std::uint64_t whole = n / 100;
  const auto fraction = static_cast<std::size_t>(n % 100);
  // to_chars takes the exponent form when it is shorter: 1e+06 rather than 1000000. That needs
  // at least five digits, the last a zero, and no fraction.
  if (fraction == 0 && whole >= 10000 && whole % 10 == 0) {
    const unsigned wholeDigits = decimalDigits(whole);
    unsigned significant = wholeDigits;
    for (std::uint64_t w = whole; w % 10 == 0; w /= 10) --significant;
    const unsigned exponentLength = significant + (significant > 1 ? 1 : 0) + 4;
    if (exponentLength < wholeDigits) return nullptr;
  }
  if (hundredths < 0) *out++ = '-';
  out = writeDigits(whole, out);
  hasFraction = fraction != 0;
  if (hasFraction) {
    // Both places, then back over a trailing zero.
    out[0] = '.';
    out[1] = kDigitPairs[2 * fraction];
    out[2] = kDigitPairs[2 * fraction + 1];
    out += out[2] == '0' ? 2 : 3;
  }
  return out;
}

// Whether the n bytes at s are all plain ASCII (see json_scan::detail::specialBytes), in a few
// word tests for short texts too: overlapping loads cover the length without a byte loop.
inline bool allPlain(const char* s, std::size_t n) {
  using json_scan::detail::specialBytes;
  if (n >= 8) {
    const char* const last = s + n - 8;
    for (;; s += 8) {
      std::uint64_t word;
      std::memcpy(&word, s < last ? s : last, 8);
      if (specialBytes(word) != 0) return false;
      if (s >= last) return true;
    }
  }
  if (n >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, s, 4);
    std::memcpy(&high, s + n - 4, 4);
    return specialBytes(std::uint64_t{high} << 32 | low) == 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!json_scan::detail::kPlain[static_cast<unsigned char>(s[i])]) return false;
  return true;
}

// Copies n bytes; short texts by overlapping fixed-size moves instead of a call.
inline void copyText(char* out, const char* s, std::size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(out, &a, 8);
      std::memcpy(out + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(out, &a, 4);
      std::memcpy(out + n - 4, &b, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) out[i] = s[i];
    }
    return;
  }
  std::memcpy(out, s, n);
}

// Appends to one string through a write position, growing it when needed; finish() cuts it to
// what was written.
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {
    if (out_.size() < 256) out_.resize(256);
    cur_ = out_.data();
    limit_ = cur_ + out_.size();
  }
  // Writes after the text already in `out`, as one more member or element when `continues`.
  TextWriter(std::string& out, bool continues) : out_(out), first_(!continues) {
    const std::size_t at = out_.size();
    out_.resize(at + 256);
    cur_ = out_.data() + at;
    limit_ = out_.data() + out_.size();
  }
  void finish() { out_.resize(static_cast<std::size_t>(cur_ - out_.data())); }
  // Chars written so far (the text of `out` before this writer included).
  std::size_t written() const { return static_cast<std::size_t>(cur_ - out_.data()); }
  const char* data() const { return out_.data(); }
  char* mutableData() { return out_.data(); }
  // JSON text written elsewhere, as one element or member value.
  void raw(std::string_view text) {
    char* out = separated(text.size());
    std::memcpy(out, text.data(), text.size());
    cur_ = out + text.size();
  }

  // Room for about n more chars, so that a packet's text grows once rather than by doubling.
  void expect(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - cur_) < n) grow(n, false);
  }
  void beginObject() { opening('{'); }
  void beginArray(std::size_t) { opening('['); }
  // Member names are plain ASCII constants.
  template <std::size_t N>
  void key(const char (&name)[N]) {
    constexpr std::size_t length = N - 1;
    char* out = room(length + 4);
    if (!first_) *out++ = ',';
    *out++ = '"';
    std::memcpy(out, name, length);
    out += length;
    *out++ = '"';
    *out++ = ':';
    cur_ = out;
    first_ = true;
  }
  void endObject() { closing('}'); }
  void endArray() { closing(']'); }
  void null() { word("null", 4); }
  void boolean(bool v) { v ? word("true", 4) : word("false", 5); }
  void integer(std::int64_t v) {
    char* out = separated(24);
    cur_ = std::to_chars(out, out + 21, v).ptr;
  }
  // Shortest text that reads back as the same double; a fraction or an exponent always, so that a
  // float never reads back as a whole number.
  void floating(double v) {
    char* out = separated(40);
    bool hasFraction = false;
    char* end = writeShortDecimal(v, out, hasFraction);
    if (end == nullptr) {
      end = std::to_chars(out, out + 32, v).ptr;
      hasFraction = std::find(out, end, '.') != end || std::find(out, end, 'e') != end;
    }
    if (!hasFraction) {
      *end++ = '.';
      *end++ = '0';
    }
    cur_ = end;
  }
  void date(DateTime d) {
    char* out = separated(26);
    *out++ = '"';
    // Rows often share their dates (a row's date and its date with a time, say): the texts of the
    // last two are copied rather than worked out again.
    const KeptDate& kept = keptDate(d);
    std::memcpy(out, kept.text, kept.length);
    out += kept.length;
    *out++ = '"';
    cur_ = out;
  }
  void blob(std::string_view bytes) {
    const std::size_t length = base64EncodedSize(bytes.size());
    char* out = separated(length + 2);
    *out++ = '"';
    base64EncodeTo(bytes, out);
    out += length;
    *out++ = '"';
    cur_ = out;
  }
  // Names and origins were checked before, the other texts are ASCII constants.
  void text(std::string_view v) { utf8Text(v); }
  // The text, checking its UTF-8 on the way; false (with the text unfinished) when it is not UTF-8.
  bool utf8Text(std::string_view v) {
    char* out = separated(v.size() + 2);
    *out++ = '"';
    const char* s = v.data();
    const std::size_t n = v.size();
    // Most texts are plain ASCII: tested whole and copied in one go.
    if (allPlain(s, n)) {
      copyText(out, s, n);
      out += n;
      *out++ = '"';
      cur_ = out;
      return true;
    }
    return mixedText(s, n, out);
  }

 private:
  // The rest of utf8Text, for a text with escapes or UTF-8 sequences, from its first char at out.
  [[gnu::noinline]] bool mixedText(const char* s, std::size_t n, char* out) {
    const char* const e = s + n;
    const char* run = s;
    for (;;) {
      s = json_scan::detail::skipPlain(s, e);
      if (s == e) break;
      if (static_cast<unsigned char>(*s) >= 0x80) {
        const std::size_t length = utf8SequenceLength(s, e);
        if (length == 0) return false;
        s += length;
        continue;
      }
      std::memcpy(out, run, static_cast<std::size_t>(s - run));
      out += s - run;
      // Room for the escape, the rest and the closing quote.
      cur_ = out;
      out = room(6 + static_cast<std::size_t>(e - s));
      out = escape(static_cast<unsigned char>(*s++), out);
      run = s;
    }
    std::memcpy(out, run, static_cast<std::size_t>(e - run));
    out += e - run;
    *out++ = '"';
    cur_ = out;
    return true;
  }

  static char* escape(unsigned char c, char* out) {
    char letter = 0;
    switch (c) {
      case '"':
        letter = '"';
        break;
      case '\\':
        letter = '\\';
        break;
      case '\b':
        letter = 'b';
        break;
      case '\f':
        letter = 'f';
        break;
      case '\n':
        letter = 'n';
        break;
      case '\r':
        letter = 'r';
        break;
      case '\t':
        letter = 't';
        break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        std::memcpy(out, escaped, sizeof escaped);
        return out + sizeof escaped;
      }
    }
    *out++ = '\\';
    *out++ = letter;
    return out;
  }

  // Room for n more chars at the write position.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - cur_) < n) grow(n, true);
    return cur_;
  }
  [[gnu::noinline]] void grow(std::size_t n, bool doubling) {
    const auto pos = static_cast<std::size_t>(cur_ - out_.data());
    out_.resize(doubling ? std::max(out_.size() * 2, pos + n) : pos + n);
    cur_ = out_.data() + pos;
    limit_ = out_.data() + out_.size();
  }
  // Room for a separator and n chars, with the separator written.
  char* separated(std::size_t n) {
    char* out = room(n + 1);
    if (!first_) *out++ = ',';
    first_ = false;
    return out;
  }
  void word(const char* w, std::size_t length) {
    char* out = separated(length);
    std::memcpy(out, w, length);
    cur_ = out + length;
  }
  void opening(char c) {
    char* out = separated(1);
    *out++ = c;
    cur_ = out;
    first_ = true;
  }
  void closing(char c) {
    char* out = room(1);
    *out++ = c;
    cur_ = out;
    first_ = false;
  }

  std::string& out_;
  // The write position and the end of the string's chars.
  char* cur_ = nullptr;
  char* limit_ = nullptr;
  bool first_ = true;
  struct KeptDate {
    DateTime date;
    std::size_t length = 0;  // 0: none kept yet
    char text[DateTime::kIsoChars];
  };
  KeptDate keptDates_[2];
  unsigned nextKept_ = 0;

  const KeptDate& keptDate(DateTime d) {
    for (const KeptDate& kept : keptDates_)
      if (kept.length != 0 && kept.date == d) return kept;
    KeptDate& kept = keptDates_[nextKept_];
    nextKept_ ^= 1;
    char* end = d.hasTime() ? d.writeIso(kept.text) : d.writeIsoDate(kept.text);
    kept.length = static_cast<std::size_t>(end - kept.text);
    kept.date = d;
    return kept;
  }
};

}  // namespace dlv::codec
