/*
 * Builds, compares and prints the document model. Paragraph::append is the one place here that
 * adds runs: it drops empty text and merges equal formats, and both fromPlainText and normalized
 * go through it to get runs in that form. The text getters and describe only read the model.
 */
#include "forms/richtext/document.h"

#include <cstdio>

namespace dlv::richtext {

void Paragraph::append(std::string_view text, const CharFormat& format) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().format == format) {
    runs.back().text.append(text);
    return;
  }
  runs.push_back(Run{std::string(text), format});
}

std::string Paragraph::text() const {
  std::string out;
  for (const Run& run : runs) out += run.text;
  return out;
}

std::string Document::plainText() const {
  std::string out;
  // The break goes before each paragraph but the first, so a document with one empty paragraph and
  // one with none both give an empty string.
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += '\n';
    out += paragraphs[i].text();
  }
  return out;
}

std::vector<std::string> Document::lines() const {
  std::vector<std::string> out;
  out.reserve(paragraphs.size());
  for (const Paragraph& p : paragraphs) out.push_back(p.text());
  return out;
}

Document fromPlainText(std::string_view text) {
  Document doc;
  if (text.empty()) return doc;
  std::size_t start = 0;
  // Control characters other than the tab are dropped, as the editor would not show them.
  auto addLine = [&](std::size_t end) {
    std::string line;
    for (char c : text.substr(start, end - start)) {
      // UTF-8 bytes from 0x80 up can be negative as plain char and would fail the >= 0x20 test,
      // hence the cast.
      const auto b = static_cast<unsigned char>(c);
      if ((b >= 0x20 && b != 0x7F) || b == '\t') line += c;
    }
    Paragraph p;
    p.append(line);
    doc.paragraphs.push_back(std::move(p));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      addLine(i);
      // "\r\n" counts as one break. "a\r\nb\n" gives "a", "b" and, from the addLine after the
      // loop, an empty paragraph without runs.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  addLine(text.size());
  return doc;
}

Document normalized(Document doc) {
  for (Paragraph& p : doc.paragraphs) {
    std::vector<Run> runs;
    // The old runs are moved out first, so that append rebuilds the paragraph from nothing.
    runs.swap(p.runs);
    for (const Run& run : runs) p.append(run.text, run.format);
  }
  return doc;
}

namespace {

std::string formatSize(double size) {
  char buf[32];
  // %g drops trailing zeros: 12.0 prints as 12 and 10.5 as 10.5. Its longest result fits the
  // buffer with room to spare.
  std::snprintf(buf, sizeof buf, "%g", size);
  return buf;
}

}  // namespace

std::string describe(const Document& doc) {
  std::string out;
  for (const Paragraph& p : doc.paragraphs) {
    out += p.alignment == Alignment::Center ? 'C' : p.alignment == Alignment::Right ? 'R' : 'L';
    if (p.bullet) out += '*';
    for (const Run& run : p.runs) {
      const CharFormat& f = run.format;
      std::string attrs;
      auto add = [&attrs](const std::string& a) {
        if (!attrs.empty()) attrs += ' ';
        attrs += a;
      };
      if (f.bold) add("b");
      if (f.italic) add("i");
      if (f.underline) add("u");
      if (!f.font.empty()) add("f=" + f.font);
      if (f.size > 0) add("s=" + formatSize(f.size));
      if (f.color) {
        add("c=" + std::to_string(f.color->red) + "," + std::to_string(f.color->green) + "," +
            std::to_string(f.color->blue));
      }
      // A run in the default format has no brackets: a plain "a" and a bold "b" on the left print
      // as L "a" [b]"b".
      out += ' ';
      if (!attrs.empty()) out += "[" + attrs + "]";
      out += '"' + run.text + '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace dlv::richtext
