// JSON codec of values and data packets; the shapes are described in packet_codec.h.
//
// Failures inside the codec travel as a Failure (a path and what is wrong) and become a
// PacketError at the public functions, so each level only adds its own part of the path
// ("[2]", "$packet", "rows[3] field 'NUMERO' (string)") and error texts cost nothing until used.
// Decoding is written once for a const and a movable json (the template parameter J): the
// movable one takes the texts out of the document instead of copying them.
#include "core/packet_codec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "core/base64.h"
#include "core/cell_view.h"
#include "core/json_scan.h"
#include "core/text_util.h"
#include "core/utf8.h"

namespace dlv {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = 64;
constexpr const char* kTagHelp =
    R"(objects are tagged values: {"$date":...}, {"$blob":...} or {"$packet":...})";

struct Failure {
  std::string path;
  std::string what;
};

[[noreturn]] void fail(std::string path, std::string what) {
  throw Failure{std::move(path), std::move(what)};
}

void prefixPath(Failure& f, const std::string& outer) {
  if (f.path.empty())
    f.path = outer;
  else if (f.path.front() == '[')
    f.path = outer + f.path;
  else
    f.path = outer + "." + f.path;
}

std::string indexPath(const char* member, std::size_t index) {
  return std::string(member) + "[" + std::to_string(index) + "]";
}

std::string cellPath(const char* part, std::size_t row, const FieldDef& field) {
  return indexPath(part, row) + " field '" + field.name + "' (" + fieldTypeName(field.type) + ")";
}

std::string message(const char* subject, const Failure& f) {
  return std::string(subject) + (f.path.empty() ? "" : " at " + f.path) + ": " + f.what;
}

// Cuts a text for an error message without splitting a UTF-8 sequence.
std::string shortened(std::string text, std::size_t limit = 40) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

std::string describe(const json& j) {
  switch (j.type()) {
    case json::value_t::array:
      return "an array of " + std::to_string(j.size());
    case json::value_t::object:
      return "an object";
    case json::value_t::string:
      // replace: a document built in memory may hold bytes that are not UTF-8
      return "text " + shortened(j.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    case json::value_t::null:
      return "null";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number " + j.dump();
    default:
      return std::string("a JSON ") + j.type_name();
  }
}

void requireUtf8(std::string_view text, const std::string& path) {
  const std::size_t bad = firstInvalidUtf8(text);
  if (bad != std::string_view::npos)
    fail(path,
         "text is not valid UTF-8 (byte " + std::to_string(bad) + " of " + std::to_string(text.size()) + ")");
}

// The years ISO text can show with four digits: 0000-01-01 and 9999-12-31 23:59:59.999 in ms
// since 1970, as constants (a local static would test its guard on every date written).
constexpr std::int64_t kLowestDate = -62'167'219'200'000;
constexpr std::int64_t kHighestDate = 253'402'300'799'999;
bool dateInRange(DateTime d) { return d.millis() >= kLowestDate && d.millis() <= kHighestDate; }

// Equal for any two names equalsIgnoreCase takes as equal (it folds ASCII letters, and bytes from
// 0x80 up only into other bytes from 0x80 up), so only names with the same key need comparing:
// the length and the folded first and last bytes, which tell most names of a packet apart.
std::uint64_t nameKey(std::string_view name) {
  if (name.empty()) return 0;
  auto fold = [](char c) -> std::uint64_t {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return 0x80;
    return b >= 'a' && b <= 'z' ? b - 32u : b;
  };
  return name.size() | fold(name.front()) << 48 | fold(name.back()) << 56;
}

std::string dateText(DateTime d, const std::string& path) {
  if (!dateInRange(d))
    fail(path,
         "date-time of " + std::to_string(d.millis()) + " ms since 1970 lies outside the years 0000-9999");
  return d.hasTime() ? d.toIso() : d.toIsoDate();
}

double finiteFloat(double v, const std::string& path) {
  if (!std::isfinite(v))
    fail(path, std::isnan(v) ? "NaN cannot be sent" : "an infinite float cannot be sent");
  return v;
}

// "an update row", "a float field": the article for the names the messages use.
std::string withArticle(const char* name) {
  return (std::string_view("aeiou").find(name[0]) != std::string_view::npos ? "an " : "a ") +
         std::string(name);
}

// ---- encoding ------------------------------------------------------------------------------

// The encoder is written once against a writer: DocumentWriter builds a json document (for callers
// that embed values in a larger message), TextWriter appends JSON text directly, which saves building
// the document only to print it. Both see the same checks in the same order, so they refuse the same
// values with the same words.

class DocumentWriter {
 public:
  json result;
  void beginObject() { open(json::object()); }
  void beginArray(std::size_t expected) {
    json& array = open(json::array());
    array.get_ref<json::array_t&>().reserve(expected);
  }
  void expect(std::size_t) {}
  void key(const char* name) { key_ = name; }
  void endObject() { stack_.pop_back(); }
  void endArray() { stack_.pop_back(); }
  void null() { put(nullptr); }
  void boolean(bool v) { put(v); }
  void integer(std::int64_t v) { put(v); }
  void floating(double v) { put(v); }
  void text(const char* v) { put(json(v)); }
  void text(const std::string& v) { put(json(v)); }
  void text(std::string&& v) { put(json(std::move(v))); }
  bool utf8Text(const std::string& v) {
    if (firstInvalidUtf8(v) != std::string_view::npos) return false;
    text(v);
    return true;
  }
  void date(DateTime d) { put(json(d.hasTime() ? d.toIso() : d.toIsoDate())); }
  void blob(std::string_view bytes) { put(json(base64Encode(bytes))); }

 private:
  json& open(json&& container) {
    json& slot = put(std::move(container));
    stack_.push_back(&slot);
    return slot;
  }
  json& put(json&& value) {
    if (stack_.empty()) return result = std::move(value);
    json& top = *stack_.back();
    if (top.is_array()) {
      auto& array = top.get_ref<json::array_t&>();
      array.push_back(std::move(value));
      return array.back();
    }
    return top[key_] = std::move(value);
  }
  // Open containers; a pointer into a parent stays valid because nothing is added to the parent
  // while its child is open.
  std::vector<json*> stack_;
  const char* key_ = "";
};

unsigned decimalDigits(std::uint64_t v) {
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
constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

// The decimal digits of v (below 1e10) at out; returns the end.
char* writeDigits(std::uint64_t v, char* out) {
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
char* writeShortDecimal(double v, char* out, bool& hasFraction) {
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
bool allPlain(const char* s, std::size_t n) {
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

bool carriesOriginal(RowKind kind) { return kind == RowKind::Updated || kind == RowKind::Deleted; }

[[noreturn]] void wrongKind(const FieldDef& field, const Variant& v, const char* part, std::size_t row) {
  fail(cellPath(part, row, field), withArticle(fieldTypeName(field.type)) + " field cannot hold " +
                                       withArticle(variantKindName(v.kind())));
}

// Inlined into the row loop: a call per cell cost more than the cell's own tests.
template <class W>
[[gnu::always_inline]] inline void writeCell(W& w, const FieldDef& field, const Variant& v, const char* part,
                                             std::size_t row) {
  if (v.isNull()) return w.null();
  switch (field.type) {
    case FieldType::String: {
      if (v.kind() != VariantKind::Text) wrongKind(field, v, part, row);
      const std::string& text = v.textRef();
      if (!w.utf8Text(text)) requireUtf8(text, cellPath(part, row, field));
      return;
    }
    case FieldType::Integer:
      if (v.kind() != VariantKind::Int) wrongKind(field, v, part, row);
      return w.integer(v.toInt());
    case FieldType::Float: {
      if (v.kind() == VariantKind::Int) return w.integer(v.toInt());
      if (v.kind() != VariantKind::Float) wrongKind(field, v, part, row);
      const double x = v.toFloat();
      if (!std::isfinite(x)) finiteFloat(x, cellPath(part, row, field));
      return w.floating(x);
    }
    case FieldType::DateTime: {
      if (v.kind() != VariantKind::DateTime) wrongKind(field, v, part, row);
      const DateTime d = v.toDateTime();
      if (!dateInRange(d)) dateText(d, cellPath(part, row, field));
      return w.date(d);
    }
    case FieldType::Blob:
      if (v.kind() != VariantKind::Blob) wrongKind(field, v, part, row);
      return w.blob(v.blobRef().bytes);
  }
  wrongKind(field, v, part, row);
}

[[noreturn]] void wrongKind(const FieldDef& field, const CellView& v, std::size_t row) {
  fail(cellPath("rows", row, field), withArticle(fieldTypeName(field.type)) + " field cannot hold " +
                                         withArticle(variantKindName(v.variantKind())));
}

// writeCell for a cell seen where it lies: the same checks, the same words.
[[gnu::always_inline]] inline void writeViewCell(TextWriter& w, const FieldDef& field, const CellView& v,
                                                 std::size_t row) {
  using K = CellView::Kind;
  if (v.kind == K::Null) return w.null();
  switch (field.type) {
    case FieldType::String:
      if (v.kind != K::Text) wrongKind(field, v, row);
      if (!w.utf8Text(v.bytes)) requireUtf8(v.bytes, cellPath("rows", row, field));
      return;
    case FieldType::Integer:
      if (v.kind != K::Int) wrongKind(field, v, row);
      return w.integer(v.whole);
    case FieldType::Float:
      if (v.kind == K::Int) return w.integer(v.whole);
      if (v.kind != K::Float) wrongKind(field, v, row);
      if (!std::isfinite(v.real)) finiteFloat(v.real, cellPath("rows", row, field));
      return w.floating(v.real);
    case FieldType::DateTime:
      if (v.kind != K::DateTime) wrongKind(field, v, row);
      if (!dateInRange(v.date())) dateText(v.date(), cellPath("rows", row, field));
      return w.date(v.date());
    case FieldType::Blob:
      if (v.kind != K::Blob) wrongKind(field, v, row);
      return w.blob(v.bytes);
  }
  wrongKind(field, v, row);
}

template <class W>
void writeCells(W& w, const std::vector<FieldDef>& fields, std::span<const Variant> values, const char* part,
                std::size_t row) {
  w.beginArray(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) writeCell(w, fields[k], values[k], part, row);
  w.endArray();
}

// `keys` holds the nameKey of each field before this one and takes this one's.
void checkField(const std::vector<FieldDef>& fields, std::size_t index, std::vector<std::uint64_t>& keys) {
  const FieldDef& f = fields[index];
  // The path is only worded for a fault: this runs for every field of every packet sent.
  auto path = [index] { return indexPath("fields", index); };
  if (f.name.empty()) fail(path(), "field has no name");
  if (firstInvalidUtf8(f.name) != std::string_view::npos) requireUtf8(f.name, path() + ".name");
  if (firstInvalidUtf8(f.origin) != std::string_view::npos) requireUtf8(f.origin, path() + ".origin");
  if (f.size < 0) fail(path(), "field '" + f.name + "' has a negative size " + std::to_string(f.size));
  const std::uint64_t key = nameKey(f.name);
  for (std::size_t k = 0; k < index; ++k)
    if (keys[k] == key && equalsIgnoreCase(fields[k].name, f.name))
      fail(path(), "field name '" + f.name + "' appears twice");
  keys.push_back(key);
}

// About the length of a row's text, from the field definitions alone (reading each cell to be
// exact would cost about what writing it does); the writer grows the text if it is more.
std::size_t rowTextEstimate(const std::vector<FieldDef>& fields) {
  std::size_t n = 2;
  for (const FieldDef& f : fields) {
    switch (f.type) {
      case FieldType::String:
        // A declared size is only an upper bound (and may be huge): capped, not trusted.
        n += std::min<std::size_t>(f.size > 0 ? static_cast<std::size_t>(f.size) : 16, 32) + 3;
        break;
      case FieldType::Integer:
      case FieldType::Float:
        n += 10;
        break;
      case FieldType::DateTime:
        n += 26;
        break;
      case FieldType::Blob:
        n += 48;
        break;
    }
  }
  return n;
}

void checkRowShape(const PacketRow& row, std::size_t index, std::size_t fieldCount) {
  if (row.values.size() != fieldCount)
    fail(indexPath("rows", index), "row has " + std::to_string(row.values.size()) + " cells for " +
                                       std::to_string(fieldCount) + " fields");
  const bool needsOriginal = carriesOriginal(row.kind);
  if (needsOriginal && row.original.size() != fieldCount)
    fail(indexPath("original", index), withArticle(rowKindName(row.kind)) + " row needs its " +
                                           std::to_string(fieldCount) + " original values; it has " +
                                           std::to_string(row.original.size()));
  if (!needsOriginal && !row.original.empty())
    fail(indexPath("original", index),
         withArticle(rowKindName(row.kind)) + " row carries no original values");
}

// The field definitions, checked before (checkField).
template <class W>
void writeFields(W& w, const std::vector<FieldDef>& fields) {
  w.beginArray(fields.size());
  for (const FieldDef& f : fields) {
    w.beginObject();
    w.key("name");
    w.text(f.name);
    w.key("origin");
    w.text(f.origin);
    w.key("required");
    w.boolean(f.required);
    w.key("size");
    w.integer(f.size);
    w.key("type");
    w.text(fieldTypeName(f.type));
    w.endObject();
  }
  w.endArray();
}

// Members in name order, as a json document prints them.
template <class W>
void writePacket(W& w, const DataPacket& packet) {
  const auto& fields = packet.fields;
  std::vector<std::uint64_t> keys;
  keys.reserve(fields.size());
  std::size_t fieldsText = 16;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    checkField(fields, i, keys);
    fieldsText += fields[i].name.size() + fields[i].origin.size() + 72;
  }
  std::size_t rowsWithCells = packet.rows.size();
  for (std::size_t i = 0; i < packet.rows.size(); ++i) {
    checkRowShape(packet.rows[i], i, fields.size());
    if (!packet.rows[i].original.empty()) ++rowsWithCells;
  }
  const bool change = packet.isChangePacket();
  w.expect(fieldsText + rowsWithCells * rowTextEstimate(fields) + (change ? packet.rows.size() * 12 : 0));

  w.beginObject();
  w.key("fields");
  writeFields(w, fields);
  if (change) {
    w.key("kinds");
    w.beginArray(packet.rows.size());
    for (const PacketRow& row : packet.rows) w.text(rowKindName(row.kind));
    w.endArray();
    w.key("original");
    w.beginArray(packet.rows.size());
    for (std::size_t i = 0; i < packet.rows.size(); ++i) {
      if (carriesOriginal(packet.rows[i].kind))
        writeCells(w, fields, packet.rows[i].original, "original", i);
      else
        w.null();
    }
    w.endArray();
  }
  w.key("rows");
  w.beginArray(packet.rows.size());
  for (std::size_t i = 0; i < packet.rows.size(); ++i)
    writeCells(w, fields, packet.rows[i].values, "rows", i);
  w.endArray();
  w.endObject();
}

template <class W, std::size_t N>
void writeTagged(W& w, const char (&tag)[N], const Variant& v) {
  w.beginObject();
  w.key(tag);
  if (v.kind() == VariantKind::DateTime)
    w.date(v.toDateTime());
  else
    w.blob(v.blobRef().bytes);
  w.endObject();
}

template <class W>
void writeValue(W& w, const Variant& v, int depth) {
  switch (v.kind()) {
    case VariantKind::Null:
      return w.null();
    case VariantKind::Bool:
      return w.boolean(v.asBoolStrict());
    case VariantKind::Int:
      return w.integer(v.toInt());
    case VariantKind::Float:
      return w.floating(finiteFloat(v.toFloat(), ""));
    case VariantKind::Text:
      requireUtf8(v.textRef(), "");
      return w.text(v.textRef());
    case VariantKind::DateTime:
      if (!dateInRange(v.toDateTime())) dateText(v.toDateTime(), "");
      return writeTagged(w, "$date", v);
    case VariantKind::Blob:
      return writeTagged(w, "$blob", v);
    case VariantKind::Array: {
      if (depth >= kMaxDepth) fail("", "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
      const auto& items = v.arrayRef();
      w.beginArray(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        try {
          writeValue(w, items[i], depth + 1);
        } catch (Failure& f) {
          prefixPath(f, "[" + std::to_string(i) + "]");
          throw;
        }
      }
      return w.endArray();
    }
    case VariantKind::Packet: {
      const Variant::PacketPtr packet = v.packetPtr();
      if (!packet) fail("", "the value is a data packet without content (null pointer)");
      w.beginObject();
      w.key("$packet");
      try {
        writePacket(w, *packet);
      } catch (Failure& f) {
        prefixPath(f, "$packet");
        throw;
      }
      return w.endObject();
    }
  }
  fail("", "unknown value kind");
}

// ---- decoding ------------------------------------------------------------------------------

template <class J>
std::string takeString(J& j) {
  if constexpr (std::is_const_v<J>)
    return j.template get_ref<const std::string&>();
  else
    return std::move(j.template get_ref<std::string&>());
}

const std::string& stringRef(const json& j) { return j.get_ref<const std::string&>(); }

constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::int64_t wholeNumber(const json& j, const std::string& path) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > kInt64Max) fail(path, "whole number " + j.dump() + " is out of range");
    return static_cast<std::int64_t>(u);
  }
  return j.get<std::int64_t>();
}

[[noreturn]] void badDate(const std::string& text, const std::string& path) {
  fail(path, "bad date '" + shortened(text) + "'; expected an ISO date such as 2026-12-18T10:30:00");
}

[[noreturn]] void badBase64(const std::string& text, std::size_t offset, const std::string& path) {
  fail(path, "bad base64 at offset " + std::to_string(offset) + " of " + std::to_string(text.size()));
}

DateTime parseDate(const std::string& text, const std::string& path) {
  if (auto d = DateTime::parseIso(text)) return *d;
  badDate(text, path);
}

Blob parseBlob(const std::string& text, const std::string& path) {
  std::size_t bad = 0;
  if (auto bytes = base64Decode(text, &bad)) return Blob{std::move(*bytes)};
  badBase64(text, bad, path);
}

const char* expectedCell(FieldType type) {
  switch (type) {
    case FieldType::String:
      return "a text";
    case FieldType::Integer:
      return "a whole number";
    case FieldType::Float:
      return "a number";
    case FieldType::DateTime:
      return "an ISO date text";
    case FieldType::Blob:
      return "a base64 text";
  }
  return "a value";
}

template <class J>
Variant decodeCell(J& j, const FieldDef& field, const char* part, std::size_t row) {
  switch (j.type()) {
    case json::value_t::null:
      return Variant();
    case json::value_t::string:
      switch (field.type) {
        case FieldType::String:
          return Variant(takeString(j));
        case FieldType::DateTime:
          if (auto d = DateTime::parseIso(stringRef(j))) return Variant(*d);
          badDate(stringRef(j), cellPath(part, row, field));
        case FieldType::Blob: {
          std::size_t bad = 0;
          if (auto bytes = base64Decode(stringRef(j), &bad)) return Variant(Blob{std::move(*bytes)});
          badBase64(stringRef(j), bad, cellPath(part, row, field));
        }
        default:
          break;
      }
      break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      if (field.type == FieldType::Integer) {
        if (j.is_number_unsigned() && j.template get<std::uint64_t>() > kInt64Max)
          fail(cellPath(part, row, field), "whole number " + j.dump() + " is out of range");
        return Variant(j.template get<std::int64_t>());
      }
      if (field.type == FieldType::Float)
        return Variant(j.is_number_unsigned() ? static_cast<double>(j.template get<std::uint64_t>())
                                              : static_cast<double>(j.template get<std::int64_t>()));
      break;
    case json::value_t::number_float:
      if (field.type == FieldType::Float) {
        const double d = j.template get<double>();
        if (!std::isfinite(d)) fail(cellPath(part, row, field), "the number is not finite");
        return Variant(d);
      }
      break;
    default:
      break;
  }
  fail(cellPath(part, row, field),
       std::string("expected ") + expectedCell(field.type) + ", found " + describe(j));
}

template <class J>
std::vector<Variant> decodeCells(J& j, const std::vector<FieldDef>& fields, const char* part,
                                 std::size_t row) {
  if (!j.is_array()) fail(indexPath(part, row), "expected an array of cells, found " + describe(j));
  if (j.size() != fields.size())
    fail(indexPath(part, row),
         "row has " + std::to_string(j.size()) + " cells for " + std::to_string(fields.size()) + " fields");
  std::vector<Variant> values;
  values.reserve(fields.size());
  std::size_t k = 0;
  for (auto& cell : j) {
    values.push_back(decodeCell(cell, fields[k], part, row));
    ++k;
  }
  return values;
}

FieldDef decodeField(const json& j, std::size_t index, const std::vector<FieldDef>& before) {
  const std::string path = indexPath("fields", index);
  if (!j.is_object()) fail(path, "expected a field object, found " + describe(j));
  FieldDef f;
  bool hasName = false, hasType = false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (key == "name") {
      if (!v.is_string() || stringRef(v).empty())
        fail(path + ".name", "expected a non-empty text, found " + describe(v));
      f.name = stringRef(v);
      hasName = true;
    } else if (key == "type") {
      if (!v.is_string()) fail(path + ".type", "expected a type name, found " + describe(v));
      const auto type = fieldTypeFromName(stringRef(v));
      if (!type)
        fail(path + ".type", "unknown field type '" + shortened(stringRef(v)) +
                                 "'; known are string, integer, float, datetime, blob");
      f.type = *type;
      hasType = true;
    } else if (key == "size") {
      // A document built in memory holds non-negative numbers as signed, a parsed one as unsigned.
      const bool fits = v.is_number_integer() && (v.is_number_unsigned() || v.get<std::int64_t>() >= 0) &&
                        v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
      if (!fits) fail(path + ".size", "expected a size of 0 or more, found " + describe(v));
      f.size = static_cast<int>(v.get<std::uint64_t>());
    } else if (key == "required") {
      if (!v.is_boolean()) fail(path + ".required", "expected true or false, found " + describe(v));
      f.required = v.get<bool>();
    } else if (key == "origin") {
      if (!v.is_string()) fail(path + ".origin", "expected a text, found " + describe(v));
      f.origin = stringRef(v);
    } else {
      fail(path, "unknown member '" + shortened(key) + "'");
    }
  }
  if (!hasName) fail(path, "member 'name' is missing");
  if (!hasType) fail(path, "field '" + f.name + "': member 'type' is missing");
  for (const auto& other : before)
    if (equalsIgnoreCase(other.name, f.name)) fail(path, "field name '" + f.name + "' appears twice");
  return f;
}

template <class J>
DataPacket decodePacketImpl(J& j) {
  if (!j.is_object()) fail("", "expected a data packet object, found " + describe(j));
  J* fields = nullptr;
  J* rows = nullptr;
  J* kinds = nullptr;
  J* original = nullptr;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "fields")
      fields = &it.value();
    else if (key == "rows")
      rows = &it.value();
    else if (key == "kinds")
      kinds = &it.value();
    else if (key == "original")
      original = &it.value();
    else
      fail("", "unknown member '" + shortened(key) + "'");
  }
  if (!fields) fail("", "member 'fields' is missing");
  if (!rows) fail("", "member 'rows' is missing");
  if (!fields->is_array()) fail("fields", "expected an array of fields, found " + describe(*fields));
  if (!rows->is_array()) fail("rows", "expected an array of rows, found " + describe(*rows));
  if (kinds && !original) fail("", "member 'original' is missing; a packet with 'kinds' needs it");
  if (original && !kinds) fail("original", "original values without 'kinds'");

