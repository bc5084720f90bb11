/*
 * Checks the codec that turns values and data packets into JSON text and back, along two paths
 * that must agree: the text writer and reader (variantToText, packetFromText) and the document
 * pair over nlohmann::json (encodeVariant, decodePacket). A typical test writes with one path,
 * reads with the other and compares through valueDiff and packetDiff, which call each other for
 * nested content and answer an empty string when nothing differs. Refusals are caught by the error
 * helpers and compared as text. Generated inputs start from fixed seeds, so a failing input comes
 * again on the next run.
 */
#include "core/packet_codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/client_data_set.h"

namespace dlv {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// ---- helpers -------------------------------------------------------------------------------

std::string packetDiff(const DataPacket& a, const DataPacket& b);

// Empty when both values are the same kind and the same value (floats to the bit, arrays and
// packets element by element); Variant's own == lets a whole number equal a float, which would
// hide a kind lost on the way.
std::string valueDiff(const Variant& a, const Variant& b) {
  // Must stand before the switch: the branches below read b as the kind found in a.
  if (a.kind() != b.kind())
    return std::string(variantKindName(a.kind())) + " " + a.debugString() + " became " +
           variantKindName(b.kind()) + " " + b.debugString();
  switch (a.kind()) {
    case VariantKind::Float:
      // Comparing bits tells -0.0 from 0.0, which == calls equal, and would let a NaN match
      // itself, which == never does.
      return std::bit_cast<std::uint64_t>(a.toFloat()) == std::bit_cast<std::uint64_t>(b.toFloat())
                 ? ""
                 : a.debugString() + " became " + b.debugString();
    case VariantKind::Array: {
      const auto& x = a.arrayRef();
      const auto& y = b.arrayRef();
      if (x.size() != y.size())
        return "array of " + std::to_string(x.size()) + " became " + std::to_string(y.size());
      // Stops at the first difference and puts the index in front at each level, so a difference
      // in element 0 of element 2 reads "[2] [0] ...".
      for (std::size_t i = 0; i < x.size(); ++i)
        if (auto d = valueDiff(x[i], y[i]); !d.empty())
          return std::string("[") + std::to_string(i) + "] " + d;
      return "";
    }
    case VariantKind::Packet:
      return packetDiff(a.packetRef(), b.packetRef());
    // For the remaining kinds == is enough, because the kinds are already known to be the same.
    default:
      return a == b ? "" : a.debugString() + " became " + b.debugString();
  }
}

std::string cellsDiff(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  // The loop below indexes b with a's positions, so the sizes have to match first.
  if (a.size() != b.size()) return std::to_string(a.size()) + " cells became " + std::to_string(b.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    if (auto d = valueDiff(a[k], b[k]); !d.empty()) return "cell " + std::to_string(k) + ": " + d;
  return "";
}

// Compares from the outside in: definitions, row count, then each row's kind, values and
// originals. Only the first difference is reported, so a wrong definition hides differences in the
// cells.
std::string packetDiff(const DataPacket& a, const DataPacket& b) {
  if (a.fields != b.fields) return "field definitions differ";
  if (a.rows.size() != b.rows.size())
    return std::to_string(a.rows.size()) + " rows became " + std::to_string(b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const std::string row = "row " + std::to_string(i) + " ";
    if (a.rows[i].kind != b.rows[i].kind) return row + "kind " + rowKindName(a.rows[i].kind) + " changed";
    if (auto d = cellsDiff(a.rows[i].values, b.rows[i].values); !d.empty()) return row + d;
    if (auto d = cellsDiff(a.rows[i].original, b.rows[i].original); !d.empty()) return row + "original " + d;
  }
  return "";
}

// Left-out parts are zero, so dt(2026, 12, 18) is midnight; the last argument is milliseconds.
DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return DateTime::fromParts(y, mo, d, h, mi, s, ms);
}

std::string allBytes() {
  // Built by appending, since a literal would end at its first NUL byte. The counter is an int
  // because a char could not count to 256.
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

FieldDef field(std::string name, FieldType type, int size = 0, bool required = false,
               std::string origin = {}) {
  return FieldDef{std::move(name), type, size, required, std::move(origin)};
}

// A change packet with every field type and every row kind.
DataPacket sampleChangePacket() {
  DataPacket p;
  p.fields = {field("NUMERO", FieldType::String, 10, true, "DELIVERY.NUMERO"),
              field("QTDE", FieldType::Float), field("NRITEM", FieldType::Integer),
              field("DTHRINC", FieldType::DateTime),
              field("MEMO", FieldType::Blob, 0, false, "DELIVERY.TXOBS")};
  // The first row is unchanged and has no originals; its memo is null, which must stay apart from
  // an empty blob.
  p.rows.push_back(
      {RowKind::Unchanged, {"1001", 2.5, Variant(std::int64_t{1}), dt(2026, 12, 18), Variant()}, {}});
  // The originals differ from the values in the quantity, in the 250 milliseconds and in the memo,
  // so swapping the two sets or losing the fraction of a second would show.
  p.rows.push_back(
      {RowKind::Updated,
       {"1002", 3.25, Variant(std::int64_t{2}), dt(2026, 12, 18, 10, 30, 0, 250), Blob{"{\\rtf1}"}},
       {"1002", 3.0, Variant(std::int64_t{2}), dt(2026, 12, 18, 10, 30), Blob{"{\\rtf1 old}"}}});
  // An inserted row has no originals, and here only its first cell is filled, so a null passes
  // through every other field type.
  p.rows.push_back({RowKind::Inserted, {"1003", Variant(), Variant(), Variant(), Variant()}, {}});
  // Edge values of each type: an empty text that is not null, a float zero, a negative whole
  // number, the last millisecond of a day, and a blob with a NUL and a 0xFF byte.
  const std::vector<Variant> gone = {"", 0.0, Variant(std::int64_t{-7}), dt(1999, 1, 1, 23, 59, 59, 999),
                                     Blob{std::string("\0\xff", 2)}};
  // A deleted row must bring both sets in full length, so the same cells serve as values and as
  // originals.
  p.rows.push_back({RowKind::Deleted, gone, gone});
  return p;
}

template <class F>
std::string errorOf(F&& body) {
  // Only PacketError is caught. Any other exception leaves the helper and fails the test, which
  // keeps the promise that the codec refuses with that type alone. The marker for no error
  // contains none of the expected fragments.
  try {
    body();
  } catch (const PacketError& e) {
    return e.what();
  }
  return "(no error)";
}

// The same for reading a packet text; the packet itself is dropped, as only the refusal matters.
std::string decodeError(const std::string& text) {
  try {
    packetFromText(text);
  } catch (const PacketError& e) {
    return e.what();
  }
  return "(no error)";
}

// The counterpart for a single value, whose messages begin with "cannot decode value" instead of
// "cannot decode data packet".
std::string valueDecodeError(const std::string& text) {
  try {
    variantFromText(text);
  } catch (const PacketError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- base64 --------------------------------------------------------------------------------

TEST(Base64, KnownVectorsAndEveryByte) {
  // One, two and three bytes show the three endings: two padding signs, one, none.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64Encode(bytes), text);
    EXPECT_EQ(base64Decode(text), bytes) << text;
  }
  const std::string bytes = allBytes();
  // Here length is where the tail starts, not how long it is. The tails have 256, 219, 182, 145,
  // 108, 71 and 34 bytes; 37 leaves 1 when divided by 3, so every padding form comes up.
  for (std::size_t length = 0; length <= bytes.size(); length += 37)
    EXPECT_EQ(base64Decode(base64Encode(bytes.substr(length))), bytes.substr(length)) << length;
}

TEST(Base64, RefusesNonCanonicalText) {
  struct Case {
    const char* text;
    std::size_t badOffset;
  };
  // The offset is the text's length when that is no multiple of four, otherwise the place of the
  // first wrong character. In "Zh==" the h stands for 33, binary 100001, whose low four bits
  // belong to no byte and must be zero, so offset 1 is named. In "Zm9=" the 9 stands for 61,
  // binary 111101, and its low two bits break the same rule at offset 2.
  const Case cases[] = {{"Zg=", 3},
                        {"Zg", 2},
                        {"Z===", 1},
                        {"Zh==", 1},
                        {"Zm9=", 2},
                        {"Zm9v\n", 5},
                        {"Zm=v", 2},
                        {"====", 0},
                        {"Zm9v====", 4},
                        {"Zm 9", 2},
                        {"Zm9\xc3", 3},
                        // a stranger or padding in a group before the last
                        {"Zm*vZm9v", 2},
                        {"Zm9vZ=9vZm9v", 5},
                        {"Zg==Zm9v", 2},
                        {"\xffm9vZm9v", 0}};
  for (const auto& c : cases) {
    // Larger than any offset expected here, so a decoder that refuses without setting the offset
    // is noticed.
    std::size_t bad = 999;
    EXPECT_EQ(base64Decode(c.text, &bad), std::nullopt) << c.text;
    EXPECT_EQ(bad, c.badOffset) << c.text;
  }
}

// A character at a time, as base64 is defined: the bytes, or the offset of the first character
// found wrong (the length when it is not a multiple of four).
std::pair<std::optional<std::string>, std::size_t> referenceBase64Decode(const std::string& text) {
  // A character's position in this string is its six-bit value.
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return {std::nullopt, text.size()};
  std::string out;
  for (std::size_t group = 0; group < text.size(); group += 4) {
    // Padding is allowed in the final group alone, so the reference must know when it has reached
    // it.
    const bool last = group + 4 == text.size();
    std::uint32_t n = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[group + k];
      std::uint32_t v = 0;
      if (last && c == '=' && k >= 2) {
        // A padding sign in third place needs another in fourth: "Zm=v" is refused at offset 2,
        // the sign itself, not at the v behind it.
        if (k == 2 && text[group + 3] != '=') return {std::nullopt, group + k};
        ++padding;
      } else {
        const auto at = alphabet.find(c);
        if (c == '\0' || at == std::string::npos) return {std::nullopt, group + k};
        v = static_cast<std::uint32_t>(at);
      }
      // Padding shifts in six zero bits like any character, so after four steps n always holds 24
      // bits and the bytes sit at fixed places.
      n = n << 6 | v;
    }
    // With two padding signs only the top eight bits are data. For "Zh==" the 33 leaves 0x1000 in
    // the low sixteen, so the second character is reported.
    if (padding == 2 && (n & 0xFFFF) != 0) return {std::nullopt, group + 1};
    // With one padding sign the low eight bits must be zero. For "Zm9=" the 61 leaves 0x40 there,
    // so the third character is reported.
    if (padding == 1 && (n & 0xFF) != 0) return {std::nullopt, group + 2};
    out += static_cast<char>(n >> 16 & 0xFF);
    if (padding < 2) out += static_cast<char>(n >> 8 & 0xFF);
    if (padding < 1) out += static_cast<char>(n & 0xFF);
  }
  return {out, 0};
}

// Whole groups are decoded four characters at a time: a stranger in any place of any group, and
// every length, must come out as one character at a time would have it.
TEST(Base64, DecodesAsOneCharacterAtATimeWould) {
  std::mt19937 random(4648);
  // The NUL is added as a string of its own because the literal would end at it. The list also has
  // the padding sign, the two characters of the URL alphabet, blanks and bytes above 0x7F.
  const std::string strangers = std::string("=*-_ .\n\x80\xff") + std::string(1, '\0');
  // Seventy bytes make 96 characters, 24 groups, and the lengths on the way give every remainder
  // of three.
  for (std::size_t length = 0; length <= 70; ++length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(random() & 0xFF);
    const std::string text = base64Encode(bytes);
    EXPECT_EQ(base64Decode(text), bytes) << length;
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (const char stranger : strangers) {
        std::string bad = text;
        bad[at] = stranger;
        // A changed text is not always wrong: a padding sign may be replaced by itself, for
        // instance. So the reference decides whether bytes or a refusal are due.
        const auto [expected, expectedOffset] = referenceBase64Decode(bad);
        std::size_t offset = 999;
        const auto decoded = base64Decode(bad, &offset);
        ASSERT_EQ(decoded, expected) << bad;
        // The offset has a meaning only when the text is refused.
        if (!expected) {
          ASSERT_EQ(offset, expectedOffset) << bad;
        }
      }
    }
  }
}

// ---- generic values ------------------------------------------------------------------------

TEST(PacketCodecValue, RoundTripsEveryKindWithItsKind) {
  const DataPacket packet = sampleChangePacket();
  // One array around a date and 62 more around that make 63 arrays; the date's own tagged object
  // is the 64th level of the text. This is the deep end that must still pass, while the refusal
  // test below goes beyond it.
  Variant nested = Variant::Array{dt(2026, 12, 18, 0, 0, 0, 1)};
  for (int i = 0; i < 62; ++i) nested = Variant::Array{nested};
  struct Case {
    const char* name;
    Variant value;
    const char* text;  // expected JSON text; nullptr: not checked
  };
  // The texts fix the form on the wire. A whole float keeps ".0", or it would come back as a whole
  // number. A date drops its time at midnight and its fraction when there are no milliseconds.
  // Dates, blobs and packets are objects with one tag, so a plain text that merely looks like a
  // tag or a date stays a quoted text.
  const Case cases[] = {
      {"null", Variant(), "null"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"zero", 0, "0"},
      {"negative", -42, "-42"},
      {"int64 max", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {"int64 min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {"whole float keeps its kind", 3.0, "3.0"},
      {"negative zero", -0.0, "-0.0"},
      {"tenth", 0.1, "0.1"},
      {"sum not a tenth", 0.1 + 0.2, "0.30000000000000004"},
      {"third", 1.0 / 3.0, nullptr},
      {"largest", std::numeric_limits<double>::max(), nullptr},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), nullptr},
      {"huge exponent", 1e300, nullptr},
      {"empty text is not null", "", "\"\""},
      {"text", "Manutenção de Delivery ✈ 😀", nullptr},
      {"text with NUL", Variant(std::string("a\0b", 3)), "\"a\\u0000b\""},
      {"control characters and quotes", "\x01\x1f\"\\\b\f\n\r\t\x7f/",
       "\"\\u0001\\u001f\\\"\\\\\\b\\f\\n\\r\\t\x7f/\""},
      {"text that looks like a date tag", R"({"$date":"2026-12-18"})", R"("{\"$date\":\"2026-12-18\"}")"},
      {"text that is a tag name", "$packet", "\"$packet\""},
      {"text that looks like a date", "2026-12-18", "\"2026-12-18\""},
      {"date at midnight", dt(2026, 12, 18), R"({"$date":"2026-12-18"})"},
      {"date with time", dt(2026, 12, 18, 10, 30), R"({"$date":"2026-12-18T10:30:00"})"},
      {"date with milliseconds", dt(2026, 12, 18, 10, 30, 0, 250), R"({"$date":"2026-12-18T10:30:00.250"})"},
      {"first representable date", dt(0, 1, 1), R"({"$date":"0000-01-01"})"},
      {"last representable moment", dt(9999, 12, 31, 23, 59, 59, 999),
       R"({"$date":"9999-12-31T23:59:59.999"})"},
      {"date before 1970", dt(1969, 12, 31, 23, 59, 59, 1), nullptr},
      {"empty blob", Blob{}, R"({"$blob":""})"},
      {"blob with NUL and 0xFF", Blob{std::string("\0\xff", 2)}, R"({"$blob":"AP8="})"},
      {"blob of every byte", Blob{allBytes()}, nullptr},
      {"empty array", Variant::Array{}, "[]"},
      {"mixed nested array",
       Variant::Array{1, 1.5, "x", Variant(), Variant::Array{dt(2026, 1, 2), Blob{"z"}}, false},
       R"([1,1.5,"x",null,[{"$date":"2026-01-02"},{"$blob":"eg=="}],false])"},
      {"packet", packet, nullptr},
      {"packets in an array, as a server answer", Variant::Array{packet, DataPacket{}, "ok"}, nullptr},
      {"arrays nested 63 deep", nested, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = variantToText(c.value);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    // Each value makes the trip from writer to reader on the text path and on the document path,
    // and the last check crosses over by giving the written text to the document reader.
    EXPECT_EQ(valueDiff(c.value, variantFromText(text)), "");
    EXPECT_EQ(valueDiff(c.value, decodeVariant(encodeVariant(c.value))), "");
    // The text writer and the document say the same, and so do the text reader and the document reader.
    EXPECT_EQ(json::parse(text), encodeVariant(c.value));
    EXPECT_EQ(valueDiff(c.value, decodeVariant(json::parse(text))), "");
  }
}

// The JSON reader takes a NUL byte for the end of its input: what follows must not pass unseen.
TEST(PacketCodecValue, TextWithANulByteIsRefused) {
  // A reader that stopped at the NUL would see a complete [4,2] and miss the stray bracket behind
  // it.
  EXPECT_THROW(variantFromText(std::string("[4,2]") + std::string(1, '\0') + "]"), PacketError);
  EXPECT_THROW(variantFromText(std::string("1") + std::string(1, '\0')), PacketError);
  // Written as an escape, a NUL is ordinary content and must arrive as a byte of the text.
  EXPECT_EQ(variantFromText("\"a\\u0000b\""), Variant(std::string("a\0b", 3)));
}

TEST(PacketCodecValue, RefusesWhatCannotComeBack) {
  // Seventy arrays are past the limit of 64, so the writer must refuse the value itself instead of
  // leaving it to the receiver.
  Variant deep = 1;
  for (int i = 0; i < 70; ++i) deep = Variant::Array{deep};
  struct Case {
    const char* name;
    Variant value;
    const char* fragment;
  };
  // The two dates are one millisecond outside the range at either end. Byte positions count from
  // 0: in "caf\xe9" byte 3 is the fourth. The path [1][1] leads through the outer array to the
  // element of the inner one.
  const Case cases[] = {
      {"NaN", std::nan(""), "cannot encode value: NaN cannot be sent"},
      {"infinity", -std::numeric_limits<double>::infinity(), "infinite float cannot be sent"},
      {"NaN deep in an array", Variant::Array{1, Variant::Array{2, std::nan("")}}, "at [1][1]: NaN"},
      {"invalid UTF-8", "caf\xe9", "text is not valid UTF-8 (byte 3 of 4)"},
      {"overlong UTF-8", "\xc0\xaf", "not valid UTF-8 (byte 0"},
      {"UTF-16 surrogate in UTF-8", "\xed\xa0\x80", "not valid UTF-8"},
      {"date after the year 9999", DateTime::fromMillis(253402300800000), "outside the years 0000-9999"},
      {"date before the year 0", DateTime::fromMillis(-62167219200001), "outside the years 0000-9999"},
      {"packet without content", Variant(Variant::PacketPtr{}), "without content"},
      {"too deep", deep, "nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole messages are compared between the two writers, so they must agree on the wording and
    // the place and not just on refusing.
    const std::string textError = errorOf([&] { variantToText(c.value); });
    EXPECT_THAT(textError, HasSubstr(c.fragment));
    EXPECT_EQ(errorOf([&] { encodeVariant(c.value); }), textError);
  }
}

TEST(PacketCodecValue, MalformedInputNamesWhatAndWhere) {
  // The brackets are balanced, so depth is the only thing that can be wrong with this text.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  struct Case {
    std::string text;
    const char* fragment;
  };
  // A text can fail as JSON, as a tag or as content. 30 February has the right shape and fails on
  // the calendar, while 18/12/2026 fails on the shape. 18446744073709551615 fits an unsigned
  // 64-bit number but not the signed one a value holds. An overflowing float is reported with the
  // JSON library's own error number.
  const Case cases[] = {
      {"[1,2", "cannot decode value: malformed JSON"},
      {"-1e309", "cannot decode value: malformed JSON: [json.exception.out_of_range.406]"},
      {"{}", "an empty object is not a value; objects are tagged"},
      {R"({"a":1})", "unknown tag 'a'"},
      {R"({"$date":"2026-12-18","$blob":""})", "exactly one member, this object has 2"},
      {R"({"$date":5})", "at $date: expected an ISO date text, found number 5"},
      {R"({"$date":"2026-02-30"})", "at $date: bad date '2026-02-30'"},
      {R"({"$date":"18/12/2026"})", "bad date '18/12/2026'"},
      {R"({"$blob":"abc"})", "at $blob: bad base64 at offset 3 of 3"},
      {R"({"$blob":null})", "at $blob: expected a base64 text, found null"},
      {"18446744073709551615", "whole number 18446744073709551615 is out of range"},
      {R"([1,[2,{"$packet":{"fields":[]}}]])", "at [1][1].$packet: member 'rows' is missing"},
      {R"([{"$packet":{"fields":[{"name":"A","type":"string"}],"rows":[[1]]}}])",
       "at [0].$packet.rows[0] field 'A' (string): expected a text, found number 1"},
      {deep, "nested deeper than 64 levels"},
  };
  for (const auto& c : cases) EXPECT_THAT(valueDecodeError(c.text), HasSubstr(c.fragment)) << c.text;
}

// ---- packets -------------------------------------------------------------------------------

TEST(PacketCodec, PlainPacketShape) {
  DataPacket p;
  p.fields = {field("NUMERO", FieldType::String, 10, false, "DELIVERY.NUMERO"),
              field("QTDE", FieldType::Float, 0, true)};
  p.rows.push_back({RowKind::Unchanged, {"1001", 2.5}, {}});
  p.rows.push_back({RowKind::Unchanged, {Variant(), 0.0}, {}});
  // The exact text is part of the protocol. Members come in alphabetical order, and size, required
  // and origin are written even at their defaults. Without changed rows there is no "kinds" and no
  // "original" member, and the 0.0 keeps its fraction.
  EXPECT_EQ(
      packetToText(p),
      R"({"fields":[{"name":"NUMERO","origin":"DELIVERY.NUMERO","required":false,"size":10,"type":"string"},)"
      R"({"name":"QTDE","origin":"","required":true,"size":0,"type":"float"}],)"
      R"("rows":[["1001",2.5],[null,0.0]]})");
}

TEST(PacketCodec, ChangePacketShapeAndRoundTrip) {
  const DataPacket p = sampleChangePacket();
  const json j = encodePacket(p);
  // Changed rows bring two more members, each with one entry per row. The kind names are those of
  // the wire: "update" for Updated, not the name of the enumerator.
  EXPECT_EQ(j.at("kinds"), json::parse(R"(["unchanged","update","insert","delete"])"));
  ASSERT_EQ(j.at("original").size(), 4u);
  // Unchanged and inserted rows hold their place with null, so that an index means the same row in
  // all three lists.
  EXPECT_TRUE(j.at("original")[0].is_null());
  // Cells carry no tags: the field's type tells a date or a blob from a text, so both are written
  // as bare texts here, unlike the tagged form of a single value.
  EXPECT_EQ(j.at("original")[1], json::parse(R"(["1002",3.0,2,"2026-12-18T10:30:00","e1xydGYxIG9sZH0="])"));
  EXPECT_TRUE(j.at("original")[2].is_null());
  EXPECT_EQ(j.at("rows")[3], json::parse(R"(["",0.0,-7,"1999-01-01T23:59:59.999","AP8="])"));

  EXPECT_EQ(packetDiff(p, decodePacket(j)), "");
  EXPECT_EQ(packetDiff(p, packetFromText(packetToText(p))), "");
  // A copy given away as an rvalue, since the decoder may then take the content instead of copying
  // it; the result must be the same.
  json movable = j;
  EXPECT_EQ(packetDiff(p, decodePacket(std::move(movable))), "");
}

TEST(PacketCodec, CellsRoundTripPerFieldType) {
  struct Case {
    const char* name;
    FieldDef field;
    std::vector<Variant> cells;
    std::vector<Variant> expected;  // empty: the cells themselves
  };
  // The float field is the one case where cells change on the way: it accepts whole numbers and
  // gives floats back, so the expected cells are listed apart. -9007199254740992 is minus 2 to the
  // 53rd, which a double holds exactly.
  const Case cases[] = {
      {"string",
       field("DSSERVICO", FieldType::String, 50),
       {"", "Refeição quente", std::string("a\0b", 3), R"({"$date":"x"})", "  spaced  ",
        std::string(5000, 'x')},
       {}},
      {"integer",
       field("NRITEM", FieldType::Integer),
       {0, -1, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()},
       {}},
      {"float",
       field("VRTOTSERVR", FieldType::Float),
       {0.0, -0.0, 0.1, 1234567.89, 1.0 / 3.0, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), -1e-300},
       {}},
      {"whole numbers in a float field come back as floats",
       field("QTDE", FieldType::Float),
       {Variant(std::int64_t{3}), Variant(std::int64_t{-9007199254740992})},
       {3.0, -9007199254740992.0}},
      {"datetime",
       field("DTHRPLAVOOPV", FieldType::DateTime),
       {dt(2026, 12, 18), dt(2026, 12, 18, 10, 30), dt(2026, 12, 18, 10, 30, 15, 1),
        dt(1900, 2, 28, 0, 0, 0, 999), dt(0, 1, 1), dt(9999, 12, 31, 23, 59, 59, 999)},
       {}},
      {"blob",
       field("TXOBS", FieldType::Blob),
       {Blob{}, Blob{std::string(1, '\0')}, Blob{"\xff"}, Blob{allBytes()},
        Blob{"{\\rtf1\\ansi Observação}"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataPacket p;
    p.fields = {c.field};
    for (const auto& v : c.cells) p.rows.push_back({RowKind::Unchanged, {v}, {}});
    // A null cell is added for every type, as null is valid whatever the field holds.
    p.rows.push_back({RowKind::Unchanged, {Variant()}, {}});
    DataPacket expected = p;
    // With no expected cells given the loop does not run and the packet is compared with itself as
    // built.
    for (std::size_t i = 0; i < c.expected.size(); ++i) expected.rows[i].values[0] = c.expected[i];
    EXPECT_EQ(packetDiff(expected, packetFromText(packetToText(p))), "");
    EXPECT_EQ(json::parse(packetToText(p)), encodePacket(p));
  }
}

TEST(PacketCodec, ChangePacketOfADataSetSurvivesTheTrip) {
  DataPacket loaded;
  loaded.fields = {field("NUMERO", FieldType::String, 10), field("QTDE", FieldType::Float),
                   field("DTHRINC", FieldType::DateTime)};
  for (int i = 0; i < 4; ++i)
    loaded.rows.push_back({RowKind::Unchanged, {std::to_string(1000 + i), 1.5 * i, dt(2026, 12, 18, i)}, {}});
  ClientDataSet cds("cdsServicoDel");
  // The loaded rows pass through the codec too, so the edits start from decoded cells.
  cds.loadPacket(packetFromText(packetToText(loaded)));
  cds.edit();
  cds.fieldByName("QTDE").setAsFloat(7.125);
  cds.post();
  cds.last();
  cds.remove();
  cds.append();
  // QTDE is not assigned, so a change packet with an unfilled cell is covered as well.
  cds.fieldByName("NUMERO").setAsString("2000");
  cds.fieldByName("DTHRINC").setAsDateTime(dt(2026, 12, 19, 8, 0, 0, 5));
  cds.post();

  const DataPacket change = cds.changePacket();
  // Row 1000 updated, row 1003 deleted and row 2000 inserted; the two rows between are not part of
  // the change.
  ASSERT_EQ(change.rows.size(), 3u);
  const DataPacket back = packetFromText(packetToText(change));
  EXPECT_EQ(packetDiff(change, back), "");
  // The row kinds have to survive, or the receiver would take the changes for plain content.
  EXPECT_TRUE(back.isChangePacket());
  EXPECT_EQ(packetDiff(cds.snapshot(), packetFromText(packetToText(cds.snapshot()))), "");
}

TEST(PacketCodec, EncodingRefusesWhatCannotComeBack) {
  // Puts one cell into one field, so the message can only be about that cell, at rows[0].
  auto withCell = [](FieldType type, Variant v) {
    DataPacket p;
    p.fields = {field("CAMPO", type)};
    p.rows.push_back({RowKind::Unchanged, {std::move(v)}, {}});
    return p;
  };
  DataPacket twoFields;
  twoFields.fields = {field("A", FieldType::String), field("B", FieldType::Float)};
  // A good row goes first, so the faulty one has to be reported as rows[1]; a message that always
  // said 0 would fail.
  auto withRow = [&](PacketRow row) {
    DataPacket p = twoFields;
    p.rows = {PacketRow{RowKind::Unchanged, {"x", 1.0}, {}}, std::move(row)};
    return p;
  };
  // The names differ only in case and the data set looks fields up without regard to case, so the
  // pair counts as a duplicate.
  DataPacket duplicate;
  duplicate.fields = {field("NUMERO", FieldType::String), field("numero", FieldType::Float)};
  DataPacket unnamed;
  unnamed.fields = {field("", FieldType::String)};
  DataPacket negative;
  negative.fields = {field("A", FieldType::String, -1)};

  struct Case {
    const char* name;
    DataPacket packet;
    const char* fragment;
  };
  // The kind rules seen from the sender's side. Float fields take whole numbers, but no other
  // mismatch is converted. Updated and deleted rows need as many originals as there are fields,
  // and an inserted row must have none.
  const Case cases[] = {
      {"NaN in a float field", withCell(FieldType::Float, std::nan("")),
       "at rows[0] field 'CAMPO' (float): NaN cannot be sent"},
      {"infinity", withCell(FieldType::Float, std::numeric_limits<double>::infinity()), "infinite float"},
      {"text in a float field", withCell(FieldType::Float, "1,5"),
       "rows[0] field 'CAMPO' (float): a float field cannot hold a text"},
      {"number in a string field", withCell(FieldType::String, 5),
       "a string field cannot hold a whole number"},
      {"float in an integer field", withCell(FieldType::Integer, 1.5),
       "an integer field cannot hold a float"},
      {"text in a datetime field", withCell(FieldType::DateTime, "2026-12-18"),
       "a datetime field cannot hold a text"},
      {"text in a blob field", withCell(FieldType::Blob, "bytes"), "a blob field cannot hold a text"},
      {"invalid UTF-8 text", withCell(FieldType::String, "S\xe3o Paulo"),
       "(string): text is not valid UTF-8"},
      {"date out of range",
       withCell(FieldType::DateTime, DateTime::fromMillis(std::numeric_limits<std::int64_t>::max())),
       "outside the years 0000-9999"},
      {"short row", withRow({RowKind::Unchanged, {"x"}, {}}), "at rows[1]: row has 1 cells for 2 fields"},
      {"update without originals", withRow({RowKind::Updated, {"x", 2.0}, {}}),
       "at original[1]: an update row needs its 2 original values; it has 0"},
      {"delete with short originals", withRow({RowKind::Deleted, {"x", 2.0}, {"x"}}),
       "a delete row needs its 2"},
      {"insert with originals", withRow({RowKind::Inserted, {"x", 2.0}, {"x", 2.0}}),
       "at original[1]: an insert row carries no original values"},
      {"bad original cell", withRow({RowKind::Updated, {"x", 2.0}, {"x", "2"}}),
       "at original[1] field 'B' (float): a float field cannot hold a text"},
      {"duplicate field names", duplicate, "at fields[1]: field name 'numero' appears twice"},
      {"field without a name", unnamed, "at fields[0]: field has no name"},
      {"negative size", negative, "negative size -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string textError = errorOf([&] { packetToText(c.packet); });
    EXPECT_THAT(textError, HasSubstr("cannot encode data packet"));
    EXPECT_THAT(textError, HasSubstr(c.fragment));
    // The document writer must give the same message as the text writer, word for word.
    EXPECT_EQ(errorOf([&] { encodePacket(c.packet); }), textError);
  }
}

TEST(PacketCodec, MalformedInputNamesWhatAndWhere) {
  const std::string f2 =
      R"("fields":[{"name":"NUMERO","type":"string","size":10},{"name":"QTDE","type":"float"}])";
  // One field of each type in a fixed order, so a wrong cell of any type can be tried at a known
  // place.
  const std::string f5 = R"("fields":[{"name":"NUMERO","type":"string"},{"name":"QTDE","type":"float"},)"
                         R"({"name":"NRITEM","type":"integer"},{"name":"DTHR","type":"datetime"},)"
                         R"({"name":"DADOS","type":"blob"}])";
  const std::string okRow = R"(["1",1.5,1,"2026-12-18",""])";
  // The good row stands before the one under test, so faults have to be reported at rows[1].
  auto row5 = [&](const std::string& cells) {
    return "{" + f5 + R"(,"rows":[)" + okRow + "," + cells + "]}";
  };
  struct Case {
    std::string text;
    const char* fragment;
  };
  // Ordered from the outside in: broken JSON, the packet's members, field definitions, row shapes,
  // cells, and last the row kinds with their originals. Unknown members are refused, not skipped.
  // "kinds" and "original" are valid only together and with one entry per row. 9223372036854775808
  // is one past the largest signed 64-bit number, and 3000000000 is past what a size can hold.
  const Case cases[] = {
      {"", "malformed JSON"},
      {"{" + f2 + R"(,"rows":[["1",)", "malformed JSON: [json.exception.parse_error.101]"},
      {"{" + f2 + R"(,"rows":[]} trailing)", "malformed JSON"},
      {"\"caf\xe9\"", "malformed JSON"},
      {"{" + f2 + R"(,"rows":[["1",1e400]]})",
       "malformed JSON: [json.exception.out_of_range.406] number overflow"},
      {"[1,2]", "cannot decode data packet: expected a data packet object, found an array of 2"},
      {R"({"rows":[]})", "member 'fields' is missing"},
      {"{" + f2 + "}", "member 'rows' is missing"},
      {"{" + f2 + R"(,"rows":[],"extra":1})", "unknown member 'extra'"},
      {R"({"fields":{},"rows":[]})", "at fields: expected an array of fields, found an object"},
      {"{" + f2 + R"(,"rows":{}})", "at rows: expected an array of rows"},
      {R"({"fields":[5],"rows":[]})", "at fields[0]: expected a field object, found number 5"},
      {R"({"fields":[{"type":"string"}],"rows":[]})", "at fields[0]: member 'name' is missing"},
      {R"({"fields":[{"name":"","type":"string"}],"rows":[]})",
       "at fields[0].name: expected a non-empty text"},
      {R"({"fields":[{"name":"A"}],"rows":[]})", "at fields[0]: field 'A': member 'type' is missing"},
      {R"({"fields":[{"name":"A","type":"money"}],"rows":[]})",
       "at fields[0].type: unknown field type 'money'"},
      {R"({"fields":[{"name":"A","type":7}],"rows":[]})", "at fields[0].type: expected a type name"},
      {R"({"fields":[{"name":"A","type":"string","size":-1}],"rows":[]})",
       "at fields[0].size: expected a size"},
      {R"({"fields":[{"name":"A","type":"string","size":2.5}],"rows":[]})", "at fields[0].size"},
      {R"({"fields":[{"name":"A","type":"string","size":3000000000}],"rows":[]})", "at fields[0].size"},
      {R"({"fields":[{"name":"A","type":"string","required":"S"}],"rows":[]})",
       "at fields[0].required: expected true or false, found text \"S\""},
      {R"({"fields":[{"name":"A","type":"string","origin":1}],"rows":[]})", "at fields[0].origin"},
      {R"({"fields":[{"name":"A","type":"string","width":1}],"rows":[]})",
       "at fields[0]: unknown member 'width'"},
      {R"({"fields":[{"name":"A","type":"string"},{"name":"a","type":"float"}],"rows":[]})",
       "at fields[1]: field name 'a' appears twice"},
      {"{" + f2 + R"(,"rows":[["1",1],"x"]})", "at rows[1]: expected an array of cells, found text \"x\""},
      {"{" + f2 + R"(,"rows":[["1",1],["2"]]})", "at rows[1]: row has 1 cells for 2 fields"},
      {"{" + f2 + R"(,"rows":[["1",1,2]]})", "at rows[0]: row has 3 cells for 2 fields"},
      {row5(R"([5,1.5,1,"2026-12-18",""])"),
       "at rows[1] field 'NUMERO' (string): expected a text, found number 5"},
      {row5(R"(["1","1.5",1,"2026-12-18",""])"),
       "rows[1] field 'QTDE' (float): expected a number, found text"},
      {row5(R"(["1",true,1,"2026-12-18",""])"),
       "rows[1] field 'QTDE' (float): expected a number, found true"},
      {row5(R"(["1",1.5,1.5,"2026-12-18",""])"),
       "rows[1] field 'NRITEM' (integer): expected a whole number, found number 1.5"},
      {row5(R"(["1",1.5,9223372036854775808,"2026-12-18",""])"),
       "rows[1] field 'NRITEM' (integer): whole number 9223372036854775808 is out of range"},
      {row5(R"(["1",1.5,1,"2026-02-30",""])"), "rows[1] field 'DTHR' (datetime): bad date '2026-02-30'"},
      {row5(R"(["1",1.5,1,"2026-12-18T25:00:00",""])"), "field 'DTHR' (datetime): bad date"},
      {row5(R"(["1",1.5,1,20261218,""])"),
       "field 'DTHR' (datetime): expected an ISO date text, found number"},
      {row5(R"(["1",1.5,1,"2026-12-18","AP8"])"),
       "rows[1] field 'DADOS' (blob): bad base64 at offset 3 of 3"},
      {row5(R"(["1",1.5,1,"2026-12-18","A*8="])"), "field 'DADOS' (blob): bad base64 at offset 1"},
      {row5(R"(["1",1.5,1,"2026-12-18",[]])"),
       "field 'DADOS' (blob): expected a base64 text, found an array"},
      {row5(R"(["1",1.5,1,"2026-12-18",{"$blob":""}])"), "field 'DADOS' (blob): expected a base64 text"},
      {"{" + f2 + R"(,"rows":[["1",1],["2",2]],"kinds":["update"],"original":[["1",1],null]})",
       "at kinds: has 1 entries for 2 rows"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["update"],"original":[]})",
       "at original: has 0 entries for 1 rows"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["changed"],"original":[null]})",
       "at kinds[0]: expected a row kind (unchanged, update, insert, delete), found text \"changed\""},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":"update","original":[null]})", "at kinds: expected an array"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["insert"]})", "member 'original' is missing"},
      {"{" + f2 + R"(,"rows":[["1",1]],"original":[null]})", "at original: original values without 'kinds'"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["update"],"original":[null]})",
       "at original[0]: an update row needs its original values; expected an array of cells, found null"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["delete"],"original":[["1"]]})",
       "at original[0]: row has 1 cells for 2 fields"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["insert"],"original":[["1",1]]})",
       "at original[0]: an insert row has no original values; expected null"},
      {"{" + f2 + R"(,"rows":[["1",1]],"kinds":["update"],"original":[["1","x"]]})",
       "at original[0] field 'QTDE' (float): expected a number"},
  };
  for (const auto& c : cases) EXPECT_THAT(decodeError(c.text), HasSubstr(c.fragment)) << c.text;
}

