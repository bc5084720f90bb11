// An iterative RTF reader: one explicit stack of group states, no recursion. Destinations the
// model cannot show are skipped by brace counting, which needs no state per nested group.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text_util.h"
#include "forms/richtext/encoding.h"
#include "forms/richtext/rtf.h"

namespace dlv::richtext {

namespace {

// Says where decoded characters go: Body feeds the paragraphs, the two tables feed fonts_ and
// colors_. Skipped destinations need no value here, because skipGroup() consumes them without ever
// making them current.
enum class Dest : std::uint8_t { Body, FontTable, ColorTable };

// Formatting as the raw numbers from the control words; resolve() turns them into names, points
// and colours when text is flushed. Two equal states let characters share one run, so a new member
// must take part in the comparison.
struct CharState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int font = -1;  // index into the font table; -1 until \f, meaning the \deff font
  // \fs counts half points, so 25 means 12.5 points; 0 leaves the run without a size.
  int halfPoints = 0;
  // Index into colors_. A table that starts with a lone ';' has an empty entry 0, so \cf0 then
  // means no colour of its own.
  int color = 0;
  bool operator==(const CharState&) const = default;
};

// What a brace scopes: it is saved whole at '{' and restored at '}'. State that must outlive a
// group, such as bullet_, the code page and the tables, belongs in Reader instead.
struct Group {
  Dest dest = Dest::Body;
  CharState chr;
  Alignment align = Alignment::Left;
  int uc = 1;  // fallback characters that follow each \uN
};

struct FontInfo {
  std::string name;
};

// The order matters: controlWord() treats every value from FontTable on as a destination by
// comparing with >=, so a new ordinary command has to go above that one.
enum class Cmd : std::uint8_t {
  Ansi,
  Mac,
  AnsiCpg,
  Deff,
  Uc,
  U,
  Par,
  Line,
  Tab,
  Cell,
  Row,
  Plain,
  Pard,
  Bold,
  Italic,
  Underline,
  UnderlineNone,
  Font,
  FontSize,
  Color,
  Red,
  Green,
  Blue,
  AlignLeft,
  AlignCenter,
  AlignRight,
  Char,  // a named character, e.g. \emdash
  Bin,
  // Destinations from here on: they count only as the first word of a group.
  FontTable,
  ColorTable,
  BulletDest,  // \pntext, \listtext, \pn: mark the paragraph as bulleted, skip the content
  SkipDest,
};

struct CmdInfo {
  Cmd cmd;
  char32_t ch = 0;
};

// Built once, on first use, and read-only afterwards, so concurrent readers can share it. The keys
// are views of string literals, which live as long as the program. Lookup is case-sensitive.
const std::unordered_map<std::string_view, CmdInfo>& commands() {
  static const std::unordered_map<std::string_view, CmdInfo> table = [] {
    std::unordered_map<std::string_view, CmdInfo> t = {
        {"ansi", {Cmd::Ansi}},
        {"mac", {Cmd::Mac}},
        {"ansicpg", {Cmd::AnsiCpg}},
        {"deff", {Cmd::Deff}},
        {"uc", {Cmd::Uc}},
        {"u", {Cmd::U}},
        {"par", {Cmd::Par}},
        {"line", {Cmd::Line}},
        {"tab", {Cmd::Tab}},
        {"cell", {Cmd::Cell}},
        {"nestcell", {Cmd::Cell}},
        {"row", {Cmd::Row}},
        {"nestrow", {Cmd::Row}},
        {"plain", {Cmd::Plain}},
        {"pard", {Cmd::Pard}},
        {"b", {Cmd::Bold}},
        {"i", {Cmd::Italic}},
        {"ulnone", {Cmd::UnderlineNone}},
        {"f", {Cmd::Font}},
        {"fs", {Cmd::FontSize}},
        {"cf", {Cmd::Color}},
        {"red", {Cmd::Red}},
        {"green", {Cmd::Green}},
        {"blue", {Cmd::Blue}},
        {"ql", {Cmd::AlignLeft}},
        {"qj", {Cmd::AlignLeft}},
        {"qd", {Cmd::AlignLeft}},
        {"qc", {Cmd::AlignCenter}},
        {"qr", {Cmd::AlignRight}},
        {"emdash", {Cmd::Char, 0x2014}},
        {"endash", {Cmd::Char, 0x2013}},
        {"bullet", {Cmd::Char, 0x2022}},
        {"lquote", {Cmd::Char, 0x2018}},
        {"rquote", {Cmd::Char, 0x2019}},
        {"ldblquote", {Cmd::Char, 0x201C}},
        {"rdblquote", {Cmd::Char, 0x201D}},
        {"emspace", {Cmd::Char, 0x2003}},
        {"enspace", {Cmd::Char, 0x2002}},
        {"qmspace", {Cmd::Char, 0x2005}},
        {"bin", {Cmd::Bin}},
        {"fonttbl", {Cmd::FontTable}},
        {"colortbl", {Cmd::ColorTable}},
        {"pntext", {Cmd::BulletDest}},
        {"listtext", {Cmd::BulletDest}},
        {"pn", {Cmd::BulletDest}},
    };
    for (std::string_view ul :
         {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
          "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"}) {
      t.emplace(ul, CmdInfo{Cmd::Underline});
    }
    // Destinations whose content is not part of the visible text. Writers mark newer ones with
    // \*, which is skipped anyway; these are the ones that come without it.
    for (std::string_view d : {"stylesheet",
                               "info",
                               "pict",
                               "object",
                               "header",
                               "headerl",
                               "headerr",
                               "headerf",
                               "footer",
                               "footerl",
                               "footerr",
                               "footerf",
                               "footnote",
                               "annotation",
                               "filetbl",
                               "listtable",
                               "listoverridetable",
                               "revtbl",
                               "rsidtbl",
                               "xmlnstbl",
                               "themedata",
                               "colorschememapping",
                               "latentstyles",
                               "datastore",
                               "generator",
                               "pgdsctbl",
                               "bkmkstart",
                               "bkmkend",
                               "fldinst",
                               "nonshppict",
                               "shp",
                               "shpinst",
                               "sp",
                               "sn",
                               "sv",
                               "txe",
                               "xe",
                               "tc",
                               "template",
                               "private",
                               "ftnsep",
                               "ftnsepc",
                               "ftncn",
                               "aftnsep",
                               "aftnsepc",
                               "aftncn",
                               "objdata",
                               "result",
                               "pnseclvl",
                               "pntxta",
                               "pntxtb",
                               "docvar",
                               "userprops",
                               "atnid",
                               "atnauthor",
                               "atndate",
                               "atnref",
                               "comment",
                               "author",
                               "operator",
                               "title",
                               "subject",
                               "keywords",
                               "doccomm",
                               "creatim",
                               "revtim",
                               "printim",
                               "buptim",
                               "falt",
                               "panose",
                               "mmathPr",
                               "wgrffmtfilter",
                               "passwordhash",
                               "protusertbl",
                               "listpicture",
                               "upr",
                               "background",
                               "formfield"}) {
      // emplace() leaves an existing key alone, so a word listed in the table above would keep its
      // meaning if it were repeated here.
      t.emplace(d, CmdInfo{Cmd::SkipDest});
    }
    return t;
  }();
  return table;
}

// Keeps the arithmetic in readParam() in range: the capped value times ten plus a digit fits a
// long long, and the result fits an int with either sign.
constexpr int kMaxParam = 1'000'000'000;
constexpr std::size_t kMaxWordLength = 32;

// Returns -1 for a character that is not a hex digit, which control() uses to reject a broken
// \'hh.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII only and independent of the locale. A control word ends at the first character outside
// this set, so \fs24 splits into "fs" and 24.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Good for one read() only, since position, tables and document are members that are never reset.
// It keeps a view of the input, so the caller's bytes must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  // Each turn takes one token and moves pos_ past it before calling a handler, so handlers find
  // the preceding byte at pos_ - 1. The loop ends at the end of the data or when closeGroup() sees
  // the outermost brace.
  RtfReport read() {
    if (in_.size() > kMaxInputSize) {
      throw RtfError("rich text: input of " + std::to_string(in_.size()) + " bytes exceeds the limit of " +
                     std::to_string(kMaxInputSize));
    }
    skipPreamble();
    if (!in_.substr(pos_).starts_with("{\\rtf")) throw RtfError("rich text: data does not start with {\\rtf");
    while (pos_ < in_.size() && !finished_) {
      const char c = in_[pos_];
      switch (c) {
        case '{':
          ++pos_;
          openGroup();
          break;
        case '}':
          ++pos_;
          closeGroup();
          break;
        case '\\':
          ++pos_;
          control();
          break;
        // Raw line breaks are layout of the file, not text. They touch neither the fallback count
        // nor atGroupStart_, so a destination word may still follow one after its brace.
        case '\r':
        case '\n':
          ++pos_;
          break;
        default:
          ++pos_;
          textByte(static_cast<std::uint8_t>(c));
          break;
      }
    }
    if (!finished_) endParagraph(false);  // truncated: keep what was read
    if (finished_) checkTrailer();
    return RtfReport{std::move(doc_), stray_};
  }

