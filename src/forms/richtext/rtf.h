// Reading and writing the observation's rich text (RTF).
//
// The writer produces the subset a classic rich-edit control stores: a font table, a colour
// table, \b \i \ul \f \fs \cf, \qc \qr (left is what \pard sets), bullets as \pntext and \pn
// destinations, non-ASCII text as Windows-1252 \'hh escapes or \uN with a '?' fallback. The
// output is 7-bit ASCII.
//
// The reader accepts what common word processors write and keeps what the model can show: text,
// bold, italic, underline, font, size, colour, alignment (justified reads as left) and bullets
// (any list paragraph reads as a bulleted one). Everything else (style sheets, document info,
// pictures, objects, headers and footers, unknown \* destinations) is skipped; a destination
// counts only as the first control word of its group. \'hh escapes are decoded in the document's
// code page when it is Windows-1252 or Mac Roman, otherwise as Windows-1252. A line break
// inside a paragraph (\line) starts a new paragraph, since the model has no soft breaks.
// Unbalanced or truncated input gives what could be read; only nesting beyond kMaxGroupDepth or
// input beyond kMaxInputSize fail, with RtfError. Reading is iterative: input cannot exhaust the
// stack, and memory stays proportional to the input (a document made only of one-letter runs
// that switch between long font names costs about 45 times its size).
//
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "forms/richtext/document.h"

namespace dlv::richtext {

class RtfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxGroupDepth = 256;
inline constexpr std::size_t kMaxInputSize = 64u * 1024u * 1024u;
// Longer font names are cut: no font system knows them, and the cut bounds per-run memory.
inline constexpr std::size_t kMaxFontNameBytes = 96;

// True when data (after an optional UTF-8 byte order mark and blanks) starts with "{\rtf".
bool looksLikeRtf(std::string_view data);

// Reads rich text. Throws RtfError when data is not RTF or breaks a limit above.
Document readRtf(std::string_view data);

// What readRtf reads, and where the data first holds a byte that no RTF writer puts there: a raw
// control byte other than tab, carriage return and line feed (outside \bin data), or, after the
// document's own group has closed, anything but blanks, NUL bytes and closing braces (writers pad
// with the first, careless ones add the last). A stored observation is read for what it yields;
// a file the user imports is judged by this, since other data behind "{\rtf" reads as garbage.
struct RtfReport {
  Document document;
  std::size_t firstStrayByte = std::string_view::npos;  // offset into data, or npos
  bool clean() const { return firstStrayByte == std::string_view::npos; }
};

// As readRtf, with the report; throws as readRtf does.
RtfReport readRtfReport(std::string_view data);

// Reads what an observation field or file holds: rich text when it looks like RTF, otherwise
// plain text (UTF-8 when valid, else Windows-1252, a byte order mark dropped).
Document readDocument(std::string_view data);

// Writes the document as RTF. Runs without a font use the first entry of the font table, named
// defaultFont; runs without a size get none written (12 points for other readers).
std::string writeRtf(const Document& doc, std::string_view defaultFont = "Arial");

}  // namespace dlv::richtext
