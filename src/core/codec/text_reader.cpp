#include "core/codec/text_reader.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/codec/common.h"
#include "core/codec/json_scan.h"
#include "core/text_util.h"
#include "core/utf8.h"

namespace dlv::codec {
namespace {

using nlohmann::json;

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
  // first quote, and the bytes before it hold no escape if they make a date. False leaves the
  // input where it was, for the text to be read as any other.
  template <class Scanner>
  static bool quickDate(Scanner& s, std::vector<Variant>& cells) {
    const std::string_view rest = s.rest();
    for (const std::size_t length : {std::size_t{10}, std::size_t{19}, std::size_t{16}, std::size_t{23}}) {
      if (rest.size() <= length + 1 || rest[length + 1] != '"') continue;
      const auto d = DateTime::parseIso(rest.substr(1, length));
      if (!d) return false;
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
      if (type == FieldType::DateTime && quickDate(s, cells)) return true;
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
  std::vector<RowKind> kinds_;
  std::vector<std::vector<Variant>> originals_;
  std::vector<bool> hasOriginal_;
};

std::optional<DataPacket> packetFromText(std::string_view text) {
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

std::optional<Variant> variantFromText(std::string_view text) {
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

std::optional<DataPacket> fastPacketFromText(std::string_view text) { return packetFromText(text); }
std::optional<Variant> fastVariantFromText(std::string_view text) { return variantFromText(text); }

}  // namespace dlv::codec
