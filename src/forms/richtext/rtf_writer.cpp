// Writes the classic rich-edit form of RTF: one \pard per paragraph and character attributes
// written as changes from the previous run, so plain text stays plain in the output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/richtext/encoding.h"
#include "forms/richtext/rtf.h"

namespace dlv::richtext {

namespace {

// Upper-case digits, indexed by a four-bit value in hexByte().
constexpr char kHex[] = "0123456789ABCDEF";

// The attributes in effect for the reader at the current point of the output. The defaults stand
// for the state after \plain: font 0, no explicit size and the automatic colour.
struct WriteState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int font = 0;
  int halfPoints = 0;
  int color = 0;
};

// Works in two passes: the constructor collects the font and colour tables, then write() emits the
// header and the paragraphs with indexes into them. state_ carries over and is not reset by
// write(), so one Writer serves one call.
class Writer {
 public:
  Writer(const Document& doc, std::string_view defaultFont) : doc_(doc) {
    // Entry 0 must be the default font, because the header says \deff0 and format() uses 0 for a
    // run without a font.
    fonts_.emplace_back(defaultFont.empty() ? std::string_view("Arial") : defaultFont);
    fontCharsets_.push_back(0);
    for (const Paragraph& p : doc.paragraphs) {
      // Symbol is added once, at the first bulleted paragraph, and before the explicit fonts,
      // which fontIndex() expects to be the tail of fonts_.
      if (p.bullet && symbolFont_ < 0) {
        symbolFont_ = static_cast<int>(fonts_.size());
        fonts_.emplace_back("Symbol");
        fontCharsets_.push_back(2);
      }
    }
    // Explicit fonts get entries of their own, even when named like the default one, so that a
    // run that names a font keeps it when read back.
    for (const Paragraph& p : doc.paragraphs) {
      for (const Run& run : p.runs) {
        if (!run.format.font.empty() && fontIndex(run.format.font) < 0) {
          explicitFonts_.push_back(run.format.font);
          fonts_.push_back(run.format.font);
          fontCharsets_.push_back(0);
        }
        if (run.format.color && colorIndex(*run.format.color) == 0) colors_.push_back(*run.format.color);
      }
    }
  }

  std::string write() {
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1046{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      // The space ends the \fcharset number, so a font name that starts with a digit is not read
      // as part of it.
      out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fontCharsets_[i]) + ' ';
      fontName(fonts_[i]);
      out_ += ";}";
    }
    out_ += "}\r\n";
    if (!colors_.empty()) {
      // The lone semicolon is the empty entry 0, which makes the listed colours start at 1.
      out_ += "{\\colortbl ;";
      for (const Rgb& c : colors_) {
        out_ += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
                std::to_string(c.blue) + ';';
      }
      out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
    needSpace_ = true;
    for (const Paragraph& p : doc_.paragraphs) paragraph(p);
    out_ += "}\r\n";
    return std::move(out_);
  }

 private:
  int fontIndex(const std::string& name) const {
    for (std::size_t i = 0; i < explicitFonts_.size(); ++i) {
      // Turns the position in explicitFonts_ into one in fonts_. With fonts Arial, Symbol,
      // Verdana, Courier and the last two explicit, Courier gives 4 - 2 + 1 = 3.
      if (explicitFonts_[i] == name) return static_cast<int>(fonts_.size() - explicitFonts_.size() + i);
    }
    return -1;
  }

  // 1-based, as entry 0 of the table is the automatic colour; 0 when not in the table.
  int colorIndex(const Rgb& c) const {
    const auto it = std::find(colors_.begin(), colors_.end(), c);
    return it == colors_.end() ? 0 : static_cast<int>(it - colors_.begin()) + 1;
  }

  // The delimiter after a control word is left pending: "\b" followed by "\i" needs none, while
  // "\b" followed by the text "x" must become "\b x".
  void word(std::string_view w) {
    out_ += '\\';
    out_ += w;
    needSpace_ = true;
  }

  void word(std::string_view w, int n) {
    word(w);
    out_ += std::to_string(n);
  }

  // The backslash already ends a preceding control word, and a space after the two digits would
  // show as text, so none is written. 0xE9 gives \'E9.
  void hexByte(std::uint8_t b) {
    out_ += "\\'";
    out_ += kHex[b >> 4];
    out_ += kHex[b & 0xF];
    needSpace_ = false;
  }

  void literal(char c) {
    // The reader swallows one space after a control word. A text that itself starts with a space
    // therefore gets two.
    if (needSpace_) out_ += ' ';
    out_ += c;
    needSpace_ = false;
  }