TEST(PacketCodec, DecodesMembersInAnyOrder) {
  const DataPacket expected = sampleChangePacket();
  const json j = encodePacket(expected);
  // Members written in reverse order: rows and originals ahead of the fields they need.
  std::string text = "{";
  // A comma goes before a member once something follows the opening brace: at size 1 the text is
  // still just "{".
  for (const char* member : {"rows", "original", "kinds", "fields"})
    text += std::string(text.size() > 1 ? "," : "") + "\"" + member + "\":" + j.at(member).dump();
  text += "}";
  EXPECT_EQ(packetDiff(expected, packetFromText(text)), "");
  // Space, tabs and line ends between tokens and "type" ahead of "name" must not matter to the
  // reader.
  const std::string spaced =
      "\n{ \"fields\" : [ { \"type\":\"string\", \"name\":\"A\" } ],\t\"rows\":[ [ \"x\" ] ] }\n";
  EXPECT_EQ(packetFromText(spaced).rows.at(0).values.at(0), Variant("x"));
}

TEST(PacketCodec, DecodesOptionalFieldMembersAndUnchangedKinds) {
  const DataPacket p = packetFromText(
      R"({"fields":[{"name":"A","type":"string"}],"rows":[["x"],[null]],"kinds":["unchanged","unchanged"],)"
      R"("original":[null,null]})");
  ASSERT_EQ(p.fields.size(), 1u);
  // Left-out size, required and origin read as 0, false and empty.
  EXPECT_EQ(p.fields[0], field("A", FieldType::String));
  // What makes a change packet is a changed row, not the presence of "kinds"; here every row is
  // unchanged.
  EXPECT_FALSE(p.isChangePacket());
  // The text written back need not equal the one read, but its content must.
  EXPECT_EQ(packetDiff(p, packetFromText(packetToText(p))), "");
}