  DataPacket packet;
  packet.fields.reserve(fields->size());
  for (const json& f : *fields) packet.fields.push_back(decodeField(f, packet.fields.size(), packet.fields));

  const std::size_t rowCount = rows->size();
  std::vector<RowKind> rowKinds(rowCount, RowKind::Unchanged);
  if (kinds) {
    if (!kinds->is_array()) fail("kinds", "expected an array of row kinds, found " + describe(*kinds));
    if (kinds->size() != rowCount)
      fail("kinds",
           "has " + std::to_string(kinds->size()) + " entries for " + std::to_string(rowCount) + " rows");
    if (!original->is_array()) fail("original", "expected an array, found " + describe(*original));
    if (original->size() != rowCount)
      fail("original",
           "has " + std::to_string(original->size()) + " entries for " + std::to_string(rowCount) + " rows");
    std::size_t i = 0;
    for (const json& k : *kinds) {
      const auto kind = k.is_string() ? rowKindFromName(stringRef(k)) : std::nullopt;
      if (!kind)
        fail(indexPath("kinds", i),
             "expected a row kind (unchanged, update, insert, delete), found " + describe(k));
      rowKinds[i++] = *kind;
    }
  }

  packet.rows.resize(rowCount);
  std::size_t i = 0;
  for (auto& cells : *rows) {
    packet.rows[i].kind = rowKinds[i];
    packet.rows[i].values = decodeCells(cells, packet.fields, "rows", i);
    ++i;
  }
  if (original) {
    i = 0;
    for (auto& cells : *original) {
      PacketRow& row = packet.rows[i];
      if (carriesOriginal(row.kind)) {
        if (!cells.is_array())
          fail(indexPath("original", i),
               withArticle(rowKindName(row.kind)) +
                   " row needs its original values; expected an array of cells, found " + describe(cells));
        row.original = decodeCells(cells, packet.fields, "original", i);
      } else if (!cells.is_null())
        fail(indexPath("original", i), withArticle(rowKindName(row.kind)) +
                                           " row has no original values; expected null, found " +
                                           describe(cells));
      ++i;
    }
  }
  return packet;
}