  // A character beyond Windows-1252: \uN with the 16-bit value signed, then the '?' fallback.
  void unicodeUnit(char32_t unit) {
    // For 0xD83D this gives 55357 - 65536 = -10179.
    const int value = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
    out_ += "\\u" + std::to_string(value) + '?';
    needSpace_ = false;
  }

  void encoded(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) {
      if (cp == '\\' || cp == '{' || cp == '}') {
        if (needSpace_) out_ += ' ';
        out_ += '\\';
        out_ += static_cast<char>(cp);
        needSpace_ = false;
      } else {
        literal(static_cast<char>(cp));
      }
      return;
    }
    // Results below 0x80 are refused, so a control character cannot slip through as a hex byte and
    // is dropped by the next test.
    if (const auto b = encodeCp1252(cp); b && *b >= 0x80) {
      hexByte(*b);
      return;
    }
    if (cp < 0x20 || cp == 0x7F) return;  // control characters have no place in the text
    if (cp > 0xFFFF) {
      const char32_t v = cp - 0x10000;
      unicodeUnit(0xD800 + (v >> 10));
      unicodeUnit(0xDC00 + (v & 0x3FF));
      return;
    }
    unicodeUnit(cp);
  }

  void fontName(std::string_view name) {
    needSpace_ = false;
    std::size_t pos = 0;
    while (pos < name.size()) {
      const char32_t cp = nextUtf8(name, pos);
      if (cp == ';') {
        hexByte(';');  // a literal semicolon would end the entry
      } else {
        encoded(cp);
      }
    }
  }

  void text(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
      const char32_t cp = nextUtf8(s, pos);
      // Tab and newline have to be caught here, as encoded() drops characters below 0x20. A
      // carriage return is dropped that way.
      if (cp == '\t') {
        word("tab");
      } else if (cp == '\n') {
        word("line");
      } else {
        encoded(cp);
      }
    }
  }

  void paragraph(const Paragraph& p) {
    // \pard clears alignment and indents of the previous paragraph but not character attributes,
    // so state_ stays valid across paragraphs.
    word("pard");
    if (p.bullet) {
      const std::string f = std::to_string(symbolFont_);
      // \pntext holds the bullet as plain text for readers without numbering support; the \* group
      // describes it for those that know \pn. The \fi and \li words below make the hanging indent.
      out_ += "{\\pntext\\f" + f + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f + "\\pnindent0{\\pntxtb\\'B7}}";
      word("fi", -360);
      word("li", 360);
    }
    if (p.alignment == Alignment::Center) word("qc");
    if (p.alignment == Alignment::Right) word("qr");
    for (const Run& run : p.runs) {
      // An empty run writes no attribute changes either; the next run with text is compared with
      // the state before it.
      if (run.text.empty()) continue;
      format(run.format);
      text(run.text);
    }
    word("par");
    out_ += "\r\n";
    needSpace_ = false;
  }

  void format(const CharFormat& f) {
    WriteState want;
    want.bold = f.bold;
    want.italic = f.italic;
    want.underline = f.underline;
    want.font = f.font.empty() ? 0 : fontIndex(f.font);
    // RTF counts sizes in half points: 10.5 becomes 21. The lower limit of 1 keeps a tiny positive
    // size from rounding to 0, which here means the default size.
    want.halfPoints = f.size > 0 ? std::clamp(static_cast<int>(std::lround(f.size * 2)), 1, 3276) : 0;
    want.color = f.color ? colorIndex(*f.color) : 0;
    // Only \plain brings the size back to the reader's default.
    if (want.halfPoints == 0 && state_.halfPoints != 0) {
      word("plain");
      // \plain clears the other attributes too, so the state starts afresh and the comparisons
      // below write again whatever the run still wants, such as \b.
      state_ = WriteState{};
    }
    if (want.bold != state_.bold) want.bold ? word("b") : word("b", 0);
    if (want.italic != state_.italic) want.italic ? word("i") : word("i", 0);
    if (want.underline != state_.underline) want.underline ? word("ul") : word("ulnone");
    if (want.font != state_.font) word("f", want.font);
    if (want.halfPoints != state_.halfPoints) word("fs", want.halfPoints);
    if (want.color != state_.color) word("cf", want.color);
    state_ = want;
  }

  const Document& doc_;
  std::vector<std::string> fonts_;
  std::vector<int> fontCharsets_;
  std::vector<std::string> explicitFonts_;
  int symbolFont_ = -1;
  std::vector<Rgb> colors_;
  WriteState state_;
  std::string out_;
  bool needSpace_ = false;
};

}  // namespace

std::string writeRtf(const Document& doc, std::string_view defaultFont) {
  return Writer(doc, defaultFont).write();
}

}  // namespace dlv::richtext