// Arbitrary damage to a valid packet must end in a PacketError or in a packet that survives
// its own round trip; anything else (another exception, a crash under the sanitizers) fails.
TEST(PacketCodec, MutatedInputNeverEscapesAsAnythingButPacketError) {
  // Even rounds damage a packet text and odd ones a value text that has the same packet inside an
  // array, so both entry points are covered.
  const std::string valid = packetToText(sampleChangePacket());
  const std::string validValue =
      variantToText(Variant::Array{sampleChangePacket(), dt(2026, 12, 18, 1), Blob{"ab"}});
  // Mostly characters that mean something in JSON, so that edits hit the structure; 0xFF and the
  // two bytes of a c with cedilla disturb the UTF-8. The NUL is appended on its own because the
  // literal would end at it.
  std::string alphabet = "{}[]\",:0123456789.-eE$ntfaulr\\\xff\xc3\xa7";
  alphabet += '\0';
  std::mt19937 random(20261218);
  // Gives 0 to n - 1. It must not be called with 0, since n - 1 would wrap to the largest size.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int decoded = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = round % 2 == 0 ? valid : validValue;
    const int edits = 1 + static_cast<int>(pick(3));
    // An earlier erase or cut can leave nothing, and then there is no position left to pick.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = pick(text.size());
      // Five kinds of damage: replace a character, remove up to 8, insert one, repeat a piece of
      // up to 12 from elsewhere in the text, or cut the rest off.
      switch (pick(5)) {
        case 0:
          text[at] = alphabet[pick(alphabet.size())];
          break;
        case 1:
          text.erase(at, 1 + pick(8));
          break;
        case 2:
          text.insert(at, 1, alphabet[pick(alphabet.size())]);
          break;
        case 3:
          text.insert(at, text.substr(pick(text.size()), 1 + pick(12)));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    // Only the first decode may refuse; once it accepted, a PacketError from the checks escapes
    // the test and fails it.
    if (round % 2 == 0) {
      // Holds the result outside the try block, so the checks after it are not covered by the
      // catch.
      std::optional<DataPacket> p;
      try {
        p = packetFromText(text);
      } catch (const PacketError&) {
        continue;  // the expected outcome for most mutations
      }
      // What was accepted must be writable again and read back the same; a value that can be read
      // but not sent on would show here.
      ASSERT_EQ(packetDiff(*p, packetFromText(packetToText(*p))), "") << text;
      // The text reader and the document reader must accept the same packets, with the same content.
      ASSERT_EQ(packetDiff(*p, decodePacket(json::parse(text))), "") << text;
    } else {
      std::optional<Variant> v;
      try {
        v = variantFromText(text);
      } catch (const PacketError&) {
        continue;
      }
      ASSERT_EQ(valueDiff(*v, variantFromText(variantToText(*v))), "") << text;
      ASSERT_EQ(valueDiff(*v, decodeVariant(json::parse(text))), "") << text;
    }
    // Reached only by texts that were accepted, since a refusal continues with the next round.
    ++decoded;
  }
  // Some mutations (inside a text, a digit for a digit) leave valid input; the loop must reach both outcomes.
  EXPECT_GT(decoded, 0);
  // A count of 4000 would mean that no damage was ever refused.
  EXPECT_LT(decoded, 4000);
}

