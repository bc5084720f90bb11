/*
 * Turns query rows into pages of text lines. runReportDefinition reads the rows and hands them to
 * layOutReport, which builds a short-lived Layout that walks them group by group. Template lines
 * have their placeholders filled, are split at line breaks and go through addLine, which opens a
 * new page when the current one is full. Column lines are padded to fixed character widths and
 * take the same way. The growing document and the pointer to its current page are the state these
 * steps share.
 */
#include "house/report_engine.h"

#include <algorithm>
#include <stdexcept>

#include "core/display_format.h"
#include "core/text_util.h"
#include "forms/richtext/rtf.h"
#include "forms/utf.h"

namespace dlv::house {
namespace {

// Counts code points, not bytes, so accented text lines up: "ção" is 5 bytes in UTF-8 but 3
// characters.
std::size_t characters(std::string_view text) { return forms::toUtf32(text).size(); }

std::string padded(std::string text, std::size_t width, bool right) {
  const std::size_t have = characters(text);
  // Text wider than its column is kept whole, never cut; it pushes the rest of the line to the
  // right.
  if (have >= width) return text;
  const std::string fill(width - have, ' ');
  return right ? fill + text : text + fill;
}

std::string rightTrimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// A digit placeholder outweighs a date letter: "dd/mm/yyyy" is a date format, while "0.00 m" is
// not, despite its "m". Only lower-case letters count.
bool looksLikeDateFormat(std::string_view format) {
  return format.find_first_of("dmyhns") != std::string_view::npos &&
         format.find_first_of("#0") == std::string_view::npos;
}

// A value as the layout shows it.
std::string valueText(const Variant& v, const std::string& format) {
  switch (v.kind()) {
    case VariantKind::Null:
      return {};
    case VariantKind::Int:
    case VariantKind::Float:
      // With a format, whole numbers are formatted as floats too; without one they keep their
      // plain integer text.
      if (!format.empty()) return formatFloat(format, v.toFloat());
      return v.kind() == VariantKind::Int ? std::to_string(v.toInt()) : floatToText(v.toFloat());
    case VariantKind::DateTime:
      return format.empty() ? dateToText(v.toDateTime()) : formatDateTime(format, v.toDateTime());
    case VariantKind::Blob:
      // Blobs are read as rich text and shown as plain text; the format plays no part here.
      return rightTrimmed(richtext::readDocument(v.blobRef().bytes).plainText());
    case VariantKind::Text: {
      // A format on a text value applies only if the trimmed text parses as an ISO date or an
      // en-US number, whichever the format calls for. Otherwise the text is shown as it stands,
      // not reported as an error.
      if (!format.empty()) {
        if (looksLikeDateFormat(format)) {
          if (const auto date = DateTime::parseIso(trim(v.textRef()))) return formatDateTime(format, *date);
        } else if (const auto n = textToFloat(trim(v.textRef()), FormatSettings::enUS())) {
          return formatFloat(format, *n);
        }
      }
      return rightTrimmed(v.textRef());
    }
    default:
      return v.toText();
  }
}

// Serves a single run: run() moves the finished document out.
class Layout {
 public:
  Layout(const ReportDefinition& def, const ReportParams& params, const DataPacket& rows)
      : def_(def), layout_(def.layout), params_(params), rows_(rows) {
    doc_.title = def.title;
    doc_.width = layout_.width;
  }

  forms::ReportDocument run() {
    if (rows_.rows.empty()) {
      startPage(nullptr);
      for (const auto& line : layout_.empty) emit(line, nullptr);
      return std::move(doc_);
    }
    // -1 stands for "not set" in both indexes and is tested before any cast to an unsigned index.
    const int groupBy = layout_.groupBy.empty() ? -1 : column(layout_.groupBy);
    const int detailWhen = layout_.detailWhen.empty() ? -1 : column(layout_.detailWhen);
    // The result is dropped on purpose: an unknown column field throws here, before any page is
    // laid out, even if no detail line would be printed.
    for (const auto& c : layout_.columns) column(c.field);
    std::size_t first = 0;
    while (first < rows_.rows.size()) {
      std::size_t last = first;
      // Only neighbouring rows are compared, so the query must order by the group field. Values A,
      // A, B, A give three groups: rows 0-1, row 2 and row 3.
      while (groupBy >= 0 && last + 1 < rows_.rows.size() &&
             rows_.rows[last + 1].values[static_cast<std::size_t>(groupBy)] ==
                 rows_.rows[first].values[static_cast<std::size_t>(groupBy)])
        ++last;
      if (groupBy < 0) last = rows_.rows.size() - 1;
      group(first, last, detailWhen);
      first = last + 1;
    }
    return std::move(doc_);
  }