template <class J>
Variant decodeTagged(J& j, int depth) {
  if (j.size() != 1)
    fail("", j.empty()
                 ? std::string("an empty object is not a value; ") + kTagHelp
                 : "a tagged value has exactly one member, this object has " + std::to_string(j.size()));
  auto it = j.begin();
  const std::string& tag = it.key();
  auto& inner = it.value();
  if (tag == "$date") {
    if (!inner.is_string()) fail("$date", "expected an ISO date text, found " + describe(inner));
    return Variant(parseDate(stringRef(inner), "$date"));
  }
  if (tag == "$blob") {
    if (!inner.is_string()) fail("$blob", "expected a base64 text, found " + describe(inner));
    return Variant(parseBlob(stringRef(inner), "$blob"));
  }
  if (tag == "$packet") {
    if (depth >= kMaxDepth) fail("", "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
    try {
      return Variant(decodePacketImpl(inner));
    } catch (Failure& f) {
      prefixPath(f, "$packet");
      throw;
    }
  }
  fail("", "unknown tag '" + shortened(tag) + "'; " + kTagHelp);
}

template <class J>
Variant decodeValue(J& j, int depth) {
  switch (j.type()) {
    case json::value_t::null:
      return Variant();
    case json::value_t::boolean:
      return Variant(j.template get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return Variant(wholeNumber(j, ""));
    case json::value_t::number_float: {
      const double d = j.template get<double>();
      if (!std::isfinite(d)) fail("", "the number is not finite");
      return Variant(d);
    }
    case json::value_t::string:
      return Variant(takeString(j));
    case json::value_t::array: {
      if (depth >= kMaxDepth) fail("", "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
      Variant::Array items;
      items.reserve(j.size());
      for (auto& item : j) {
        try {
          items.push_back(decodeValue(item, depth + 1));
        } catch (Failure& f) {
          prefixPath(f, "[" + std::to_string(items.size()) + "]");
          throw;
        }
      }
      return Variant(std::move(items));
    }
    case json::value_t::object:
      return decodeTagged(j, depth);
    default:
      fail("", std::string("a JSON ") + j.type_name() + " is not a value");
  }
}

template <class F>
auto guarded(const char* subject, F&& body) {
  try {
    return body();
  } catch (const Failure& f) {
    throw PacketError(message(subject, f));
  } catch (const json::exception& e) {
    // Not expected once the checks above passed; reported with the subject rather than as a bare library
    // error.
    throw PacketError(std::string(subject) + ": " + e.what());
  }
}

json parseText(std::string_view text, const char* subject) {
  // The JSON reader takes a NUL byte for the end of the input and would accept what follows it;
  // JSON text holds none (a text carries it escaped).
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw PacketError(std::string(subject) + ": malformed JSON: a NUL byte at " + std::to_string(nul));
  }
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // parse_error for the syntax, out_of_range for a number too large for a double
    throw PacketError(std::string(subject) + ": malformed JSON: " + e.what());
  }
}

// ---- fast path for packet text -------------------------------------------------------------

// Reads packet text straight into a DataPacket, without building a JSON document first. It handles
// well-formed packets with "fields" ahead of "rows" and "original" (as the encoder writes them)
// and gives up on anything else, returning false from an event; the caller then decodes through
// the document, which accepts the same packets and words the error precisely. So this path never
// has to explain a failure, only to agree with the document path on what it accepts. The events
// come from json_scan::scan, which likewise gives up on any text it does not read exactly as the
// library would. The field objects and the rows, whose shape the fields tell, it reads itself with
// the scanner's pieces: a cell is read as its field's type wants, without a dispatch on the event.
class PacketSax {
 public:
  using string_t = json::string_t;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using binary_t = json::binary_t;

  // Field objects and rows are read by members() and elements() below, so the events only come
  // for the packet object, its member arrays and the kinds.
  bool null() {
    if (state_ != State::Original) return false;
    originals_.emplace_back();
    hasOriginal_.push_back(false);
    return true;
  }
  bool boolean(bool) { return false; }
  bool number_integer(number_integer_t) { return false; }
  bool number_unsigned(number_unsigned_t) { return false; }
  bool number_float(number_float_t, const string_t&) { return false; }
  bool string(std::string_view value) {
    if (state_ != State::Kinds) return false;
    const auto kind = rowKindFromName(value);
    if (!kind) return false;
    kinds_.push_back(*kind);
    return true;
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (state_ != State::Start) return false;
    state_ = State::Packet;
    return true;
  }
  bool key(std::string_view name) {
    if (state_ != State::Packet) return false;
    unsigned bit = 0;
    if (name == "fields") {
      bit = 1;
      next_ = State::Fields;
    } else if (name == "rows") {
      bit = 2;
      next_ = State::Rows;
    } else if (name == "kinds") {
      bit = 4;
      next_ = State::Kinds;
    } else if (name == "original") {
      bit = 8;
      next_ = State::Original;
    } else {
      return false;
    }
    if ((packetSeen_ & bit) != 0) return false;
    // Cells can only be read once the fields are known.
    if (bit != 1 && bit != 4 && !fieldsDone_) return false;
    packetSeen_ |= bit;
    return true;
  }
  bool end_object() {
    if (state_ != State::Packet) return false;
    state_ = State::Done;
    return true;
  }
  bool start_array(std::size_t) {
    switch (state_) {
      case State::Packet:
        if (next_ != State::Fields && next_ != State::Rows && next_ != State::Kinds &&
            next_ != State::Original)
          return false;
        state_ = next_;
        next_ = State::Packet;
        return true;
      case State::Rows:
        state_ = State::Row;
        return true;
      case State::Original:
        state_ = State::OriginalRow;
        return true;
      default:
        return false;
    }
  }
  bool end_array() {
    switch (state_) {
      case State::Rows:
      case State::Kinds:
      case State::Original:
        state_ = State::Packet;
        return true;
      default:
        return false;
    }
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // The field objects, and a row's cells by their field's type, are read here rather than
  // through the events, taking and refusing exactly what the events would.
  template <class Scanner>
  json_scan::Claim elements(Scanner& s) {
    if (state_ == State::Fields) {
      if (!readFields(s)) return json_scan::Claim::Refused;
      fieldsDone_ = true;
      state_ = State::Packet;
      return json_scan::Claim::Read;
    }
    if (state_ != State::Row && state_ != State::OriginalRow) return json_scan::Claim::Events;
    if (!readRow(s)) return json_scan::Claim::Refused;
    state_ = state_ == State::Row ? State::Rows : State::Original;
    return json_scan::Claim::Read;
  }

  // The packet, once the whole text was read; nullopt when the document path must decide.
  std::optional<DataPacket> finish() {
    if (state_ != State::Done || (packetSeen_ & 3) != 3) return std::nullopt;
    const bool hasKinds = (packetSeen_ & 4) != 0;
    if (hasKinds != ((packetSeen_ & 8) != 0)) return std::nullopt;
    if (hasKinds) {
      const std::size_t rows = packet_.rows.size();
      if (kinds_.size() != rows || originals_.size() != rows) return std::nullopt;
      for (std::size_t i = 0; i < rows; ++i) {
        if (carriesOriginal(kinds_[i]) != hasOriginal_[i]) return std::nullopt;
        packet_.rows[i].kind = kinds_[i];
        packet_.rows[i].original = std::move(originals_[i]);
      }
    }
    return std::move(packet_);
  }

 private:
  enum class State { Start, Packet, Fields, Rows, Row, Kinds, Original, OriginalRow, Done };

  // The field definitions of the last few packet shapes read on this thread, with their text:
  // a client reads answers of the same few shapes again and again, and comparing a text costs
  // far less than reading it. A text that starts the same as a remembered one holds the same
  // definitions, since the array ends where the remembered one did.
  struct FieldsMemo {
    std::string text;  // from after the opening bracket through the closing one
    std::vector<FieldDef> fields;
    std::vector<std::uint64_t> nameKeys;
    std::vector<FieldType> types;
    std::uint64_t keyBits = 0;
  };
  static constexpr std::size_t kMemos = 4;
  static constexpr std::size_t kMemoLimit = 16 * 1024;
  struct FieldsMemos {
    std::array<FieldsMemo, kMemos> entries;
    std::size_t next = 0;  // the entry to replace
  };
  static FieldsMemos& fieldsMemos() {
    thread_local FieldsMemos memos;
    return memos;
  }

  // The fields array after its opening bracket, through its closing one.
  template <class Scanner>
  bool readFields(Scanner& s) {
    const std::string_view rest = s.rest();
    FieldsMemos& memos = fieldsMemos();
    for (const FieldsMemo& memo : memos.entries) {
      if (memo.text.empty() || !rest.starts_with(memo.text)) continue;
      packet_.fields = memo.fields;
      nameKeys_ = memo.nameKeys;
      types_ = memo.types;
      keyBits_ = memo.keyBits;
      s.advance(memo.text.size());
      return true;
    }
    const bool read = readList(s, ']', [this](Scanner& item) {
      if (item.atEnd() || item.peek() != '{') return false;
      item.advance();
      return readField(item);
    });
    if (!read) return false;
    const auto length = static_cast<std::size_t>(s.rest().data() - rest.data());
    if (length <= kMemoLimit) {
      FieldsMemo& memo = memos.entries[memos.next];
      memos.next = (memos.next + 1) % kMemos;
      memo.text.assign(rest.data(), length);
      memo.fields = packet_.fields;
      memo.nameKeys = nameKeys_;
      memo.types = types_;
      memo.keyBits = keyBits_;
    }
    return true;
  }
  enum class Member : unsigned { Name, Type, Size, Required, Origin };

  // The field object after its opening brace, through its closing one, added to the packet.
  template <class Scanner>
  bool readField(Scanner& s) {
    if (packet_.fields.empty()) {
      // Fewer growth steps for the usual number of fields.
      packet_.fields.reserve(32);
      nameKeys_.reserve(32);
      types_.reserve(32);
    }
    // Built where it stays; a refused packet is dropped whole.
    FieldDef& field = packet_.fields.emplace_back();
    unsigned seen = 0;
    const bool read = readList(s, '}', [&](Scanner& item) {
      Member member{};
      if (!readMemberName(item, member)) return false;
      const unsigned bit = 1u << static_cast<unsigned>(member);
      if ((seen & bit) != 0) return false;
      seen |= bit;
      return readSeparator(item, ':') && readMember(item, member, field);
    });
    if (!read) return false;
    const unsigned needed =
        1u << static_cast<unsigned>(Member::Name) | 1u << static_cast<unsigned>(Member::Type);
    if ((seen & needed) != needed) return false;
    const std::uint64_t key = nameKey(field.name);
    // A bit per key, of its length and folded ends mixed: most names are told new without the
    // look through the keys so far.
    const std::uint64_t keyBit = std::uint64_t{1} << ((key * 0x9E3779B97F4A7C15ULL) >> 58);
    if ((keyBits_ & keyBit) != 0) {
      for (std::size_t k = 0; k < nameKeys_.size(); ++k)
        if (nameKeys_[k] == key && equalsIgnoreCase(packet_.fields[k].name, field.name)) return false;
    }
    keyBits_ |= keyBit;
    nameKeys_.push_back(key);
    types_.push_back(field.type);
    return true;
  }

  // The items of a list after its opening bracket, through `close`: none, or items with commas
  // between, each read by `readItem` from its first character.
  template <class Scanner, class ReadItem>
  [[gnu::always_inline]] static bool readList(Scanner& s, char close, ReadItem&& readItem) {
    s.skipSpace();
    if (s.atEnd()) return false;
    if (s.peek() == close) {
      s.advance();
      return true;
    }
    for (;;) {
      if (!readItem(s)) return false;
      if (!readSeparator(s, ',')) return readSeparator(s, close);
      s.skipSpace();
    }
  }

  // The separator `c`, with the space before it.
  template <class Scanner>
  [[gnu::always_inline]] static bool readSeparator(Scanner& s, char c) {
    if (!s.atEnd() && s.peek() == c) {
      s.advance();
      return true;
    }
    s.skipSpace();
    if (s.atEnd() || s.peek() != c) return false;
    s.advance();
    return true;
  }

  // A field member's name, at its opening quote.
  template <class Scanner>
  static bool readMemberName(Scanner& s, Member& member) {
    static constexpr std::pair<std::string_view, Member> members[] = {{"name", Member::Name},
                                                                      {"type", Member::Type},
                                                                      {"size", Member::Size},
                                                                      {"required", Member::Required},
                                                                      {"origin", Member::Origin}};
    // A name as the writer puts it, without escapes, is matched in the input as it lies.
    const std::string_view rest = s.rest();
    if (rest.size() < 2 || rest[0] != '"') return false;
    for (const auto& [text, m] : members) {
      if (rest.size() > text.size() + 1 && rest.substr(1, text.size()) == text &&
          rest[text.size() + 1] == '"') {
        member = m;
        s.advance(text.size() + 2);
        return true;
      }
    }
    std::string_view name;
    if (!s.readText(name)) return false;
    for (const auto& [text, m] : members) {
      if (name != text) continue;
      member = m;
      return true;
    }
    return false;
  }

  // The member's value, from the space before it on.
  template <class Scanner>
  static bool readMember(Scanner& s, Member member, FieldDef& field) {
    s.skipSpace();
    if (s.atEnd()) return false;
    const char c = s.peek();
    if (member == Member::Required) {
      if (c == 't' && s.readLiteral("true")) {
        field.required = true;
        return true;
      }
      if (c == 'f' && s.readLiteral("false")) {
        field.required = false;
        return true;
      }
      return false;
    }
    if (member == Member::Size) {
      json_scan::Number n;
      if (!s.readNumber(n) || n.kind != json_scan::Number::Kind::Unsigned ||
          n.whole > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return false;  // negative sizes go the slow way
      field.size = static_cast<int>(n.whole);
      return true;
    }
    std::string_view text;
    if (c != '"' || !s.readText(text)) return false;
    switch (member) {
      case Member::Name:
        if (text.empty()) return false;
        field.name = text;
        return true;
      case Member::Type: {
        const auto type = fieldTypeFromName(text);
        if (!type) return false;
        field.type = *type;
        return true;
      }
      default:
        field.origin = text;
        return true;
    }
  }

  // The row after its opening bracket, through its closing one, added to the packet or to the
  // original values.
  template <class Scanner>
  bool readRow(Scanner& s) {
    const std::size_t count = types_.size();
    std::vector<Variant> cells;
    cells.reserve(count);
    s.skipSpace();
    if (s.atEnd()) return false;
    if (s.peek() == ']') {
      s.advance();
    } else {
      for (std::size_t k = 0;; ++k) {
        if (k == count) return false;  // more cells than fields
        if (!readCell(s, k, cells)) return false;
        char c;
        if (!nextToken(s, c)) return false;
        s.advance();
        if (c == ']') break;
        if (c != ',') return false;
      }
    }
    if (cells.size() != count) return false;
    if (state_ == State::Row) {
      if (packet_.rows.empty()) packet_.rows.reserve(16);  // fewer growth steps for a small answer
      packet_.rows.push_back(PacketRow{RowKind::Unchanged, std::move(cells), {}});
    } else {
      originals_.push_back(std::move(cells));
      hasOriginal_.push_back(true);
    }
    return true;
  }

  // A date as the writer puts it, at its opening quote, read where it lies: the text ends at the
  // first quote, and the bytes before it hold no escape if they make a date. A column often
  // repeats its day, so the date last read in the field is tried first. False leaves the input
  // where it was, for the text to be read as any other.
  template <class Scanner>
  bool quickDate(Scanner& s, std::size_t field, std::vector<Variant>& cells) {
    const std::string_view rest = s.rest();
    LastDate unkept;
    LastDate& last = field < lastDates_.size() ? lastDates_[field] : unkept;
    const std::size_t n = last.text.size();
    if (n != 0 && rest.size() > n + 1 && rest[n + 1] == '"' &&
        json_scan::detail::sameBytes(rest.data() + 1, last.text.data(), n)) {
      s.advance(n + 2);
      cells.emplace_back(last.value);
      return true;
    }
    for (const std::size_t length : {std::size_t{10}, std::size_t{19}, std::size_t{16}, std::size_t{23}}) {
      if (rest.size() <= length + 1 || rest[length + 1] != '"') continue;
      const auto d = DateTime::parseIso(rest.substr(1, length));
      if (!d) return false;
      last = {rest.substr(1, length), *d};
      s.advance(length + 2);
      cells.emplace_back(*d);
      return true;
    }
    return false;
  }

  // Likewise a blob: no character of the base64 alphabet is escaped or ends a text, so when the
  // bytes up to the first quote decode, they were the text.
  template <class Scanner>
  static bool quickBlob(Scanner& s, std::vector<Variant>& cells) {
    const std::string_view rest = s.rest();
    const void* quote = std::memchr(rest.data() + 1, '"', rest.size() - 1);
    if (!quote) return false;
    const auto length = static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data() - 1);
    auto bytes = base64Decode(rest.substr(1, length));
    if (!bytes) return false;
    s.advance(length + 2);
    cells.emplace_back(Blob{std::move(*bytes)});
    return true;
  }

  // The first character of the next token, past any space, in `c`; false at the end of the input.
  // Written text has no space between the tokens: the character is tested before any skipping.
  template <class Scanner>
  [[gnu::always_inline]] static bool nextToken(Scanner& s, char& c) {
    if (s.atEnd()) return false;
    c = s.peek();
    if (static_cast<unsigned char>(c) > ' ') return true;
    s.skipSpace();
    if (s.atEnd()) return false;
    c = s.peek();
    return true;
  }

  // One cell, from the space before it on.
  template <class Scanner>
  bool readCell(Scanner& s, std::size_t field, std::vector<Variant>& cells) {
    const FieldType type = types_[field];
    char c;
    if (!nextToken(s, c)) return false;
    if (c == '"') {
      if (type == FieldType::DateTime && quickDate(s, field, cells)) return true;
      if (type == FieldType::Blob && quickBlob(s, cells)) return true;
      std::string_view text;
      if (!s.readText(text)) return false;
      switch (type) {
        case FieldType::String:
          cells.emplace_back(text);
          return true;
        case FieldType::DateTime: {
          const auto d = DateTime::parseIso(text);
          if (!d) return false;
          cells.emplace_back(*d);
          return true;
        }
        case FieldType::Blob: {
          auto bytes = base64Decode(text);
          if (!bytes) return false;
          cells.emplace_back(Blob{std::move(*bytes)});
          return true;
        }
        default:
          return false;
      }
    }
    if (c == 'n') {
      if (!s.readLiteral("null")) return false;
      cells.emplace_back();
      return true;
    }
    json_scan::Number n;
    if (!s.readNumber(n)) return false;
    if (type == FieldType::Float) {
      switch (n.kind) {
        case json_scan::Number::Kind::Real:
          if (!std::isfinite(n.real)) return false;
          cells.emplace_back(n.real);
          return true;
        case json_scan::Number::Kind::Integer:
          cells.emplace_back(static_cast<double>(n.integer));
          return true;
        case json_scan::Number::Kind::Unsigned:
          cells.emplace_back(static_cast<double>(n.whole));
          return true;
      }
    }
    if (type != FieldType::Integer || n.kind == json_scan::Number::Kind::Real) return false;
    if (n.kind == json_scan::Number::Kind::Integer) {
      cells.emplace_back(std::int64_t{n.integer});
      return true;
    }
    if (n.whole > kInt64Max) return false;
    cells.emplace_back(static_cast<std::int64_t>(n.whole));
    return true;
  }

  State state_ = State::Start;
  State next_ = State::Packet;
  unsigned packetSeen_ = 0;
  bool fieldsDone_ = false;
  DataPacket packet_;
  // Per field so far: the nameKey and the type; and a bit for each key (see readField).
  std::vector<std::uint64_t> nameKeys_;
  std::uint64_t keyBits_ = 0;
  std::vector<FieldType> types_;
  // Per field (of the first ones), the date text last read in it, where it lies in the input,
  // and its value. Kept in place rather than in a buffer of their own: that buffer, allocated per
  // packet, made big packets fault their pages in anew on every read.
  struct LastDate {
    std::string_view text;
    DateTime value;
  };
  std::array<LastDate, 64> lastDates_{};
  std::vector<RowKind> kinds_;
  std::vector<std::vector<Variant>> originals_;
  std::vector<bool> hasOriginal_;
};

std::optional<DataPacket> fastPacketFromText(std::string_view text) {
  PacketSax sax;
  if (!json_scan::scan(text, sax)) return std::nullopt;
  return sax.finish();
}

// The same for a generic value: arrays and tagged values are read here, a tagged packet through a
// PacketSax fed with the events inside {"$packet":...}. Gives up (returns false) like PacketSax.
class ValueSax {
 public:
  using string_t = json::string_t;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using binary_t = json::binary_t;

  bool null() { return packet_ ? packet_->null() : scalar(Variant()); }
  bool boolean(bool v) { return packet_ ? packet_->boolean(v) : scalar(Variant(v)); }
  bool number_integer(number_integer_t v) {
    return packet_ ? packet_->number_integer(v) : scalar(Variant(std::int64_t{v}));
  }
  bool number_unsigned(number_unsigned_t v) {
    if (packet_) return packet_->number_unsigned(v);
    return v <= kInt64Max && scalar(Variant(static_cast<std::int64_t>(v)));
  }
  bool number_float(number_float_t v, const string_t& s) {
    if (packet_) return packet_->number_float(v, s);
    return std::isfinite(v) && scalar(Variant(v));
  }
  bool string(std::string_view v) {
    if (packet_) return packet_->string(v);
    if (stack_.empty() || stack_.back().isArray) return scalar(Variant(std::string(v)));
    Frame& tag = stack_.back();
    if (tag.hasValue) return false;
    if (tag.tag == Tag::Date) {
      const auto d = DateTime::parseIso(v);
      return d && setTagValue(Variant(*d));
    }
    if (tag.tag == Tag::Blob) {
      auto bytes = base64Decode(v);
      return bytes && setTagValue(Variant(Blob{std::move(*bytes)}));
    }
    return false;
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t n) {
    if (packet_) {
      ++packetDepth_;
      return packet_->start_object(n);
    }
    if (!stack_.empty() && !stack_.back().isArray) {
      // Only a packet tag takes an object.
      Frame& tag = stack_.back();
      if (tag.tag != Tag::Packet || tag.hasValue) return false;
      packet_.emplace();
      packetDepth_ = 1;
      return packet_->start_object(n);
    }
    return push(false);
  }
  bool key(std::string_view name) {
    if (packet_) return packet_->key(name);
    if (stack_.empty() || stack_.back().isArray) return false;
    Frame& tag = stack_.back();
    if (tag.tag != Tag::None) return false;  // a second member
    if (name == "$date")
      tag.tag = Tag::Date;
    else if (name == "$blob")
      tag.tag = Tag::Blob;
    else if (name == "$packet")
      tag.tag = Tag::Packet;
    else
      return false;
    return true;
  }
  bool end_object() {
    if (packet_) {
      if (!packet_->end_object()) return false;
      if (--packetDepth_ > 0) return true;
      std::optional<DataPacket> packet = packet_->finish();
      packet_.reset();
      return packet && setTagValue(Variant(std::move(*packet)));
    }
    if (stack_.empty() || stack_.back().isArray || !stack_.back().hasValue) return false;
    Variant value = std::move(stack_.back().value);
    stack_.pop_back();
    return emit(std::move(value));
  }
  bool start_array(std::size_t n) {
    if (packet_) {
      ++packetDepth_;
      return packet_->start_array(n);
    }
    if (!stack_.empty() && !stack_.back().isArray) return false;  // no tag takes an array
    return push(true);
  }
  bool end_array() {
    if (packet_) {
      --packetDepth_;
      return packet_->end_array();
    }
    if (stack_.empty() || !stack_.back().isArray) return false;
    Variant value(std::move(stack_.back().items));
    stack_.pop_back();
    return emit(std::move(value));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // A packet's fields and rows, read by the packet's reader; what it reads through the closing
  // bracket ends a level of the packet, as end_array would.
  template <class Scanner>
  json_scan::Claim elements(Scanner& s) {
    if (!packet_) return json_scan::Claim::Events;
    const json_scan::Claim claim = packet_->elements(s);
    if (claim == json_scan::Claim::Read) --packetDepth_;
    return claim;
  }

  std::optional<Variant> finish() {
    if (!done_ || !stack_.empty() || packet_) return std::nullopt;
    return std::move(result_);
  }

 private:
  enum class Tag { None, Date, Blob, Packet };
  struct Frame {
    bool isArray = false;
    Variant::Array items;  // an array's
    Tag tag = Tag::None;   // a tagged value's
    bool hasValue = false;
    Variant value;
  };

  // Deep nesting is left to the document path, which names the limit.
  bool push(bool isArray) {
    if (stack_.size() >= kMaxDepth / 2) return false;
    stack_.emplace_back().isArray = isArray;
    return true;
  }
  // A plain value: an element of an array, or the whole value; a tag takes only what string() gives it.
  bool scalar(Variant v) {
    if (!stack_.empty() && !stack_.back().isArray) return false;
    return emit(std::move(v));
  }
  bool setTagValue(Variant v) {
    Frame& tag = stack_.back();
    tag.value = std::move(v);
    tag.hasValue = true;
    return true;
  }
  bool emit(Variant v) {
    if (stack_.empty()) {
      if (done_) return false;
      result_ = std::move(v);
      done_ = true;
      return true;
    }
    Frame& top = stack_.back();
    if (!top.isArray) return false;
    top.items.push_back(std::move(v));
    return true;
  }

  std::vector<Frame> stack_;
  std::optional<PacketSax> packet_;
  int packetDepth_ = 0;
  Variant result_;
  bool done_ = false;
};

std::optional<Variant> fastVariantFromText(std::string_view text) {
  // A packet answer, as the writer puts it, is read by a PacketSax directly: ValueSax would only
  // pass each event on to one.
  constexpr std::string_view packetTag = R"({"$packet":)";
  if (text.starts_with(packetTag)) {
    const std::string_view inner = text.substr(packetTag.size());
    PacketSax packetSax;
    std::size_t used = 0;
    if (json_scan::scanValue(inner, packetSax, used) && used < inner.size() && inner[used] == '}' &&
        inner.find_first_not_of(" \t\n\r", used + 1) == std::string_view::npos) {
      if (auto packet = packetSax.finish()) return Variant(std::move(*packet));
    }
  }
  ValueSax sax;
  if (!json_scan::scan(text, sax)) return std::nullopt;
  return sax.finish();
}

}  // namespace

nlohmann::json encodeVariant(const Variant& value) {
  return guarded("cannot encode value", [&] {
    DocumentWriter w;
    writeValue(w, value, 0);
    return std::move(w.result);
  });
}

Variant decodeVariant(const nlohmann::json& document) {
  return guarded("cannot decode value", [&] { return decodeValue(document, 0); });
}

Variant decodeVariant(nlohmann::json&& document) {
  return guarded("cannot decode value", [&] { return decodeValue(document, 0); });
}

nlohmann::json encodePacket(const DataPacket& packet) {
  return guarded("cannot encode data packet", [&] {
    DocumentWriter w;
    writePacket(w, packet);
    return std::move(w.result);
  });
}

DataPacket decodePacket(const nlohmann::json& document) {
  return guarded("cannot decode data packet", [&] { return decodePacketImpl(document); });
}

DataPacket decodePacket(nlohmann::json&& document) {
  return guarded("cannot decode data packet", [&] { return decodePacketImpl(document); });
}

std::string packetToText(const DataPacket& packet) {
  return guarded("cannot encode data packet", [&] {
    std::string out;
    TextWriter w(out);
    writePacket(w, packet);
    w.finish();
    return out;
  });
}

DataPacket packetFromText(std::string_view text) {
  if (auto packet = fastPacketFromText(text)) return std::move(*packet);
  return decodePacket(parseText(text, "cannot decode data packet"));
}

std::string variantToText(const Variant& value) {
  return guarded("cannot encode value", [&] {
    std::string out;
    TextWriter w(out);
    writeValue(w, value, 0);
    w.finish();
    return out;
  });
}

PacketLayout::PacketLayout(std::vector<FieldDef> fields) : fields_(std::move(fields)) {
  guarded("cannot encode data packet", [&] {
    std::vector<std::uint64_t> keys;
    keys.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) checkField(fields_, i, keys);
    TextWriter w(fieldsText_);
    writeFields(w, fields_);
    w.finish();
    return 0;
  });
  rowEstimate_ = rowTextEstimate(fields_);
}

struct PacketTextWriter::Impl {
  Impl(std::string& out, const PacketLayout& l, bool t) : layout(l), tagged(t), w(out, false) {}
  const PacketLayout& layout;
  bool tagged;
  TextWriter w;
  std::size_t rows = 0;
  std::optional<std::size_t> orderField;
  // Where each row's text lies (its separator excluded) and its cell of the order field.
  struct RowSpan {
    std::size_t begin;
    std::size_t end;
    CellView key;
  };
  std::vector<RowSpan> spans;
  bool finished = false;
};

PacketTextWriter::PacketTextWriter(std::string& out, const PacketLayout& layout, Form form,
                                   std::size_t expectedRows)
    : impl_(std::make_unique<Impl>(out, layout, form == Form::Tagged)) {
  TextWriter& w = impl_->w;
  w.expect(layout.fieldsText().size() + 32 + expectedRows * layout.rowEstimate());
  if (impl_->tagged) {
    w.beginObject();
    w.key("$packet");
  }
  w.beginObject();
  w.key("fields");
  w.raw(layout.fieldsText());
  w.key("rows");
  w.beginArray(expectedRows);
}

PacketTextWriter::~PacketTextWriter() = default;

void PacketTextWriter::orderRowsBy(std::size_t field) {
  if (impl_->rows > 0) throw std::logic_error("PacketTextWriter::orderRowsBy: rows were written already");
  if (field >= impl_->layout.fields().size())
    throw std::out_of_range("PacketTextWriter::orderRowsBy: no field " + std::to_string(field));
  impl_->orderField = field;
}

void PacketTextWriter::addRow(std::span<const Variant> cells) {
  add(
      cells.size(),
      [&](std::size_t row) { writeCells(impl_->w, impl_->layout.fields(), cells, "rows", row); },
      [&](std::size_t field) { return CellView::of(cells[field]); });
}

void PacketTextWriter::addRow(std::span<const CellView> cells) {
  add(
      cells.size(),
      [&](std::size_t row) {
        const auto& fields = impl_->layout.fields();
        TextWriter& w = impl_->w;
        w.beginArray(fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k) writeViewCell(w, fields[k], cells[k], row);
        w.endArray();
      },
      [&](std::size_t field) { return cells[field]; });
}

template <class WriteRow, class KeyOf>
void PacketTextWriter::add(std::size_t cellCount, WriteRow&& writeRow, KeyOf&& keyOf) {
  Impl& m = *impl_;
  if (m.finished) throw std::logic_error("PacketTextWriter::addRow: the packet is finished");
  const auto& fields = m.layout.fields();
  const std::size_t row = m.rows;
  guarded("cannot encode data packet", [&] {
    if (cellCount != fields.size())
      fail(indexPath("rows", row), "row has " + std::to_string(cellCount) + " cells for " +
                                       std::to_string(fields.size()) + " fields");
    const std::size_t before = m.w.written();
    writeRow(row);
    if (m.orderField) {
      // Only the number is kept: a text the view shows may be gone by the end.
      CellView key = keyOf(*m.orderField);
      if (!key.isNull()) key = CellView::ofFloat(key.toFloat());
      m.spans.push_back({before + (row > 0 ? 1 : 0), m.w.written(), key});
    }
    return 0;
  });
  ++m.rows;
}

void PacketTextWriter::finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  m.finished = true;
  auto before = [](const Impl::RowSpan& a, const Impl::RowSpan& b) {
    return CellView::numberBefore(a.key, b.key);
  };
  if (!std::is_sorted(m.spans.begin(), m.spans.end(), before)) {
    // Rows keep their texts; only their places change, so the length stays what it is.
    std::vector<std::size_t> order(m.spans.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return before(m.spans[a], m.spans[b]); });
    const std::size_t from = m.spans.front().begin;
    const std::string copy(m.w.data() + from, m.w.written() - from);
    char* out = m.w.mutableData() + from;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0) *out++ = ',';
      const Impl::RowSpan& span = m.spans[order[i]];
      std::memcpy(out, copy.data() + (span.begin - from), span.end - span.begin);
      out += span.end - span.begin;
    }
  }
  m.w.endArray();
  m.w.endObject();
  if (m.tagged) m.w.endObject();
  m.w.finish();
}

Variant variantFromText(std::string_view text) {
  if (auto value = fastVariantFromText(text)) return std::move(*value);
  return decodeVariant(parseText(text, "cannot decode value"));
}

}  // namespace dlv
