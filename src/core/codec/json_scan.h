// A strict JSON reader that reports what it reads as events to a handler, without building a
// document: the events and their order are nlohmann's SAX ones (null, boolean, number_integer,
// number_unsigned, number_float, string, key, start_object, end_object, start_array, end_array),
// except that string and key hand over a std::string_view, valid only during the event: a text
// without escapes is seen where it lies in the input, so a handler copies what it keeps, once, and
// nothing is copied for the texts it only reads (dates, base64, member names).
//
// It accepts a subset of what json::parse accepts and takes each accepted text the same way:
// whole numbers come as number_integer when negative and number_unsigned otherwise, anything with
// a fraction or an exponent as number_float; texts arrive unescaped and in well-formed UTF-8.
// Where json::parse would read a text differently or might accept it, scan() simply says no: a
// byte order mark, a whole number beyond 64 bits (the library turns it into a float), a float out
// of the double range, nesting deeper than kMaxNesting. So a caller that falls back to the
// document path whenever scan() returns false keeps that path's answers and error messages.
// Returns false as soon as the text is malformed or a handler event returns false.
//
// A handler that knows what an array or an object holds may read it itself instead of taking its
// events: see Scanner::array, and the reading pieces the scanner offers for it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "core/utf8.h"

namespace dlv::json_scan {

constexpr int kMaxNesting = 128;

namespace detail {

// Bytes a text may hold as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> makePlain() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}
inline constexpr std::array<bool, 256> kPlain = makePlain();

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes at a time: a mask with the top bit set in each byte of `word` that is a quote, a
// backslash, below 0x20 or from 0x80 up, i.e. each byte a text cannot hold as it is in ASCII.
// For a byte below 0x80 the top bit of byte - 0x20 says "below 0x20", and that of
// (byte ^ '"') - 1 says "a quote"; bytes from 0x80 up are flagged as they are. A borrow can flag
// a byte above a flagged one too, so only the lowest flag is exact: the callers look no further.
inline std::uint64_t specialBytes(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t control = word - ones * 0x20;
  const std::uint64_t quote = (word ^ (ones * '"')) - ones;
  const std::uint64_t backslash = (word ^ (ones * '\\')) - ones;
  return (word | control | quote | backslash) & 0x8080808080808080ULL;
}

// The first byte from p on that a text cannot hold as it is in ASCII (see above), or end.
inline const char* skipPlain(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t special = specialBytes(word);
    if (special != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return p + (std::countr_zero(special) >> 3);
      else
        return p + (std::countl_zero(special) >> 3);
    }
    p += 8;
  }
  while (p != end && kPlain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Whether the n bytes at a and b are the same, compared a word at a time: for the few bytes of a
// literal or a name, a call to memcmp costs more than the comparison.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  if (i + 4 <= n) {
    std::uint32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    if (x != y) return false;
    i += 4;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace detail

// A number as the document would hold it: whole numbers that are negative as integer, other whole
// numbers as unsigned, anything with a fraction or an exponent as real. Only the member of the
// kind is set, and read.
struct Number {
  enum class Kind { Integer, Unsigned, Real };
  Kind kind;
  union {
    std::int64_t integer;
    std::uint64_t whole;
    double real;
  };
};

// What a handler's elements(scanner) or members(scanner) says of the array or object just started
// (see Scanner::array and Scanner::object).
enum class Claim {
  Events,   // not read: the scanner reports what it holds as events
  Read,     // read through the closing bracket or brace, with the handler's own end of it
  Refused,  // malformed, or refused by the handler
};

namespace detail {

template <class Handler>
class Scanner {
 public:
  Scanner(std::string_view text, Handler& handler)
      : p_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

  bool run() {
    const char* begin = p_;
    std::size_t used = 0;
    return runValue(begin, used) && p_ == end_;
  }

  // One value and the space around it; `used` receives how far they reach from begin.
  bool runValue(const char* begin, std::size_t& used) {
    skipSpace();
    if (!value(0)) return false;
    skipSpace();
    used = static_cast<std::size_t>(p_ - begin);
    return true;
  }

  // The pieces a handler reads an array's elements or an object's members with (see array());
  // each takes exactly what the events would have come from.
  bool atEnd() const { return p_ == end_; }
  char peek() const { return *p_; }             // not at the end
  void advance(std::size_t n = 1) { p_ += n; }  // over bytes seen through peek() or rest()
  // Written text mostly has no space between tokens: one test for that case, inline.
  [[gnu::always_inline]] void skipSpace() {
    if (p_ != end_ && static_cast<unsigned char>(*p_) <= ' ') skipSpaces();
  }
  // The text at its opening quote; `out` is valid until the next text is read.
  [[gnu::always_inline]] bool readText(std::string_view& out) {
    if (!string()) return false;
    out = view_;
    return true;
  }
  // Skips `word` when the input goes on with it.
  [[gnu::always_inline]] bool readLiteral(std::string_view word) { return literal(word.data(), word.size()); }
  // The input from here on, to look ahead in.
  std::string_view rest() const { return std::string_view(p_, static_cast<std::size_t>(end_ - p_)); }
  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, refusing what the document would read
  // otherwise (see the top of this file).
  [[gnu::always_inline]] bool readNumber(Number& out) {
    const char* q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    if (q == end_) return false;
    // The digits as one whole number (exact while there are at most 19 of them) and the power of
    // ten it is to be scaled by, for the exact quick conversion below.
    std::uint64_t digits = 0;
    const char* first = q;
    if (*q == '0') {
      ++q;
    } else if (*q >= '1' && *q <= '9') {
      q = digitsAt(q, digits);
    } else {
      return false;
    }
    std::ptrdiff_t digitCount = q - first;
    // (c | 0x20) == 'e' is c == 'e' or c == 'E'.
    if (q == end_ || (*q != '.' && (*q | 0x20) != 'e')) {
      const char* start = p_;
      p_ = q;
      if (digitCount > 19) return wholeFromChars(start, negative, out);
      if (negative) {
        // -0 too reads as a whole number; one past the int64 range is from_chars's to refuse.
        if (digits > std::uint64_t{1} << 63) return wholeFromChars(start, negative, out);
        out.kind = Number::Kind::Integer;
        out.integer = static_cast<std::int64_t>(0 - digits);
        return true;
      }
      out.kind = Number::Kind::Unsigned;
      out.whole = digits;
      return true;
    }
    int scale = 0;
    if (*q == '.') {
      ++q;
      const char* fraction = q;
      q = digitsAt(q, digits);
      if (q == fraction) return false;
      scale = -static_cast<int>(std::min<std::ptrdiff_t>(q - fraction, 1000));
      digitCount += q - fraction;
    }
    if (q != end_ && (*q | 0x20) == 'e') {
      ++q;
      bool minus = false;
      if (q != end_ && (*q == '+' || *q == '-')) minus = *q++ == '-';
      if (q == end_ || !isDigit(*q)) return false;
      int exponent = 0;
      do {
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
        ++q;
      } while (q != end_ && isDigit(*q));
      scale += minus ? -exponent : exponent;
    }
    const char* start = p_;
    p_ = q;
    out.kind = Number::Kind::Real;
    // Up to 15 digits hold exactly in a double, and so do the powers of ten to 1e22: one
    // multiplication or division of two exact values is then correctly rounded, as from_chars is.
    // Leading zeros count here too ("0.001"), which only sends a few more texts the long way.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digitCount <= 15 && scale >= -22 && scale <= 22) {
      double v = static_cast<double>(digits);
      v = scale < 0 ? v / kPowers[-scale] : v * kPowers[scale];
      out.real = negative ? -v : v;
      return true;
    }
    return realFromChars(start, q, out.real);
  }

 private:
  void skipSpaces() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Inline, so that the comparison is of a known length.
  [[gnu::always_inline]] bool literal(const char* word, std::size_t length) {
    if (static_cast<std::size_t>(end_ - p_) < length || !sameBytes(p_, word, length)) return false;
    p_ += length;
    return true;
  }

  // Skips the space before the value itself, so that the callers test for it only here.
  bool value(int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        skipSpaces();
        return value(depth);
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"':
        return string() && handler_.string(view_);
      case 't':
        return literal("true", 4) && handler_.boolean(true);
      case 'f':
        return literal("false", 5) && handler_.boolean(false);
      case 'n':
        return literal("null", 4) && handler_.null();
      default:
        return number();
    }
  }

  // An array element: texts and numbers, the most of them, without the call to value().
  [[gnu::always_inline]] bool element(int depth) {
    if (p_ != end_) {
      if (*p_ == '"') return string() && handler_.string(view_);
      if (isDigit(*p_) || *p_ == '-') return number();
    }
    return value(depth);
  }

  bool array(int depth) {
    if (depth >= kMaxNesting) return false;
    ++p_;
    if (!handler_.start_array(static_cast<std::size_t>(-1))) return false;
    // A handler that knows what the elements are may read them itself, through the pieces above,
    // and skip the events.
    if constexpr (requires { handler_.elements(*this); }) {
      const Claim claim = handler_.elements(*this);
      if (claim != Claim::Events) return claim == Claim::Read;
    }
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return handler_.end_array();
    }
    for (;;) {
      if (!element(depth + 1)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      return handler_.end_array();
    }
  }

  bool object(int depth) {
    if (depth >= kMaxNesting) return false;
    ++p_;
    if (!handler_.start_object(static_cast<std::size_t>(-1))) return false;
    if constexpr (requires { handler_.members(*this); }) {  // as for arrays
      const Claim claim = handler_.members(*this);
      if (claim != Claim::Events) return claim == Claim::Read;
    }
    skipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return handler_.end_object();
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"' || !string() || !handler_.key(view_)) return false;
      skipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      if (!value(depth + 1)) return false;
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        skipSpace();
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      return handler_.end_object();
    }
  }