 private:
  // Names match without regard to case, and the first match wins if the query returns a name
  // twice.
  int column(const std::string& name) const {
    for (std::size_t i = 0; i < rows_.fields.size(); ++i)
      if (equalsIgnoreCase(rows_.fields[i].name, name)) return static_cast<int>(i);
    throw std::runtime_error("Report '" + def_.code + "': the layout names the field " + name +
                             ", which its query does not return");
  }

  void group(std::size_t first, std::size_t last, int detailWhen) {
    const PacketRow* head = &rows_.rows[first];
    // The first group finds no page yet and must open one; later groups do so only with
    // pagePerGroup, and are otherwise set off by a blank line.
    if (page_ == nullptr || layout_.pagePerGroup) {
      startPage(head);
    } else {
      addLine({}, head);
    }
    for (const auto& line : layout_.groupHeader) emit(line, head);
    if (!layout_.columns.empty()) {
      columnHeads(head);
      for (std::size_t r = first; r <= last; ++r) {
        const PacketRow& row = rows_.rows[r];
        // A row skipped here still belongs to its group: it can fill the header as the first row
        // or the footer as the last.
        if (detailWhen >= 0 && row.values[static_cast<std::size_t>(detailWhen)].isNull()) continue;
        addLine({detailLine(row), false}, &row);
      }
      addLine({std::string(static_cast<std::size_t>(layout_.width), '-'), false}, head);
    }
    for (const auto& line : layout_.groupFooter) emit(line, &rows_.rows[last]);
  }

  void columnHeads(const PacketRow* row) {
    std::string heads;
    for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
      const ReportColumn& c = layout_.columns[i];
      if (i > 0) heads += ' ';
      heads += padded(c.title, static_cast<std::size_t>(c.width), c.alignRight);
    }
    // The heads are printed once per group; a page that overflows in mid-group repeats the page
    // header but not these.
    addLine({rightTrimmed(heads), true}, row);
    addLine({std::string(static_cast<std::size_t>(layout_.width), '-'), false}, row);
  }

  std::string detailLine(const PacketRow& row) const {
    std::string out;
    for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
      const ReportColumn& c = layout_.columns[i];
      if (i > 0) out += ' ';
      const Variant& v = row.values[static_cast<std::size_t>(column(c.field))];
      out += padded(valueText(v, c.format), static_cast<std::size_t>(c.width), c.alignRight);
    }
    return rightTrimmed(out);
  }

  // The page is added before its header is filled, so #PAGE already counts it. Header lines are
  // appended directly: through addLine, a header as long as the page would keep opening new pages.
  void startPage(const PacketRow* row) {
    doc_.pages.emplace_back();
    page_ = &doc_.pages.back();
    for (const auto& line : layout_.pageHeader) {
      for (std::string& text : split(fill(line.text, row)))
        page_->lines.push_back({std::move(text), line.bold});
    }
  }

  void emit(const ReportLineTemplate& line, const PacketRow* row) {
    // Filling comes before splitting, so a value with line breaks spreads over several report
    // lines.
    for (std::string& text : split(fill(line.text, row))) addLine({std::move(text), line.bold}, row);
  }

  void addLine(forms::ReportLine line, const PacketRow* row) {
    // Header lines count towards the limit: with pageLines 60 and a 5-line header, 55 lines remain
    // for the body. The row passed in fills the header of a page opened here.
    if (page_ == nullptr || static_cast<int>(page_->lines.size()) >= layout_.pageLines) startPage(row);
    page_->lines.push_back(std::move(line));
  }