// ---- the text reader and writer against the document ones ---------------------------------

// The text reader must take every text as the document reader does, to the kind and the bit.
void expectSameAsDocument(const std::string& text) {
  // Read first and outside any try, so a text that the text reader refuses ends the calling test
  // with the exception.
  const Variant fromText = variantFromText(text);
  EXPECT_EQ(valueDiff(decodeVariant(json::parse(text)), fromText), "") << text;
}

TEST(PacketCodecText, ReadsEveryEscapeAndUtf8Form) {
  struct Case {
    std::string json;
    std::string text;
  };
  // Hex digits may have either case. A surrogate pair joins into one character: D83D and DE00 give
  // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8. D800 DC00 and DBFF DFFF are the
  // first and the last character that need a pair.
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e7\u00E7\u20ac")", "A\xc3\xa7\xc3\xa7\xe2\x82\xac"},
      {R"("\u0000x")", std::string("\0x", 2)},
      {R"("\uD83D\uDE00 \ud800\udc00 \uDBFF\uDFFF")", "\xf0\x9f\x98\x80 \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"},
      {"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \x7f\"",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \x7f"},
      {R"("plain then \n escape then plain")", "plain then \n escape then plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(variantFromText(c.json), Variant(c.text)) << c.json;
    expectSameAsDocument(c.json);
    // The same text as a cell of a string field, which is read by the field's type and not as a
    // free value.
    const std::string packet = R"({"fields":[{"name":"T","type":"string"}],"rows":[[)" + c.json + "]]}";
    EXPECT_EQ(packetFromText(packet).rows.at(0).values.at(0), Variant(c.text)) << packet;
  }
}

