/*
 * Reads a JSON report file into a ReportDefinition and keeps the values given to the query's
 * parameters. loadReportDefinition() finds the file and passes its content to
 * parseReportDefinition(), which takes it apart through small typed readers. A reader returns a
 * default for an absent member and ends in fault() for one of the wrong type, so a bad definition
 * never comes back half filled. Members the parser does not look for are ignored.
 */
#include "house/report_definition.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/text_util.h"

namespace dlv::house {
namespace {

using Json = nlohmann::json;

[[noreturn]] void fault(const std::string& origin, const std::string& what) {
  throw std::runtime_error("Report definition '" + origin + "': " + what);
}

// Only an absent member takes the fallback. An explicit null or a number is a fault, and an empty
// text stays empty.
std::string text(const Json& doc, const char* member, const std::string& origin, std::string fallback = {}) {
  if (!doc.contains(member)) return fallback;
  if (!doc.at(member).is_string()) fault(origin, std::string("\"") + member + "\" is not a text");
  return doc.at(member).get<std::string>();
}

int number(const Json& doc, const char* member, const std::string& origin, int fallback, int least) {
  if (!doc.contains(member)) return fallback;
  const Json& v = doc.at(member);
  // The type is tested first, so 40.0 is refused as well as "40". The upper bound holds for every
  // caller and keeps the value within int for the conversion below.
  if (!v.is_number_integer() || v.get<long long>() < least || v.get<long long>() > 100000)
    fault(origin, std::string("\"") + member + "\" is not a whole number from " + std::to_string(least));
  return v.get<int>();
}

std::vector<std::string> textList(const Json& doc, const char* member, const std::string& origin) {
  std::vector<std::string> out;
  if (!doc.contains(member)) return out;
  const auto& list = doc.at(member);
  if (!list.is_array()) fault(origin, std::string("\"") + member + "\" is not a list");
  for (const auto& item : list) {
    if (!item.is_string()) fault(origin, std::string("\"") + member + "\" holds a value that is no text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// A plain text becomes a line that is not bold. An object may omit both members: without "text" it
// gives an empty line.
std::vector<ReportLineTemplate> lines(const Json& doc, const char* member, const std::string& origin) {
  std::vector<ReportLineTemplate> out;
  if (!doc.contains(member)) return out;
  const auto& list = doc.at(member);
  if (!list.is_array()) fault(origin, std::string("\"") + member + "\" is not a list of lines");
  for (const auto& item : list) {
    if (item.is_string()) {
      out.push_back({item.get<std::string>(), false});
    } else if (item.is_object()) {
      const std::string where = std::string("a line of \"") + member + "\"";
      ReportLineTemplate line;
      line.text = text(item, "text", origin);
      if (item.contains("bold")) {
        if (!item.at("bold").is_boolean()) fault(origin, where + " has a \"bold\" that is not true or false");
        line.bold = item.at("bold").get<bool>();
      }
      out.push_back(std::move(line));
    } else {
      fault(origin, std::string("\"") + member + "\" holds a line that is neither a text nor an object");
    }
  }
  return out;
}

std::vector<ReportColumn> columns(const Json& doc, const std::string& origin) {
  std::vector<ReportColumn> out;
  if (!doc.contains("columns")) return out;
  const auto& list = doc.at("columns");
  if (!list.is_array()) fault(origin, "\"columns\" is not a list");
  for (const auto& item : list) {
    if (!item.is_object()) fault(origin, "\"columns\" holds a column that is not an object");
    ReportColumn c;
    c.field = text(item, "field", origin);
    if (c.field.empty()) fault(origin, "a column names no \"field\"");
    // Only "field" is required. An absent title shows the field name, while an explicit empty
    // title stays empty.
    c.title = text(item, "title", origin, c.field);
    c.width = number(item, "width", origin, 10, 1);
    const std::string align = text(item, "align", origin, "left");
    // The comparison is exact, so "Right" is a fault and does not silently fall back to left.
    if (align != "left" && align != "right")
      fault(origin, "column " + c.field + " has \"align\" '" + align + "', not \"left\" or \"right\"");
    c.alignRight = align == "right";
    c.format = text(item, "format", origin);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

bool ReportParams::exists(std::string_view name) const {
  for (const auto& d : declared_)
    if (equalsIgnoreCase(d, name)) return true;
  return false;
}

// The name keeps the spelling of its first setting: setting "cdfilial" to 1 and then "CDFILIAL" to
// 2 leaves one entry, "cdfilial" with 2.
void ReportParams::set(std::string_view name, Variant value) {
  if (!exists(name)) throw std::invalid_argument("Report query has no parameter '" + std::string(name) + "'");
  for (auto& [n, v] : values_) {
    if (equalsIgnoreCase(n, name)) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::string(name), std::move(value));
}

// Null is returned for an undeclared name as well as for one not set yet; exists() tells them
// apart.
Variant ReportParams::value(std::string_view name) const {
  for (const auto& [n, v] : values_)
    if (equalsIgnoreCase(n, name)) return v;
  return Variant();
}

bool ExistParam(const ReportParams& params, std::string_view name) { return params.exists(name); }

// The shared text fills in for a dialect without its own. The reference points into this
// definition and is valid only as long as it lives.
const std::string& ReportDefinition::queryFor(db::Dialect dialect) const {
  const std::string& own = dialect == db::Dialect::SQLite ? sqliteQuery : postgresQuery;
  return own.empty() ? query : own;
}

std::string reportDefinitionPath(std::string_view directory, std::string_view code) {
  return (std::filesystem::path(directory) / (std::string(code) + ".json")).string();
}

ReportDefinition parseReportDefinition(std::string_view json, std::string_view code,
                                       const std::string& origin) {
  // The false argument makes the parser return a discarded value where it would otherwise throw,
  // so broken syntax is reported through fault() with the origin like other errors.
  const Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) fault(origin, "not a JSON object");
  ReportDefinition def;
  def.code = text(doc, "code", origin, std::string(code));
  // Falls back to def.code, so the code has to be read first.
  def.title = text(doc, "title", origin, def.code);
  def.layouts = textList(doc, "layouts", origin);
  def.parameters = textList(doc, "parameters", origin);
  if (doc.contains("query")) {
    const Json& q = doc.at("query");
    if (q.is_string()) {
      def.query = q.get<std::string>();
    } else if (q.is_object()) {
      // An object may mix the texts: with "sqlite" and "generic" given, SQLite runs the first and
      // PostgreSQL the second, by way of queryFor().
      def.sqliteQuery = text(q, "sqlite", origin);
      def.postgresQuery = text(q, "postgresql", origin);
      def.query = text(q, "generic", origin);
    } else {
      fault(origin, "\"query\" is neither a text nor an object of texts per database");
    }
  }
  ReportLayout& l = def.layout;
  // The layout's own initial values serve as fallbacks, so an absent member leaves the default
  // from ReportLayout in place.
  l.width = number(doc, "width", origin, l.width, 20);
  l.pageLines = number(doc, "pageLines", origin, l.pageLines, 10);
  l.pageHeader = lines(doc, "pageHeader", origin);
  l.groupBy = text(doc, "groupBy", origin);
  if (doc.contains("pagePerGroup")) {
    if (!doc.at("pagePerGroup").is_boolean()) fault(origin, "\"pagePerGroup\" is not true or false");
    l.pagePerGroup = doc.at("pagePerGroup").get<bool>();
  }
  l.groupHeader = lines(doc, "groupHeader", origin);
  l.detailWhen = text(doc, "detailWhen", origin);
  l.columns = columns(doc, origin);
  l.groupFooter = lines(doc, "groupFooter", origin);
  l.empty = lines(doc, "empty", origin);
  // Needs both the header and the page length, hence its place at the end. With "pageLines" at 10,
  // a header of 6 lines passes and one of 7 is a fault.
  if (static_cast<int>(l.pageHeader.size()) + 4 > l.pageLines)
    fault(origin, "\"pageLines\" leaves no room below the page header");
  return def;
}

std::optional<ReportDefinition> loadReportDefinition(std::string_view directory, std::string_view code) {
  const std::string path = reportDefinitionPath(directory, code);
  std::error_code ec;
  // The error code overload does not throw: a directory of that name, or a path whose status
  // cannot be read, counts as no definition.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  // The file was found just above, so a failure to open it is an error and must not look like a
  // missing report.
  if (!in) throw std::runtime_error("Report definition '" + path + "' cannot be read");
  std::ostringstream content;
  content << in.rdbuf();
  return parseReportDefinition(content.str(), code, path);
}

}  // namespace dlv::house
