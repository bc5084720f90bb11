// The observation text as a document: paragraphs of formatted runs, independent of any editor or
// file format. The RTF reader and writer translate between this model and stored rich text; the
// editor works on it directly. Values only: no shared state, safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dlv::richtext {

enum class Alignment { Left, Center, Right };

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Character attributes of a run. An empty font name and a size of 0 mean "the editor's default";
// a colour left empty means the automatic text colour.
struct CharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string font;
  double size = 0.0;  // points; stored rich text keeps half points
  std::optional<Rgb> color;
  bool operator==(const CharFormat&) const = default;
};

struct Run {
  std::string text;  // UTF-8; a tab is '\t', no line breaks
  CharFormat format;
  bool operator==(const Run&) const = default;
};

struct Paragraph {
  Alignment alignment = Alignment::Left;
  bool bullet = false;
  std::vector<Run> runs;

  // Appends text in the given format, merging it into the last run when the format is the same.
  void append(std::string_view text, const CharFormat& format = {});
  std::string text() const;  // the runs' text joined
  bool operator==(const Paragraph&) const = default;
};

struct Document {
  std::vector<Paragraph> paragraphs;

  // The paragraphs' text joined by "\n" (no line break after the last one).
  std::string plainText() const;
  // One line per paragraph, as the editor's line list shows them.
  std::vector<std::string> lines() const;
  bool operator==(const Document&) const = default;
};

// Splits text at "\r\n", "\n" or "\r" into unformatted left-aligned paragraphs. Empty text gives
// a document without paragraphs; a trailing line break gives a trailing empty paragraph. Other
// control characters than the tab are dropped.
Document fromPlainText(std::string_view text);

// Merges neighbouring runs of the same format and drops empty runs, so that two documents that
// look the same compare equal. The reader's output is already in this form.
Document normalized(Document doc);

// The document as one line per paragraph, for tests and diagnostics, e.g.
//   C* [b i u f=Arial s=12 c=255,0,0]"text"
std::string describe(const Document& doc);

}  // namespace dlv::richtext