TEST(PacketCodecText, RefusesBadEscapesAndUtf8) {
  // Surrogates that are alone, doubled or in the wrong order; escapes with a bad digit, too few
  // digits or an unknown letter; control characters left unescaped; bytes that are no UTF-8, among
  // them an overlong form and 0xF4 0x90, which would lie past U+10FFFF; and texts that never
  // close.
  const std::string cases[] = {
      R"("\uD800")",
      R"("\uD800x")",
      R"("\uD800\u0041")",
      R"("\uD800\uD800")",
      R"("\uDC00")",
      R"("\uDFFF\uD800")",
      R"("\u12G4")",
      R"("\u12")",
      R"("\x")",
      R"("\)",
      R"("\U0041")",
      "\"tab\there\"",
      std::string("\"nul\0\"", 6),
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xe2\x82\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\x80\"",
      "\"open",
      "\"\xf0\x9f\x98\"",
      "'single'",
  };
  for (const auto& c : cases) {
    EXPECT_THAT(valueDecodeError(c), HasSubstr("cannot decode value: malformed JSON")) << c;
    // Inside a packet an unclosed text runs on over the brackets that follow it, so it must still
    // end as malformed and not as a longer text.
    const std::string packet = R"({"fields":[{"name":"T","type":"string"}],"rows":[[)" + c + "]]}";
    EXPECT_THAT(decodeError(packet), HasSubstr("cannot decode data packet: malformed JSON")) << packet;
  }
}

TEST(PacketCodecText, NumbersKeepTheirKindAndValue) {
  // A number without fraction or exponent is whole while it fits. Below the signed range, or from
  // 18446744073709551616 up, it becomes a float, as in the JSON library. The other entries sit at
  // the edges of a double: largest, smallest, halfway cases and more digits than it can hold.
  const std::string numbers[] = {
      "0",
      "-0",
      "-0.0",
      "0.0",
      "0.1",
      "0.30000000000000004",
      "1e2",
      "1E+2",
      "-1.5e-3",
      "2.5E-0",
      "100000.0",
      "1234567890.12345",
      "1e22",
      "1e23",
      "123456789012345678.5",
      "9007199254740993.0",
      "4.9e-324",
      "2.2250738585072014e-308",
      "1.7976931348623157e308",
      "0.000000000000000000000000001",
      "9223372036854775807",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551616",
      "12345678901234567890123",
      "1e-400",
  };
  for (const auto& n : numbers) {
    expectSameAsDocument(n);
    // Alone the number ends with the input, in an array at the bracket; the end has to be found
    // both ways.
    expectSameAsDocument("[" + n + "]");
  }
  // Written without a fraction, -0 is the whole number 0 and loses its sign; -0.0 is a float and
  // keeps it, which signbit shows where == could not.
  EXPECT_EQ(valueDiff(variantFromText("-0"), Variant(std::int64_t{0})), "");
  EXPECT_EQ(valueDiff(variantFromText("1e2"), Variant(100.0)), "");
  EXPECT_TRUE(std::signbit(variantFromText("-0.0").toFloat()));
  EXPECT_EQ(variantFromText("9223372036854775807"), Variant(std::numeric_limits<std::int64_t>::max()));

  // In a packet: a float field takes any number, an integer field only whole ones.
  const std::string head =
      R"({"fields":[{"name":"Q","type":"float"},{"name":"N","type":"integer"}],"rows":[[)";
  const DataPacket p = packetFromText(head + R"(-0.0,-9223372036854775808],[7,0]]})");
  EXPECT_TRUE(std::signbit(p.rows.at(0).values.at(0).toFloat()));
  EXPECT_EQ(valueDiff(p.rows.at(0).values.at(1), Variant(std::numeric_limits<std::int64_t>::min())), "");
  EXPECT_EQ(valueDiff(p.rows.at(1).values.at(0), Variant(7.0)), "");
  // One below the smallest whole number already reads as a float, so an integer field refuses it
  // for its kind and not for its range.
  EXPECT_THAT(decodeError(head + R"(1.5,-9223372036854775809]]})"),
              HasSubstr("field 'N' (integer): expected a whole number, found number"));
}

TEST(PacketCodecText, RefusesMalformedNumbers) {
  // Forms that other number readers take and JSON does not: leading zeros, a plus sign, a point
  // without digits on both sides, hex, the names of the non-finite values. The last ones are
  // broken arrays and words, caught by the same message.
  const std::string cases[] = {"01",        "-01", "1.",   ".5",   "+1",    "1e",       "1e+",
                               "-",         "--1", "1.e5", "0x10", "1.5.2", "Infinity", "NaN",
                               "-Infinity", "1 2", "[1,]", "[,1]", "tru",   "nul"};
  for (const auto& c : cases) {
    EXPECT_THAT(valueDecodeError(c), HasSubstr("malformed JSON")) << c;
    EXPECT_THAT(valueDecodeError("[" + c + "]"), HasSubstr("malformed JSON")) << c;
  }
  // Well formed but too large for a double; the message has to carry the same error number as the
  // library's own reader gives.
  EXPECT_THAT(valueDecodeError("1e400"), HasSubstr("[json.exception.out_of_range.406] number overflow"));
  EXPECT_THAT(valueDecodeError("[1e400]"), HasSubstr("[json.exception.out_of_range.406] number overflow"));
}