  bool number() {
    Number n;
    if (!readNumber(n)) return false;
    switch (n.kind) {
      case Number::Kind::Integer:
        return handler_.number_integer(n.integer);
      case Number::Kind::Unsigned:
        return handler_.number_unsigned(n.whole);
      case Number::Kind::Real:
        break;
    }
    return handler_.number_float(n.real, noText_);
  }

  // Reads the digits from q on into digits (wrapping beyond 19 of them) and returns their end.
  const char* digitsAt(const char* q, std::uint64_t& digits) const {
    std::uint64_t v = digits;
    for (; q != end_; ++q) {
      const unsigned d = static_cast<unsigned char>(*q) - unsigned{'0'};
      if (d > 9) break;
      v = v * 10 + d;
    }
    digits = v;
    return q;
  }

  // A whole number too long for the quick path, up to p_: from_chars says whether it fits.
  [[gnu::noinline]] bool wholeFromChars(const char* start, bool negative, Number& out) const {
    if (negative) {
      out.kind = Number::Kind::Integer;
      const auto [ptr, ec] = std::from_chars(start, p_, out.integer);
      return ec == std::errc{} && ptr == p_;
    }
    out.kind = Number::Kind::Unsigned;
    const auto [ptr, ec] = std::from_chars(start, p_, out.whole);
    return ec == std::errc{} && ptr == p_;
  }