 private:
  // Keeps the first offset reported; later calls change nothing.
  void stray(std::size_t at) {
    if (stray_ == std::string_view::npos) stray_ = at;
  }

  // Raw control bytes: RTF writers put none but line breaks and tabs in what they write.
  static bool strayControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for control bytes.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && c != '\t' && c != '\r' && c != '\n';
  }

  // After the document's own group: blanks, NUL padding and surplus closing braces only.
  void checkTrailer() {
    for (std::size_t i = pos_; i < in_.size(); ++i) {
      const char c = in_[i];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0' && c != '}') {
        stray(i);
        return;
      }
    }
  }

  // Skips the same mark and blanks as looksLikeRtf(), so data accepted there is not refused by
  // read() for its start. Change both together.
  void skipPreamble() {
    if (in_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    while (pos_ < in_.size() &&
           (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\r' || in_[pos_] == '\n')) {
      ++pos_;
    }
  }

  // The new group goes on with a copy of the current state, as RTF formatting is inherited
  // inwards. With the limit at 256, the brace that would open group 257 throws, and pos_ - 1 is
  // that brace's offset.
  void openGroup() {
    if (stack_.size() >= kMaxGroupDepth) {
      throw RtfError("rich text: groups nested deeper than " + std::to_string(kMaxGroupDepth) + " at byte " +
                     std::to_string(pos_ - 1));
    }
    stack_.push_back(cur_);
    skipUc_ = 0;
    starred_ = false;
    atGroupStart_ = true;
  }

  // skipped: the group's content was skipped unread, so it cannot have ended a font entry.
  void closeGroup(bool skipped = false) {
    skipUc_ = 0;
    starred_ = false;
    atGroupStart_ = false;
    // read() has checked that the data starts with '{', so the stack holds at least the state from
    // before that brace. Size 1 therefore means the outermost group is closing, and cur_ is left
    // in place because endParagraph() still needs its alignment.
    if (stack_.size() <= 1) {
      // The document's own group closed: what follows is not RTF.
      endParagraph(false);
      finished_ = true;
      return;
    }
    // Must run before cur_ is restored, as it depends on the closing group's destination. It
    // completes an entry without ';', such as {\f0 Arial}. In {\f0{\*\panose 02}Arial;} the inner
    // group is skipped, and finishing there would store an empty name.
    if (cur_.dest == Dest::FontTable && !skipped) finishFontEntry();
    cur_ = stack_.back();
    stack_.pop_back();
  }

  // Skips the rest of the current group, whose opening brace has been read, then closes it.
  void skipGroup() {
    int depth = 1;
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      if (strayControl(c)) stray(pos_ - 1);
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) {
          closeGroup(true);
          return;
        }
      } else if (c == '\\' && pos_ < in_.size()) {
        if (!isLetter(in_[pos_])) {
          if (strayControl(in_[pos_])) stray(pos_);
          ++pos_;  // an escaped brace or backslash must not count
          continue;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;
        // Binary data may contain brace bytes, which must not be counted. In {\pict\bin3 }}}}
        // three braces are data and only the fourth closes the group.
        if (in_.substr(start, pos_ - start) == "bin") {
          const std::optional<int> n = readParam();
          // One blank after the number belongs to the control word. Counted as data, it would
          // shift the end of the binary block by one byte.
          if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
          skipBinary(n.value_or(0));
        }
      }
    }
  }

  // A count larger than the remaining input is cut to what is left, so pos_ never passes the end;
  // zero and negative counts skip nothing.
  void skipBinary(int n) {
    if (n <= 0) return;
    pos_ += std::min(static_cast<std::size_t>(n), in_.size() - pos_);
  }

  // Reads the optional number behind a control word. Without a digit it returns nothing and leaves
  // pos_ alone, so the '-' in "\b-x" is later read as text.
  std::optional<int> readParam() {
    std::size_t p = pos_;
    bool negative = false;
    if (p < in_.size() && in_[p] == '-') {
      negative = true;
      ++p;
    }
    if (p >= in_.size() || !isDigit(in_[p])) return std::nullopt;
    long long value = 0;
    while (p < in_.size() && isDigit(in_[p])) {
      // Digits beyond the cap are still consumed, so 99999999999 gives 1000000000 and no leftover
      // digits turn up in the text.
      value = std::min<long long>(value * 10 + (in_[p] - '0'), kMaxParam);
      ++p;
    }
    pos_ = p;
    return static_cast<int>(negative ? -value : value);
  }

  // Handles what follows a backslash: a word with its number, or a single symbol. A backslash at
  // the very end of the data is dropped.
  void control() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (isLetter(c)) {
      const std::size_t start = pos_;
      while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;
      std::string_view word = in_.substr(start, pos_ - start);
      const std::optional<int> param = readParam();
      // The blank that delimits a control word is part of it: "\b text" yields "text", while a
      // second blank would be kept.
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      // An empty word is not in the table, so an overlong one takes the path of an unknown word,
      // its parameter already consumed.
      if (word.size() > kMaxWordLength) word = {};
      // Read before it is cleared, since controlWord() needs to know whether this word opened the
      // group.
      const bool atStart = atGroupStart_;
      atGroupStart_ = false;
      controlWord(word, param, atStart);
      return;
    }
    if (strayControl(c)) stray(pos_);
    ++pos_;
    // \* leaves the flag standing, so in {\*\generator the word behind the star still counts as
    // the first of its group.
    if (c != '*') atGroupStart_ = false;
    switch (c) {
      case '\'': {
        // \'e9 gives 14 * 16 + 9 = 233. When two hex digits do not follow, only the backslash and
        // quote are dropped and the next characters are read as usual.
        if (pos_ + 1 < in_.size() && hexValue(in_[pos_]) >= 0 && hexValue(in_[pos_ + 1]) >= 0) {
          const int b = hexValue(in_[pos_]) * 16 + hexValue(in_[pos_ + 1]);
          pos_ += 2;
          escapedByte(static_cast<std::uint8_t>(b));
        }
        return;
      }
      case '*':
        starred_ = true;
        return;
      case '\\':
      case '{':
      case '}':
        escapedByte(static_cast<std::uint8_t>(c));
        return;
      default:
        break;
    }
    // Comes after the cases above because escapedByte() does its own fallback count; testing
    // earlier would count those tokens twice.
    if (consumeFallback()) return;
    switch (c) {
      case '~':
        character(0x00A0);
        break;
      case '_':
        character(0x2011);
        break;
      case '\r':
      case '\n':
        // A backslash before a raw line break means the same as \par.
        if (cur_.dest == Dest::Body) endParagraph(true);
        break;
      default:  // \- optional hyphen, \: index subentry, \| formula: nothing to show
        break;
    }
  }

  // Drops one fallback character after \uN; true when this token was one.
  bool consumeFallback() {
    if (skipUc_ <= 0) return false;
    --skipUc_;
    return true;
  }

  // atStart: the word opens its group (after an optional \*), the only place a destination is.
  void controlWord(std::string_view word, std::optional<int> param, bool atStart) {
    // The star applies to the next word only, so it is cleared whatever that word turns out to be.
    const bool starred = starred_;
    starred_ = false;
    const auto& table = commands();
    const auto it = table.find(word);
    const bool destination = it != table.end() && it->second.cmd >= Cmd::FontTable;
    if (it == table.end() || (destination && !atStart)) {
      // An unknown word behind \* takes its whole group with it. Without the star only the word
      // goes, and text in the same group stays visible.
      if (starred && atStart) {
        skipGroup();
      } else {
        consumeFallback();
      }
      return;
    }
    const CmdInfo info = it->second;
    switch (info.cmd) {
      case Cmd::FontTable:
        // Set on the current group, so nested entry groups inherit it and the closing brace
        // returns to the outer destination.
        cur_.dest = Dest::FontTable;
        fontIndex_ = -1;
        return;
      case Cmd::ColorTable:
        cur_.dest = Dest::ColorTable;
        colorPending_ = Rgb{};
        colorHasValue_ = false;
        return;
      case Cmd::BulletDest:
        // Kept outside Group because skipGroup() restores the group state on the next line, while
        // the mark has to last until the paragraph ends. It then stays on for following paragraphs
        // until \pard.
        if (cur_.dest == Dest::Body) bullet_ = true;
        skipGroup();
        return;
      case Cmd::SkipDest:
        skipGroup();
        return;
      case Cmd::Bin:
        // Binary data counts as one fallback character, but its bytes must go either way.
        consumeFallback();
        skipBinary(param.value_or(0));
        return;
      default:
        break;
    }
    if (consumeFallback()) return;
    // A bare \b switches on and \b0 switches off.
    const bool on = param.value_or(1) != 0;
    switch (info.cmd) {
      case Cmd::Ansi:
        codePage_ = 1252;
        break;
      case Cmd::Mac:
        codePage_ = 10000;
        break;
      case Cmd::AnsiCpg:
        if (param) codePage_ = *param;
        break;
      case Cmd::Deff:
        if (param) defaultFont_ = *param;
        // resolve() leaves out the name of the default font, so formats worked out under the old
        // default no longer hold.
        cacheValid_ = false;
        break;
      case Cmd::Uc:
        cur_.uc = std::clamp(param.value_or(1), 0, 16);
        break;
      case Cmd::U:
        unicode(param.value_or(0));
        skipUc_ = cur_.uc;
        break;
      case Cmd::Par:
      case Cmd::Line:
      case Cmd::Row:
        if (cur_.dest == Dest::Body) endParagraph(true);
        break;
      case Cmd::Tab:
      // Cells become tabs and the row end becomes a paragraph mark, so a row with cells a and b
      // reads as the paragraph "a", tab, "b", tab.
      case Cmd::Cell:
        character('\t');
        break;
      case Cmd::Plain:
        cur_.chr = CharState{};
        break;
      case Cmd::Pard:
        if (cur_.dest == Dest::Body) {
          cur_.align = Alignment::Left;
          bullet_ = false;
        }
        break;
      case Cmd::Bold:
        cur_.chr.bold = on;
        break;
      case Cmd::Italic:
        cur_.chr.italic = on;
        break;
      case Cmd::Underline:
        cur_.chr.underline = on;
        break;
      case Cmd::UnderlineNone:
        cur_.chr.underline = false;
        break;
      case Cmd::Font:
        if (cur_.dest == Dest::FontTable) {
          // Covers tables that separate entries without ';'. With no entry open, as after a normal
          // ';', the call does nothing.
          finishFontEntry();
          fontIndex_ = param.value_or(0);
          fontName_.clear();
        } else {
          cur_.chr.font = param.value_or(0);
        }
        break;
      case Cmd::FontSize:
        // \fs without a number means 24 half points, that is 12 points. The upper bound gives 1638
        // points.
        cur_.chr.halfPoints = std::clamp(param.value_or(24), 0, 3276);
        break;
      case Cmd::Color:
        cur_.chr.color = std::max(param.value_or(0), 0);
        break;
      case Cmd::Red:
        colorPending_.red = static_cast<std::uint8_t>(std::clamp(param.value_or(0), 0, 255));
        // Tells an explicit black, \red0\green0\blue0, from an empty entry, though both leave the
        // same Rgb behind.
        colorHasValue_ = true;
        break;
      case Cmd::Green:
        colorPending_.green = static_cast<std::uint8_t>(std::clamp(param.value_or(0), 0, 255));
        colorHasValue_ = true;
        break;
      case Cmd::Blue:
        colorPending_.blue = static_cast<std::uint8_t>(std::clamp(param.value_or(0), 0, 255));
        colorHasValue_ = true;
        break;
      case Cmd::AlignLeft:
        cur_.align = Alignment::Left;
        break;
      case Cmd::AlignCenter:
        cur_.align = Alignment::Center;
        break;
      case Cmd::AlignRight:
        cur_.align = Alignment::Right;
        break;
      case Cmd::Char:
        character(info.ch);
        break;
      default:
        break;
    }
  }

  // \uN carries a signed 16-bit value; characters beyond the basic plane come as two halves.
  void unicode(int n) {
    // -10179 becomes 55357, which is 0xD83D. A number still negative after this, or above 0xFFFF,
    // is no UTF-16 unit and turns into a replacement character.
    if (n < 0) n += 65536;
    if (n < 0 || n > 0xFFFF) {
      character(kReplacementChar);
      return;
    }
    const auto unit = static_cast<char32_t>(n);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Two high halves in a row: the first can no longer find its partner, so it is replaced
      // before the new one is stored.
      flushSurrogate();
      highSurrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (highSurrogate_ != 0) {
        // For 0xD83D and 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const char32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        highSurrogate_ = 0;
        character(cp);
      } else {
        character(kReplacementChar);
      }
      return;
    }
    character(unit);
  }

  void flushSurrogate() {
    if (highSurrogate_ == 0) return;
    // Cleared before the call, because character() also looks for a waiting half and would
    // otherwise put out a second replacement.
    highSurrogate_ = 0;
    character(kReplacementChar);
  }

  void textByte(std::uint8_t b) {
    if (b < 0x20 && b != '\t') {  // stray control bytes carry nothing
      stray(pos_ - 1);
      return;
    }
    atGroupStart_ = false;
    if (consumeFallback()) return;
    if (cur_.dest == Dest::FontTable && b == ';') {
      finishFontEntry();
      return;
    }
    if (cur_.dest == Dest::ColorTable && b == ';') {
      // Entries are numbered by their semicolons: ";\red255\green0\blue0;" gives an empty entry 0
      // and red as entry 1, the one \cf1 selects.
      colors_.push_back(colorHasValue_ ? std::optional<Rgb>(colorPending_) : std::nullopt);
      colorPending_ = Rgb{};
      colorHasValue_ = false;
      cacheValid_ = false;
      return;
    }
    character(decodeByte(codePage_, b));
  }

  // Unlike textByte() it gives ';' no special meaning, so \'3b in a font name is a character and
  // not the end of the entry.
  void escapedByte(std::uint8_t b) {
    if (consumeFallback()) return;
    character(decodeByte(codePage_, b));
  }

  void character(char32_t cp) {
    // Control characters other than the tab carry nothing the editor shows, whichever way they
    // came (raw, \'hh or \uN); a font name takes none at all.
    if ((cp < 0x20 && (cp != '\t' || cur_.dest == Dest::FontTable)) || cp == 0x7F) return;
    if (cur_.dest == Dest::FontTable) {
      // Characters before the first \f of a table have no entry and are dropped. The size is
      // tested before a whole character is appended, so a long name may end up to three bytes over
      // the limit but never inside a character.
      if (fontIndex_ >= 0 && fontName_.size() < kMaxFontNameBytes) appendUtf8(fontName_, cp);
      return;
    }
    if (cur_.dest != Dest::Body) return;
    // Something other than the low half has come, so the waiting high half becomes U+FFFD in front
    // of it. It is cleared first, which makes the nested call end at once.
    if (highSurrogate_ != 0 && !(cp >= 0xDC00 && cp <= 0xDFFF)) {
      highSurrogate_ = 0;
      character(kReplacementChar);
    }
    // Text gathers as long as the state is the same. On a change it has to be flushed before
    // pendingState_ is overwritten, or the old text would take the new formatting.
    if (!pending_.empty() && !(pendingState_ == cur_.chr)) flushText();
    pendingState_ = cur_.chr;
    appendUtf8(pending_, cp);
  }

  // May be called with no entry open, which lets ';', the next \f and the closing brace each call
  // it without checking. A number defined twice keeps the later name.
  void finishFontEntry() {
    if (fontIndex_ < 0) return;
    fonts_[fontIndex_] = FontInfo{std::string(trimView(fontName_, " "))};
    fontIndex_ = -1;
    fontName_.clear();
    cacheValid_ = false;
  }

  // Returns a reference to the cached format, which the next call may overwrite. Whatever changes
  // fonts_, colors_ or defaultFont_ has to clear cacheValid_. Font or colour numbers missing from
  // the tables leave that property unset.
  const CharFormat& resolve(const CharState& s) {
    if (cacheValid_ && cachedState_ == s) return cachedFormat_;
    CharFormat f;
    f.bold = s.bold;
    f.italic = s.italic;
    f.underline = s.underline;
    if (s.font >= 0 && s.font != defaultFont_) {
      const auto it = fonts_.find(s.font);
      if (it != fonts_.end()) f.font = it->second.name;
    }
    if (s.halfPoints > 0) f.size = s.halfPoints / 2.0;
    if (s.color >= 0 && static_cast<std::size_t>(s.color) < colors_.size()) f.color = colors_[s.color];
    cachedState_ = s;
    cachedFormat_ = std::move(f);
    cacheValid_ = true;
    return cachedFormat_;
  }

  void flushText() {
    if (pending_.empty()) return;
    para_.append(pending_, resolve(pendingState_));
    pending_.clear();
  }

  // closed: a paragraph mark ended the paragraph. At the end of the document an open paragraph
  // is kept only when it holds text, since writers end their last paragraph with a mark.
  void endParagraph(bool closed) {
    // This order is needed: a lone surrogate half adds a character to pending_, and flushText()
    // then moves pending_ into the paragraph being closed.
    flushSurrogate();
    flushText();
    if (!closed && para_.runs.empty()) return;
    // The alignment in force at the paragraph mark counts, not the one at the paragraph's first
    // character.
    para_.alignment = cur_.align;
    para_.bullet = bullet_;
    doc_.paragraphs.push_back(std::move(para_));
    para_ = Paragraph{};
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool finished_ = false;
  std::size_t stray_ = std::string_view::npos;
  // States of the enclosing groups, saved by openGroup(); the state of the current group is in
  // cur_ and not on the stack.
  std::vector<Group> stack_;
  Group cur_;
  bool starred_ = false;
  bool atGroupStart_ = false;
  int skipUc_ = 0;
  char32_t highSurrogate_ = 0;
  int codePage_ = 1252;
  int defaultFont_ = 0;

  std::map<int, FontInfo> fonts_;
  int fontIndex_ = -1;
  std::string fontName_;

  std::vector<std::optional<Rgb>> colors_;
  Rgb colorPending_;
  bool colorHasValue_ = false;

  bool cacheValid_ = false;
  CharState cachedState_;
  CharFormat cachedFormat_;

  // UTF-8 text not yet in para_, all of it read under pendingState_.
  std::string pending_;
  CharState pendingState_;
  Paragraph para_;
  bool bullet_ = false;
  Document doc_;
};

}  // namespace

bool looksLikeRtf(std::string_view data) {
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  const auto start = data.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && data.substr(start).starts_with("{\\rtf");
}

Document readRtf(std::string_view data) { return Reader(data).read().document; }

RtfReport readRtfReport(std::string_view data) { return Reader(data).read(); }

Document readDocument(std::string_view data) {
  // An RtfError passes through to the caller; damaged rich text is not shown as plain text
  // instead.
  if (looksLikeRtf(data)) return readRtf(data);
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  // The order matters: Windows-1252 would give some reading for UTF-8 bytes too, so the stricter
  // test has to come first.
  if (isValidUtf8(data)) return fromPlainText(data);
  return fromPlainText(cp1252ToUtf8(data));
}

}  // namespace dlv::richtext