// A float's text is the shortest that reads back the same, as std::to_chars gives it, with ".0"
// added when it would otherwise read back as a whole number.
std::string referenceFloatText(double v) {
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string text(buf, end);
  // A text with neither point nor exponent gets a fraction: 12345 becomes 12345.0, while 1e+05
  // already reads as a float. This holds for finite values, the only ones the writer accepts.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

TEST(PacketCodecText, FloatsAreWrittenShortestWithAFraction) {
  // The exponent form is used only when it is shorter: 1e+05 beats 100000, but 1200000 and 1.2e+06
  // are both seven characters long and the plain one stays.
  const std::pair<double, const char*> known[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {12345.0, "12345.0"},
      {100000.0, "1e+05"},
      {1e6, "1e+06"},
      {1200000.0, "1200000.0"},
      {12000000.0, "1.2e+07"},
      {0.05, "0.05"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e-7, "1e-07"},
      {123456.78, "123456.78"},
      {999999999.99, "999999999.99"},
      {1e9, "1e+09"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& [v, text] : known) EXPECT_EQ(variantToText(v), text) << text;

  std::mt19937_64 rng(20261218);
  std::vector<double> values;
  // Five sorts of value each round: cents up to a thousand million either way, tenths, numbers
  // ending in zeros, small ones with up to five decimals, and arbitrary bit patterns for the far
  // exponents.
  for (int i = 0; i < 20000; ++i) {
    values.push_back(
        static_cast<double>(static_cast<std::int64_t>(rng() % 200'000'000'000) - 100'000'000'000) / 100.0);
    values.push_back(static_cast<double>(rng() % 2'000'000'000) / 10.0);
    values.push_back(static_cast<double>(rng() % 100'000) * std::pow(10.0, static_cast<double>(rng() % 12)));
    values.push_back(static_cast<double>(rng() % 1000) / std::pow(10.0, static_cast<double>(rng() % 6)));
    const double bits = std::bit_cast<double>(rng());
    // Random bits can form an infinity or a NaN, which the writer refuses by rule.
    if (std::isfinite(bits)) values.push_back(bits);
  }
  for (double v : values) {
    const std::string text = variantToText(v);
    // The exact text is checked as well as the value, since a longer text could read back right
    // and still differ from the document's.
    ASSERT_EQ(text, referenceFloatText(v));
    ASSERT_EQ(valueDiff(variantFromText(text), Variant(v)), "") << text;
  }
}

TEST(PacketCodecText, DatesAreWrittenAsIsoText) {
  // Both ends of the range, the moments on either side of 1970 where the count turns negative, and
  // century years: 2000 and 1600 have a 29 February, 1900 goes from the 28th to 1 March.
  std::vector<DateTime> dates = {dt(0, 1, 1),
                                 dt(9999, 12, 31, 23, 59, 59, 999),
                                 dt(1969, 12, 31, 23, 59, 59, 999),
                                 dt(1970, 1, 1),
                                 dt(2000, 2, 29, 12),
                                 dt(1900, 3, 1, 0, 0, 1),
                                 dt(1600, 2, 29),
                                 dt(2026, 12, 18, 10, 30, 0, 250),
                                 dt(2026, 12, 18, 0, 0, 0, 1)};
  std::mt19937_64 rng(7);
  // The bounds are inclusive, which is why 1 is added to the span below: without it the last
  // millisecond could never be drawn.
  const std::int64_t lowest = dt(0, 1, 1).millis(), highest = dt(9999, 12, 31, 23, 59, 59, 999).millis();
  for (int i = 0; i < 5000; ++i) {
    std::int64_t ms =
        lowest + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(highest - lowest + 1));
    // Counted from the lowest date, itself a midnight, the distance is never negative, so the
    // remainder is the time of day even before 1970, where the remainder of ms itself would be
    // negative.
    if (i % 3 == 0) ms -= (ms - lowest) % 86'400'000;  // midnight
    if (i % 3 == 1) ms -= (ms - lowest) % 1000;        // whole seconds
    dates.push_back(DateTime::fromMillis(ms));
  }
  for (const DateTime d : dates) {
    // Without a time the date stands alone; a midnight must not be written as T00:00:00.
    const std::string iso = d.hasTime() ? d.toIso() : d.toIsoDate();
    ASSERT_EQ(variantToText(d), R"({"$date":")" + iso + R"("})");
    DataPacket p;
    p.fields = {field("D", FieldType::DateTime)};
    p.rows.push_back({RowKind::Unchanged, {d}, {}});
    const std::string text = packetToText(p);
    // In a cell the same ISO text stands bare, without the tag that the single value has.
    ASSERT_THAT(text, HasSubstr("[[\"" + iso + "\"]]"));
    ASSERT_EQ(packetFromText(text).rows.at(0).values.at(0), Variant(d)) << iso;
  }
}

TEST(PacketCodecText, TextsAndBlobsAreWrittenAsTheDocumentPrintsThem) {
  std::string every;
  for (int c = 1; c < 0x80; ++c) every += static_cast<char>(c);
  const std::string texts[] = {"",
                               "plain",
                               every,
                               std::string("a\0b", 3),
                               "\"quoted\" \\ back",
                               "caf\xc3\xa9 \xf0\x9f\x98\x80",
                               std::string(300, '\n') + "long" + std::string(300, 'x')};
  for (const auto& t : texts) {
    // The library's own print is the measure, byte for byte, so it does not matter to a receiver
    // which writer made the text.
    EXPECT_EQ(variantToText(t), json(t).dump());
    EXPECT_EQ(variantFromText(variantToText(t)), Variant(t));
  }
  std::string bytes;
  // The blob grows from 0 to 11 bytes, through each remainder of three several times; all its
  // bytes have the top bit set, which a sign extension in the encoder would spoil.
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(variantToText(Blob{bytes}), R"({"$blob":")" + base64Encode(bytes) + R"("})");
    EXPECT_EQ(variantFromText(variantToText(Blob{bytes})), Variant(Blob{bytes}));
    bytes += static_cast<char>(0xF0 + n);
  }
}

// Texts are read and written eight bytes at a time; a byte that ends a plain run must be found at
// each position of a word, next to the plain bytes closest to the special ones, and at the end of
// the input.
TEST(PacketCodecText, SpecialBytesAtEveryPositionOfAWord) {
  // Neighbours of the special values: 0x20 (above the controls), 0x21 and 0x23 (around the quote),
  // 0x5B and 0x5D (around the backslash), 0x7F (below the UTF-8 leads).
  const std::string neighbours = " !#[]\x7f~";
  // One for each way a plain run can end: quote, backslash, control characters with short and long
  // escapes, and UTF-8 of two, three and four bytes.
  const std::string specials[] = {"\"",   "\\",       "\n",           std::string(1, '\0'), "\x1f",
                                  "\x01", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  // Spelled exactly as the writer would, with all members in order, because the packet is compared
  // as text after the trip.
  const std::string head =
      R"({"fields":[{"name":"T","origin":"","required":false,"size":0,"type":"string"}],"rows":[[)";
  // Up to 24 characters fill three words, so a run can end within a word, between two words or in
  // the remainder behind the last full one.
  for (std::size_t length = 0; length <= 24; ++length) {
    std::string plain;
    for (std::size_t i = 0; i < length; ++i) plain += neighbours[i % neighbours.size()];
    std::vector<std::string> texts = {plain};
    // The special byte is put before every plain character and, with at equal to length, behind
    // the last one.
    for (const std::string& special : specials)
      for (std::size_t at = 0; at <= length; ++at)
        texts.push_back(plain.substr(0, at) + special + plain.substr(at));
    for (const std::string& t : texts) {
      const std::string written = variantToText(t);
      ASSERT_EQ(written, json(t).dump()) << json(t).dump();
      // Alone the text reaches the end of the input, in a packet it is followed by more.
      ASSERT_EQ(valueDiff(variantFromText(written), Variant(t)), "") << written;
      // Here brackets follow the closing quote, so the reader may fetch bytes beyond the text and
      // must not count them as part of it.
      const std::string packet = head + written + "]]}";
      ASSERT_EQ(packetToText(packetFromText(packet)), packet);
      ASSERT_EQ(packetFromText(packet).rows.at(0).values.at(0), Variant(t)) << packet;
      // Cut before its closing quote the text is malformed, wherever the input ends.
      ASSERT_THAT(valueDecodeError(written.substr(0, written.size() - 1)), HasSubstr("malformed JSON"))
          << written;
    }
  }
}

TEST(PacketCodecText, BytesThatAreNotUtf8AreRefusedAtEveryPositionOfAWord) {
  // A byte that never occurs in UTF-8, a continuation without its lead, leads cut short after one
  // and two bytes, a surrogate and an overlong form.
  const std::string bad[] = {"\xff", "\x80", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf"};
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string plain(length, 'x');
    for (const std::string& b : bad) {
      for (std::size_t at = 0; at <= length; ++at) {
        // Whatever stands before the bad bytes is plain x, so the first wrong byte is at position
        // at, the number the message has to name.
        const std::string t = plain.substr(0, at) + b + plain.substr(at);
        ASSERT_THAT(errorOf([&] { variantToText(t); }), HasSubstr("text is not valid UTF-8")) << at;
        DataPacket p;
        p.fields = {field("T", FieldType::String)};
        p.rows.push_back({RowKind::Unchanged, {t}, {}});
        ASSERT_THAT(
            errorOf([&] { packetToText(p); }),
            HasSubstr("at rows[0] field 'T' (string): text is not valid UTF-8 (byte " + std::to_string(at)))
            << at;
        // The rows go and the same text becomes the field's name: names are checked as strictly as
        // cells, and the path then points into the field.
        p.rows.clear();
        p.fields = {field(t.empty() ? "T" : t, FieldType::String)};
        ASSERT_THAT(errorOf([&] { packetToText(p); }),
                    HasSubstr("at fields[0].name: text is not valid UTF-8"));
        // The reader has to refuse the same bytes, here as malformed JSON because they break the
        // text itself.
        ASSERT_THAT(valueDecodeError("\"" + t + "\""), HasSubstr("malformed JSON")) << at;
      }
    }
  }
}

// Decimal texts are read without from_chars when that is exact; the result must be from_chars's,
// to the bit, for any number of digits and any exponent.
TEST(PacketCodecText, DecimalsReadAsFromCharsReadsThem) {
  std::mt19937_64 rng(18122026);
  const std::string head = R"({"fields":[{"name":"Q","type":"float"}],"rows":[[)";
  for (int i = 0; i < 40000; ++i) {
    std::string text = rng() % 4 == 0 ? "-" : "";
    // Up to 19 whole digits, and the fraction may add as many again, more than a double can hold.
    const int wholeDigits = static_cast<int>(rng() % 20);
    if (wholeDigits == 0) {
      text += '0';
    } else {
      // The first digit is never 0, since JSON refuses leading zeros and the text would fail for
      // the wrong reason.
      text += static_cast<char>('1' + rng() % 9);
      for (int k = 1; k < wholeDigits; ++k) text += static_cast<char>('0' + rng() % 10);
    }
    // Even rounds have at most 3 decimals, like amounts and quantities; odd rounds have up to 19.
    const int fractionDigits = static_cast<int>(rng() % (i % 2 == 0 ? 4 : 20));
    const bool exponent = rng() % 3 == 0;
    // Without a fraction and an exponent the text would be a whole number and come back as another
    // kind than the expected float.
    if (fractionDigits == 0 && !exponent) text += ".0";
    if (fractionDigits > 0) {
      text += '.';
      for (int k = 0; k < fractionDigits; ++k) text += static_cast<char>('0' + rng() % 10);
    }
    if (exponent) {
      text += 'e';
      // Exponents from -30 to 30, so the result neither overflows nor vanishes and from_chars
      // always succeeds.
      text += std::to_string(static_cast<int>(rng() % 61) - 30);
    }
    double expected = 0;
    const char* begin = text.data();
    ASSERT_EQ(std::from_chars(begin, begin + text.size(), expected).ec, std::errc{}) << text;
    const Variant read = variantFromText(text);
    ASSERT_EQ(valueDiff(read, Variant(expected)), "") << text;
    // A float cell may be read by other code than a free value, so both results are held against
    // from_chars.
    const DataPacket p = packetFromText(head + text + "]]}");
    ASSERT_EQ(valueDiff(p.rows.at(0).values.at(0), Variant(expected)), "") << text;
  }
}

TEST(PacketCodecText, WholeNumbersAtTheEdgesOfTheirRangeReadAsTheDocumentReadsThem) {
  // Numbers next to the limits of the signed and the unsigned 64-bit range and next to a change in
  // the count of digits, where a reader that adds up digit by digit could overflow unnoticed. The
  // last two break the rule on leading zeros.
  const std::string numbers[] = {"9999999999999999999",
                                 "10000000000000000000",
                                 "18446744073709551615",
                                 "18446744073709551616",
                                 "-9223372036854775807",
                                 "-9223372036854775808",
                                 "-9223372036854775809",
                                 "-9999999999999999999",
                                 "-10000000000000000000",
                                 "9223372036854775808",
                                 "00",
                                 "-00"};
  for (const std::string& n : numbers) {
    // Stays empty when the document refuses, be it in the parser or in the decoder; both count as
    // a refusal here.
    std::optional<Variant> fromDocument;
    try {
      fromDocument = decodeVariant(json::parse(n));
    } catch (const std::exception&) {
    }
    // The document decides which result is due: 18446744073709551616 becomes a float, the number
    // one lower is refused as out of range, and "00" is not JSON at all.
    if (fromDocument)
      EXPECT_EQ(valueDiff(*fromDocument, variantFromText(n)), "") << n;
    else
      EXPECT_THAT(valueDecodeError(n), HasSubstr("cannot decode value")) << n;
  }
}

// Duplicate names are found through a key of the length and the folded first and last bytes:
// names that share it must still be told apart, and names equal but for case refused, ASCII or not.
TEST(PacketCodec, FieldNamesEqualButForCaseAreRefusedAndLookAlikesKept) {
  // The case folding must cover accented letters, whose UTF-8 forms differ in their second byte.
  const std::pair<std::string, std::string> duplicates[] = {
      {"NUMERO", "numero"}, {"A\xc3\x87\xc3\x83O", "a\xc3\xa7\xc3\xa3o"}, {"\xc3\x89", "\xc3\xa9"}};
  for (const auto& [first, second] : duplicates) {
    DataPacket p;
    // An unrelated field comes first, so the duplicate is the third and has to be reported at
    // index 2.
    p.fields = {field("X", FieldType::Integer), field(first, FieldType::String),
                field(second, FieldType::Float)};
    EXPECT_THAT(errorOf([&] { packetToText(p); }),
                HasSubstr("at fields[2]: field name '" + second + "' appears twice"));
    const std::string text = R"({"fields":[{"name":"X","type":"integer"},{"name":")" + first +
                             R"(","type":"string"},{"name":")" + second + R"(","type":"float"}],"rows":[]})";
    EXPECT_THAT(decodeError(text), HasSubstr("at fields[2]: field name '" + second + "' appears twice"));
  }
  DataPacket p;
  // AXB and AYB agree in length, first and last byte, and so do the two accented names; they
  // differ only in the middle. Those two are split into pieces because the B would otherwise be
  // read as one more digit of the hex escape.
  for (const char* name : {"AXB", "AYB", "axc",
                           "A\xc3\xa7"
                           "B",
                           "A\xc3\xa8"
                           "B",
                           "ab", "Ab1"})
    p.fields.push_back(field(name, FieldType::String));
  p.rows.push_back({RowKind::Unchanged, std::vector<Variant>(p.fields.size(), Variant("v")), {}});
  EXPECT_EQ(packetDiff(packetFromText(packetToText(p)), p), "");
  EXPECT_EQ(packetDiff(decodePacket(encodePacket(p)), p), "");
}

// A packet answer is read past the tag straight into the packet; what surrounds it must still be
// checked as for any tagged value.
TEST(PacketCodecText, TaggedPacketsAreReadWithWhatSurroundsThem) {
  const DataPacket p = sampleChangePacket();
  const std::string packet = packetToText(p);
  // The same packet with space before and after the tag, before the closing brace and behind the
  // whole value: the short way must give way to, or cope with, each of them.
  for (const std::string& text : {R"({"$packet":)" + packet + "}", R"({"$packet":)" + packet + " }",
                                  R"({"$packet":)" + packet + "}\n", R"({"$packet": )" + packet + "}",
                                  R"( {"$packet":)" + packet + "}", R"({ "$packet" : )" + packet + " } "}) {
    const Variant v = variantFromText(text);
    ASSERT_EQ(v.kind(), VariantKind::Packet) << text;
    EXPECT_EQ(packetDiff(v.packetRef(), p), "") << text;
  }
  // The packet itself is complete and valid, so the second member shows up only if the reader
  // looks at what follows it.
  EXPECT_THAT(valueDecodeError(R"({"$packet":)" + packet + R"(,"$date":"2026-12-18"})"),
              HasSubstr("a tagged value has exactly one member, this object has 2"));
  EXPECT_THAT(valueDecodeError(R"({"$packet":)" + packet + "}}"), HasSubstr("malformed JSON"));
  EXPECT_THAT(valueDecodeError(R"({"$packet":)" + packet + "} x"), HasSubstr("malformed JSON"));
  EXPECT_THAT(valueDecodeError(R"({"$packet":)" + packet), HasSubstr("malformed JSON"));
  // The packet loses its own closing brace, so the one added here closes the packet and leaves the
  // tagged object open.
  EXPECT_THAT(valueDecodeError(R"({"$packet":)" + packet.substr(0, packet.size() - 1) + "}"),
              HasSubstr("malformed JSON"));
  // A fault inside the packet is reported with the tag in its path, as for any other tagged value.
  EXPECT_THAT(valueDecodeError(R"({"$packet":{"fields":[]}})"),
              HasSubstr("at $packet: member 'rows' is missing"));
}

// The writer sizes its output from the field definitions; a declared size is no more than a bound.
TEST(PacketCodecText, HugeDeclaredSizesAreWrittenAsTheTextsAre) {
  DataPacket p;
  // A size taken at its word would ask for 2147483647 bytes for each of 2000 rows; the text has to
  // come out as for any other size. The string and blob fields without a size are the opposite
  // case.
  p.fields = {field("T", FieldType::String, std::numeric_limits<int>::max()), field("B", FieldType::Blob),
              field("U", FieldType::String)};
  // Texts run from 0 to 299 bytes and blobs from 0 to 89, so rows of very different length follow
  // one another.
  for (int i = 0; i < 2000; ++i)
    p.rows.push_back({RowKind::Unchanged,
                      {std::string(static_cast<std::size_t>(i % 300), 'x'),
                       Blob{std::string(static_cast<std::size_t>(i % 90), '\x01')}, Variant()},
                      {}});
  const std::string text = packetToText(p);
  EXPECT_EQ(text, encodePacket(p).dump());
  EXPECT_EQ(packetDiff(packetFromText(text), p), "");
}

// Field objects and rows are read by what the fields say rather than token by token; every way of
// writing them must still read as the document reads it, and whatever the document refuses must be
// refused. Each text is read as a packet, as the packet of a tagged value and as a packet inside an
// array, which hand the text to the reader in three different ways.
TEST(PacketCodecText, FieldsAndRowsReadByTypeAsTheDocumentReadsThem) {
  // One field of each type under one-letter names; the cells in the texts below follow this order.
  const std::string fields =
      R"([{"name":"S","type":"string"},{"name":"F","type":"float"},{"name":"I","type":"integer"},)"
      R"({"name":"D","type":"datetime"},{"name":"B","type":"blob"}])";
  const auto rows = [&](const std::string& cells) {
    return R"({"fields":)" + fields + R"(,"rows":[)" + cells + "]}";
  };
  // Puts its argument between the brackets of "fields", so a text with a comma can bring two
  // definitions.
  const auto oneField = [](const std::string& def) { return R"({"fields":[)" + def + R"(],"rows":[]})"; };
  // No outcome is written beside these texts: the document reader decides in the loop below, so a
  // further text needs nothing but its line. Some pairs stand on either side of a limit, such as
  // size 2147483647, the largest int, and 2147483648. Escapes inside names, dates and base64 are
  // valid JSON, so a reader that takes the bytes where they lie has to notice the backslash.
  const std::string texts[] = {
      // fields: member order, space, escapes, and what the document refuses
      oneField(R"({"type":"string","size":40,"required":true,"origin":"T.C","name":"A"})"),
      oneField(R"( { "name" : "A" , "type" : "float" , "required" : false } )"),
      oneField("{\n\t\"name\":\r\"A\",\"type\":\"blob\"\n}"),
      oneField(R"({"n\u0061me":"A","\u0074ype":"str\u0069ng","origin":"\u00e7"})"),
      oneField(R"({"name":"\"A\"","type":"integer","size":2147483647})"),
      oneField(R"({"name":"A","type":"string","size":2147483648})"),
      oneField(R"({"name":"A","type":"string","size":-1})"),
      oneField(R"({"name":"A","type":"string","size":1.5})"),
      oneField(R"({"name":"A","type":"string","size":"4"})"),
      oneField(R"({"name":"A","type":"string","required":1})"),
      oneField(R"({"name":"A","type":"string","required":"yes"})"),
      oneField(R"({"name":"A","type":1})"),
      oneField(R"({"name":"A","type":"string","origin":1})"),
      oneField(R"({"name":"A","type":"string","origin":null})"),
      oneField(R"({"name":"A","type":"string","size":true})"),
      oneField(R"({"name":"A","type":"string","required":null})"),
      oneField(R"({"name":"A","type":"string","required":tru})"),
      oneField(R"({"name":"","type":"string"})"),
      oneField(R"({"name":1,"type":"string"})"),
      oneField(R"({"name":"A","type":"text"})"),
      oneField(R"({"name":"A","type":"String"})"),
      oneField(R"({"name":"A"})"),
      oneField(R"({"type":"string"})"),
      oneField(R"({})"),
      oneField(R"({"name":"A","type":"string","name":"B"})"),
      oneField(R"({"name":"A","type":"string","names":"B"})"),
      oneField(R"({"name":"A","type":"string","nam":"B"})"),
      oneField(R"({"name":"A","type":"string",})"),
      oneField(R"({"name":"A","type":"string" "size":1})"),
      oneField(R"({"name":"A","type":"string"}, {"name":"a","type":"float"})"),
      oneField(R"({"name":"A","type":"string"}, {"name":"B","type":"float"})"),
      oneField(R"(["name","A"])"),
      oneField(R"("A")"),
      // rows: every kind of cell for every type, space, escapes, and the wrong counts
      rows(R"(["a",1.5,7,"2026-12-18","AP8="])"),
      rows(R"([null,null,null,null,null])"),
      rows(R"( [ "a" , -0.0 , -9223372036854775808 , "2026-12-18T10:30" , "" ] )"),
      rows("[\n\"a\",\t1e2,\r0,\"2026-12-18 10:30:05\",\"Zm9v\"\n]"),
      rows(R"(["\u0041\n",7,9223372036854775807,"2026-12-18T10:30:05.250","Zm9vYg=="])"),
      rows(R"(["a",18446744073709551616,1,"2026-12-18","AP8="])"),
      rows(R"(["a",1,9223372036854775808,"2026-12-18","AP8="])"),
      rows(R"(["a",1,-9223372036854775809,"2026-12-18","AP8="])"),
      rows(R"(["a",1,1.0,"2026-12-18","AP8="])"),
      rows(R"(["a",1,1e2,"2026-12-18","AP8="])"),
      rows(R"(["a",1e400,1,"2026-12-18","AP8="])"),
      rows(R"(["a","1",1,"2026-12-18","AP8="])"),
      rows(R"([1,1,1,"2026-12-18","AP8="])"),
      rows(R"(["a",true,1,"2026-12-18","AP8="])"),
      rows(R"(["a",[1],1,"2026-12-18","AP8="])"),
      rows(R"(["a",{},1,"2026-12-18","AP8="])"),
      rows(R"(["a",1,1,"2026\u002d12-18","AP8="])"),
      rows(R"(["a",1,1,"2026-12-18\u0054","AP8="])"),
      rows(R"(["a",1,1,"2026-02-30","AP8="])"),
      rows(R"(["a",1,1,"2026-12-18","AP8="],["a",1,1,"2026-12-18\u0054","AP8="])"),
      rows(R"(["a",1,1,"2026-12-18","AP8="],["a",1,1,"2026-12-18T10:30","AP8="],["a",1,1,"2026-12-18",""])"),
      rows(R"(["a",1,1,"2026-12-18","AP8="],["a",1,1,"2026-12-18","AP8="],["a",1,1,"2026-12-18)"),
      rows(R"(["a",1,1,"2026-12-18T24:00","AP8="])"),
      rows(R"(["a",1,1,"2026-12-1","2026-12-18T10:30:05"])"),
      rows(R"(["a",1,1,"2026-12-18T10:30:0","AP8="])"),
      rows(R"(["a",1,1,2026,"AP8="])"),
      rows(R"(["a",1,1,"2026-12-18","AP\u0038="])"),
      rows(R"(["a",1,1,"2026-12-18","AP8"])"),
      rows(R"(["a",1,1,"2026-12-18","AP9="])"),
      rows(R"(["a",1,1,"2026-12-18","A\"P8="])"),
      rows(R"(["a",1,1,"2026-12-18","AP8=","x"])"),
      rows(R"(["a",1,1,"2026-12-18"])"),
      rows(R"([])"),
      rows(R"(["a",1,1,"2026-12-18","AP8=",])"),
      rows(R"(["a",1,1,"2026-12-18" "AP8="])"),
      rows(R"(["a",1,1,"2026-12-18","AP8=")"),
      rows(R"(["a",1,1,"2026-12-18","AP8=)"),
      rows(R"(["a",01,1,"2026-12-18","AP8="])"),
      rows(R"(["a",1,1,"2026-12-18","AP8="],null)"),
      rows(R"("a")"),
      R"({"fields":[{"name":"S","type":"string"}],"rows":[["x"]],"kinds":["update"],"original":[["y"]]})",
      R"({"fields":[{"name":"S","type":"string"}],"rows":[["x"]],"kinds":["insert"],"original":[null]})",
      R"({"fields":[{"name":"S","type":"string"}],"rows":[["x"]],"kinds":["update"],"original":[[1]]})",
      R"({"fields":[{"name":"S","type":"string"}],"rows":[["x"]],"kinds":["update"],"original":[["y","z"]]})",
      R"({"fields":[{"name":"S","type":"string"}],"rows":[["x"]],"kinds":["delete"],"original":[ [ "y" ] ]})",
      R"({"fields":[],"rows":[[],[]]})",
      R"({"fields":[],"rows":[[null]]})",
  };
  for (const std::string& text : texts) {
    std::optional<DataPacket> expected;
    try {
      // Parser and decoder may both throw; either way the text counts as refused.
      expected = decodePacket(json::parse(text));
    } catch (const std::exception&) {
    }
    const std::string tagged = R"({"$packet":)" + text + "}";
    // The packet stands twice behind another element, so the second one is read when its field
    // definitions have just been seen.
    const std::string inArray = R"([1,{"$packet":)" + text + R"(},{"$packet":)" + text + "}]";
    if (!expected) {
      // Only the start of the message is checked: both readers must refuse, but they may describe
      // the fault differently.
      EXPECT_THAT(decodeError(text), HasSubstr("cannot decode data packet")) << text;
      EXPECT_THAT(valueDecodeError(tagged), HasSubstr("cannot decode value")) << text;
      EXPECT_THAT(valueDecodeError(inArray), HasSubstr("cannot decode value")) << text;
      continue;
    }
    // Accepted texts must give the same packet by all three ways, to the kind of each cell.
    EXPECT_EQ(packetDiff(*expected, packetFromText(text)), "") << text;
    EXPECT_EQ(valueDiff(Variant(*expected), variantFromText(tagged)), "") << text;
    EXPECT_EQ(valueDiff(Variant(Variant::Array{1, *expected, *expected}), variantFromText(inArray)), "")
        << text;
  }
  // What the cells hold, for the texts that the shortcuts read where they lie.
  const DataPacket p = packetFromText(
      rows(R"(["a",1.5,7,"2026-12-18","AP8="],["b",-2,-7,"2026-12-18T10:30:05.250","Zm9vYg=="])"));
  ASSERT_EQ(p.rows.size(), 2u);
  // Literal expectations, since agreement between the two readers alone would not show an error
  // they share.
  EXPECT_EQ(cellsDiff(p.rows[0].values,
                      {"a", 1.5, Variant(std::int64_t{7}), dt(2026, 12, 18), Blob{std::string("\0\xff", 2)}}),
            "");
  EXPECT_EQ(cellsDiff(p.rows[1].values,
                      {"b", -2.0, Variant(std::int64_t{-7}), dt(2026, 12, 18, 10, 30, 5, 250), Blob{"foob"}}),
            "");
  // A column that repeats its day, changes it, and goes back.
  const DataPacket days = packetFromText(rows(
      R"(["a",1,1,"2026-12-18",null],["a",1,1,"2026-12-18",null],["a",1,1,"2026-12-19",null],)"
      R"(["a",1,1,"2026-12-18T10:30",null],["a",1,1,"2026-12-18 10:30",null],["a",1,1,"2026-12-18",null])"));
  // A day kept from the row above must not outlast a change of the day or swallow the time behind
  // it. T and a blank are both taken between date and time.
  const DateTime expectedDays[] = {dt(2026, 12, 18),         dt(2026, 12, 18),         dt(2026, 12, 19),
                                   dt(2026, 12, 18, 10, 30), dt(2026, 12, 18, 10, 30), dt(2026, 12, 18)};
  ASSERT_EQ(days.rows.size(), std::size(expectedDays));
  for (std::size_t i = 0; i < days.rows.size(); ++i)
    EXPECT_EQ(valueDiff(days.rows[i].values.at(3), Variant(expectedDays[i])), "") << i;
  const DataPacket escaped =
      packetFromText(oneField(R"({"n\u0061me":"A","\u0074ype":"str\u0069ng","origin":"\u00e7"})"));
  // The escaped member names are "name" and "type" and the escaped value is "string"; they have to
  // be understood after unescaping.
  EXPECT_EQ(escaped.fields, (std::vector<FieldDef>{field("A", FieldType::String, 0, false, "\xc3\xa7")}));
}