  // Always gives at least one line: empty text yields one blank line, and "a\r\nb" yields "a" and
  // "b".
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
      const auto nl = text.find('\n', from);
      std::string part = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      if (!part.empty() && part.back() == '\r') part.pop_back();
      out.push_back(rightTrimmed(std::move(part)));
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
    return out;
  }

  // The text of a line with its placeholders filled from the row, the parameters and the page.
  std::string fill(const std::string& text, const PacketRow* row) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      // Doubled braces stand for one literal brace, so "{{x}}" prints "{x}". This test must
      // precede the placeholder test, or "{{" would open a placeholder. A single "}" outside a
      // placeholder is copied as is.
      if ((ch == '{' || ch == '}') && i + 1 < text.size() && text[i + 1] == ch) {
        out += ch;
        ++i;
        continue;
      }
      if (ch != '{') {
        out += ch;
        continue;
      }
      const auto close = text.find('}', i);
      if (close == std::string::npos)
        throw std::runtime_error("Report '" + def_.code + "': a placeholder is not closed in \"" + text +
                                 "\"");
      out += placeholder(text.substr(i + 1, close - i - 1), row);
      i = close;
    }
    return out;
  }

  // The spec is name, format and alignment, separated by bars. Empty parts are kept, so the format
  // can be left blank: "QTY||>6" with the integer 42 gives four blanks and "42".
  std::string placeholder(const std::string& spec, const PacketRow* row) const {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
      const auto bar = spec.find('|', from);
      parts.push_back(spec.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    const std::string& name = parts[0];
    const std::string format = parts.size() > 1 ? parts[1] : std::string();
    std::string value;
    if (name == "#PAGE") {
      value = std::to_string(doc_.pages.size());
    } else if (name == "#TITLE") {
      value = def_.title;
    } else if (!name.empty() && name[0] == ':') {
      value = valueText(params_.value(name.substr(1)), format);
    } else {
      // Checked also where no row is at hand (a run that found none), which shows it empty.
      const int at = rows_.fields.empty() && row == nullptr ? -1 : column(name);
      // The index is -1 only when there is no row, so the cast never sees it.
      if (row != nullptr) value = valueText(row->values[static_cast<std::size_t>(at)], format);
    }
    if (parts.size() > 2 && parts[2].size() > 1 && (parts[2][0] == '>' || parts[2][0] == '<')) {
      // A width that is not a number reads as 0 and leaves the value unpadded.
      const int width = std::atoi(parts[2].c_str() + 1);
      if (width > 0) value = padded(std::move(value), static_cast<std::size_t>(width), parts[2][0] == '>');
    }
    return value;
  }

  // The four references point at the caller's objects, which must outlive the layout.
  const ReportDefinition& def_;
  const ReportLayout& layout_;
  const ReportParams& params_;
  const DataPacket& rows_;
  forms::ReportDocument doc_;
  // Points into doc_.pages and is set again at each new page, because growing the vector can move
  // its elements.
  forms::ReportPage* page_ = nullptr;
};

}  // namespace

db::Params boundReportParams(const ReportDefinition& definition, const ReportParams& params) {
  db::Params bound;
  // Only declared names are bound; a ":" placeholder in the layout reads the parameters directly
  // instead.
  for (const std::string& name : definition.parameters) bound.set(name, params.value(name));
  return bound;
}

forms::ReportDocument runReportDefinition(const ReportDefinition& definition, const ReportParams& params,
                                          db::Connection* database) {
  DataPacket rows;
  const std::string& sql = database ? definition.queryFor(database->dialect()) : definition.query;
  // Any of the three queries marks the report as needing a database. With none, the rows stay
  // empty and the layout's lines for an empty result are printed.
  if (!sql.empty() || !definition.sqliteQuery.empty() || !definition.postgresQuery.empty()) {
    if (database == nullptr)
      throw std::runtime_error("Report '" + definition.code +
                               "': no database is at hand to run its query on");
    // Reached when the definition has a query, but not one for this connection's dialect. The null
    // test above must come first, since the message asks the connection for its dialect.
    if (sql.empty())
      throw std::runtime_error("Report '" + definition.code + "': its definition has no query for " +
                               db::dialectName(database->dialect()));
    rows = database->queryReadOnly(sql, boundReportParams(definition, params));
  }
  return layOutReport(definition, params, rows);
}

forms::ReportDocument layOutReport(const ReportDefinition& definition, const ReportParams& params,
                                   const DataPacket& rows) {
  return Layout(definition, params, rows).run();
}

}  // namespace dlv::house