  // A decimal the quick conversion cannot take exactly.
  [[gnu::noinline]] static bool realFromChars(const char* start, const char* end, double& out) {
    const auto [ptr, ec] = std::from_chars(start, end, out);
    return ec == std::errc{} && ptr == end;
  }

  // Reads the text at p_ (its opening quote) into view_: straight from the input when it holds
  // no escape, else unescaped into text_.
  [[gnu::always_inline]] bool string() {
    ++p_;
    const char* run = p_;
    bool escaped = false;
    for (;;) {
      p_ = skipPlain(p_, end_);
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (escaped) {
          text_.append(run, p_);
          view_ = text_;
        } else {
          view_ = std::string_view(run, static_cast<std::size_t>(p_ - run));
        }
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escaped) text_.clear();
        escaped = true;
        text_.append(run, p_);
        if (!escape()) return false;
        run = p_;
        continue;
      }
      if (c < 0x20) return false;
      const std::size_t length = utf8SequenceLength(p_, end_);
      if (length == 0) return false;
      p_ += length;
    }
  }

  bool hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
    }
    out = v;
    return true;
  }

  // The escape at p_ (a backslash), appended to text_ unescaped.
  bool escape() {
    ++p_;
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"':
        text_ += '"';
        return true;
      case '\\':
        text_ += '\\';
        return true;
      case '/':
        text_ += '/';
        return true;
      case 'b':
        text_ += '\b';
        return true;
      case 'f':
        text_ += '\f';
        return true;
      case 'n':
        text_ += '\n';
        return true;
      case 'r':
        text_ += '\r';
        return true;
      case 't':
        text_ += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    unsigned code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate without its high one
    if (code >= 0xD800 && code <= 0xDBFF) {
      unsigned low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    char bytes[4];
    text_.append(bytes, encodeUtf8(code, bytes));
    return true;
  }

  const char* p_;
  const char* end_;
  Handler& handler_;
  // The text or key just read, and the unescaped copy of one that held escapes.
  std::string_view view_;
  std::string text_;
  const std::string noText_;
};

}  // namespace detail

template <class Handler>
bool scan(std::string_view text, Handler& handler) {
  return detail::Scanner<Handler>(text, handler).run();
}

// The same for the value at the start of text, which may go on after it: `used` receives the
// length of the value and the space around it.
template <class Handler>
bool scanValue(std::string_view text, Handler& handler, std::size_t& used) {
  return detail::Scanner<Handler>(text, handler).runValue(text.data(), used);
}

}  // namespace dlv::json_scan