// Field definitions read before are taken again for a text that starts the same, and only then:
// shapes that extend one another, more shapes than are kept, and another size, type or case each
// read as what they are.
TEST(PacketCodecText, FieldsReadBeforeAreNeverMistakenForOthers) {
  auto packetOf = [](std::vector<FieldDef> fields, int rows) {
    DataPacket p;
    p.fields = std::move(fields);
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> cells;
      for (const FieldDef& f : p.fields)
        cells.push_back(f.type == FieldType::String ? Variant(std::to_string(r)) : Variant(r + 0.5));
      p.rows.push_back({RowKind::Unchanged, std::move(cells), {}});
    }
    return p;
  };
  const FieldDef a = field("NUMERO", FieldType::String, 10, false, "DELIVERY.NUMERO");
  const FieldDef b = field("QTDE", FieldType::Float);
  const FieldDef c = field("NRITEM", FieldType::String, 4);
  // The first three shapes each begin with the fields of the one before, so a match that looked
  // only at the beginning would take the shorter for the longer. The next three change a single
  // property of the first, and the last two have no rows or no fields at all.
  const std::vector<DataPacket> shapes = {
      packetOf({a}, 2),
      packetOf({a, b}, 1),
      packetOf({a, b, c}, 3),
      packetOf({field("NUMERO", FieldType::String, 11, false, "DELIVERY.NUMERO")}, 1),  // another size
      packetOf({field("NUMERO", FieldType::Float, 10, false, "DELIVERY.NUMERO")}, 1),   // another type
      packetOf({field("numero", FieldType::String, 10, false, "DELIVERY.NUMERO")}, 1),  // another case
      packetOf({a}, 0),
      packetOf({}, 0),
  };
  // The first round meets each shape new; the later ones meet shapes that may have been kept or
  // pushed out meanwhile, and the result must not depend on which.
  for (int round = 0; round < 3; ++round) {
    for (const DataPacket& p : shapes) {
      const std::string text = packetToText(p);
      EXPECT_EQ(packetFromText(text), p) << text;
      // The same packet inside an array, where its fields text begins in the middle of the input.
      EXPECT_EQ(variantFromText("[" + variantToText(Variant(p)) + "]").arrayRef().at(0).packetRef(), p)
          << text;
    }
  }
  // A remembered fields text followed by what is not a packet is still refused.
  const std::string text = packetToText(shapes[2]);
  // Keeps the text up to the rows, so the three known fields match, and then gives a row with one
  // cell: recognising the fields must not skip the check of the rows.
  EXPECT_THROW(packetFromText(text.substr(0, text.find("\"rows\"")) + "\"rows\":[[1]]}"), PacketError);
  // Here only the closing brace is missing, after fields and rows that were read without fault
  // before.
  EXPECT_THROW(packetFromText(text.substr(0, text.size() - 1)), PacketError);
}

}  // namespace
}  // namespace dlv
