// Report definitions: one JSON file per report code in the report directory,
// "<directory>/<code>.json". Data only: the query, its parameters and the layout; nothing in a
// definition is run but its one query, read-only, with every parameter bound.
//
//   {
//     "code": "Dlv022",                      the report code (default: the file's code)
//     "title": "Documento de Delivery",      the document's title ({#TITLE})
//     "layouts": ["Documento de Delivery"],  the names offered in the dialog's report list
//     "parameters": ["CDFILIAL", ...],       the query's parameters, the ones a dialog may fill;
//                                            a parameter left unset is bound as null
//     "query": {"sqlite": "SELECT ...", "postgresql": "SELECT ..."}   or one text for both
//                                            (no query: the layout runs over no rows)
//     "width": 100,                          characters across a page
//     "pageLines": 64,                       lines a page holds, its header included
//     "pageHeader": [LINE, ...],             at the top of every page
//     "groupBy": "NRDELIVERY",               consecutive rows with one value form a group
//     "pagePerGroup": true,                  each group starts on a page of its own
//     "groupHeader": [LINE, ...],            before a group's rows, from its first row
//     "detailWhen": "NRITEMPLANSP",          a row is a detail row when this field is not null
//     "columns": [{"field": "DSSERVICO", "title": "Descrição", "width": 30,
//                  "align": "left" | "right", "format": "#,##0.00"}, ...],
//     "groupFooter": [LINE, ...],            after a group's rows, from its last row
//     "empty": [LINE, ...]                   the lines of a run that found no row
//   }
//
// A LINE is a text or {"text": "...", "bold": true}. Texts take placeholders:
//   {FIELD}  a column of the row (empty in the lines of a run that found no row)
//   {:NAME}  a parameter's value      {#PAGE} the page number   {#TITLE} the title
//   {FIELD|FORMAT} with a number picture ("#,###,##0.00") or a date picture ("dd/mm/yyyy")
//   {FIELD|FORMAT|>12} / {FIELD||<12}   padded to 12 characters, right- or left-aligned
//   {{ and }} stand for { and }.
// A value without a format reads as the screens show a field without one: numbers in the
// shortest exact form of the locale, dates as dates; a blob (a rich-text memo) as its plain text,
// each of its lines a line of the report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/variant.h"
#include "db/connection.h"

namespace dlv::house {

// The parameters of a report query: the declared names, and the values set so far in the order
// they were first set.
class ReportParams {
 public:
  explicit ReportParams(std::vector<std::string> declared = {}) : declared_(std::move(declared)) {}
  // Whether the query has a parameter of that name (letter case ignored).
  bool exists(std::string_view name) const;
  // Sets a declared parameter (setting it again replaces its value in place); throws
  // std::invalid_argument naming the parameter when the query has no such parameter.
  void set(std::string_view name, Variant value);
  // The value set, or null.
  Variant value(std::string_view name) const;
  const std::vector<std::pair<std::string, Variant>>& values() const { return values_; }
  const std::vector<std::string>& declared() const { return declared_; }

 private:
  std::vector<std::string> declared_;
  std::vector<std::pair<std::string, Variant>> values_;
};

// The report pack's test: true when the report query has a parameter of that name.
bool ExistParam(const ReportParams& params, std::string_view name);

struct ReportLineTemplate {
  std::string text;
  bool bold = false;
};

struct ReportColumn {
  std::string field;
  std::string title;
  int width = 10;
  bool alignRight = false;
  std::string format;
};

struct ReportLayout {
  int width = 100;
  int pageLines = 64;
  std::vector<ReportLineTemplate> pageHeader;
  std::string groupBy;
  bool pagePerGroup = true;
  std::vector<ReportLineTemplate> groupHeader;
  std::string detailWhen;
  std::vector<ReportColumn> columns;
  std::vector<ReportLineTemplate> groupFooter;
  std::vector<ReportLineTemplate> empty;
};

struct ReportDefinition {
  std::string code;
  std::string title;
  std::vector<std::string> layouts;
  std::vector<std::string> parameters;
  std::string query;          // for both dialects
  std::string sqliteQuery;    // SQLite's own, when it differs
  std::string postgresQuery;  // PostgreSQL's own, when it differs
  ReportLayout layout;

  // The query text for a dialect; empty when the definition has none.
  const std::string& queryFor(db::Dialect dialect) const;
};

std::string reportDefinitionPath(std::string_view directory, std::string_view code);
// Reads a definition from its JSON text; `origin` names it in errors. Throws std::runtime_error
// naming the origin and the member at fault.
ReportDefinition parseReportDefinition(std::string_view json, std::string_view code,
                                       const std::string& origin);
// None when the file does not exist; throws std::runtime_error naming the file when it cannot be
// read or is not a definition.
std::optional<ReportDefinition> loadReportDefinition(std::string_view directory, std::string_view code);

}  // namespace dlv::house
