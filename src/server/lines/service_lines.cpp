/*
 * Stores the service lines of a delivery as the screen changes them, and prices them again on
 * request. Both writing methods take one path: a transaction locks the delivery row, checks the
 * branch's parameters, the delivery's situation and the billing block, prices and writes the
 * lines, and stores the delivery's totals last, from the lines as they then stand. A broken rule
 * is thrown as a Refusal, which undoes the transaction and becomes the error list; a malformed
 * call fails instead. Stored lines are written by matching ROWVERSION, so a line changed meanwhile
 * is not overwritten.
 */
#include "server/lines/service_lines.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>

#include "contract/data_set_shapes.h"
#include "core/house_routines.h"
#include "core/round_dec.h"
#include "rpc/errors.h"
#include "server/database_failure.h"
#include "server/delivery_server.h"
#include "server/method_table.h"
#include "server/packet_shape.h"
#include "server/pricing/pricing.h"
#include "server/stored_value.h"
#include "server/value_limits.h"

namespace dlv::server {
namespace {

using namespace method_table;

constexpr const char* kSetServicoDel = "SetServicoDel";
constexpr const char* kSetDelServico = "setDelServico";
constexpr const char* kRecalcDelivery = "RecalcDelivery";
constexpr int kQuantityDecimals = 3;

// The screen's own texts where it has one for the same refusal.
constexpr const char* kTextBilled = "O delivery está faturado e não poderá ser alterado.";
constexpr const char* kTextClosed = "O delivery está fechado e não poderá ser alterado.";
constexpr const char* kTextCancelled = "O delivery está cancelado e não poderá ser alterado.";
constexpr const char* kTextNoChanges = "Alteração não permitida.";
constexpr const char* kTextProportional =
    "Operação Bloqueada! Não é permitido alteração em delivery quando o parametro \"Calcula "
    "Proporcionalidade em Delivery Complementar\" estiver marcado.";
constexpr const char* kTextMaxLines =
    "Operação Bloqueada! A quantidade de serviços da delivery não pode exceder o número parametrizado.";
constexpr const char* kTextInvoicedLine = "Operação bloqueada! Delivery já faturada.";
constexpr const char* kTextCancelledLine = "o serviço está cancelado e não pode ser alterado nem excluído.";
constexpr const char* kTextLastLine = "Exclusão não permitida! A delivery deve possuir no mínimo um serviço.";
constexpr const char* kTextNoQuantity = "Quantidade deve ser informada.";
constexpr const char* kTextNotPositive = "Quantidade deve ser maior que zero.";
constexpr const char* kTextNegative = "Quantidade deve ser igual ou maior que zero.";
constexpr const char* kTextNoGrouping = "Agrupamento de classe deve ser informado.";
constexpr const char* kTextNoService = "Código do serviço deve ser informado.";
constexpr const char* kTextUnknownService = "Serviço não cadastrado ou já existente neste delivey.";
constexpr const char* kTextReload = " Nada foi gravado; os dados foram recarregados, repita a alteração.";

// A refusal of the rules: reported in the error list, never stored.
class Refusal : public std::runtime_error {
 public:
  Refusal(std::string kind, std::string text) : std::runtime_error(text), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

// For refusals of kind kErroAtu; those of pricing and stock are thrown directly with kErroMens. It
// must run inside the work given to transact(), which is where a Refusal is caught and turned into
// the report.
[[noreturn]] void refuse(std::string text) { throw Refusal(kErroAtu, std::move(text)); }

// ---- The columns of a stored line ----------------------------------------------------------

struct LineColumn {
  const char* name;
  FieldType type;
  int size = 0;             // characters of a text column
  bool fromClient = false;  // taken from the packet; every other column is the server's
};

// The one list behind reading, inserting, comparing and updating a line: a column added here takes
// part in all four, and storedLines then looks for it in each result. Its order also numbers
// packetIndex_, and packetValue derives that number from an element's address, so callers must
// pass elements of this very vector. ROWVERSION is not in it: storedLines carries it beside the
// columns and the UPDATE raises it.
const std::vector<LineColumn>& lineColumns() {
  using F = FieldType;
  static const std::vector<LineColumn> columns = {
      {"CDFILIAL", F::String, 4},
      {"CDCIA", F::String, 4},
      {"NRVOO", F::String, 5},
      {"CDTRECHO", F::String, 5},
      {"DTHRPLAVOOPV", F::DateTime},
      {"NRITEMPLANSP", F::Integer},
      {"NRDELIVERY", F::Integer},
      {"CDAGRDEDE", F::String, 4, true},
      {"CDSERVICO", F::String, 10},
      {"CDFILIALNF", F::String, 4},
      {"NRLANCTONF", F::String, 10},
      {"NRNOTAFISC", F::String, 10},
      {"QTSERFATSP", F::Float, 0, true},
      {"QTSESBYUTSP", F::Float, 0, true},
      {"QTSESBYNUTSP", F::Float, 0, true},
      {"VRPRUDOLSESP", F::Float},
      {"VRPRURESESP", F::Float},
      {"PRECOSBYUT", F::Float},
      {"PRECOSBYNUT", F::Float},
      {"VRTOTSERVR", F::Float},
      {"VRTOTSERVD", F::Float},
      {"IDSITSERSP", F::String, 1, true},
      {"VRALTXPORT", F::Float},
      {"IDTIPSCBOSP", F::String, 1, true},
      {"QTSESOLICSP", F::Float, 0, true},
      {"QTSERVFIXSP", F::Float, 0, true},
      {"QTATUAPRODSP", F::Float, 0, true},
      {"VRPESOSESP", F::Float},
      {"IDTIPMANUALSP", F::String, 1},
      {"CDAGRDECO", F::String, 4, true},
      {"IDSEREXTSP", F::String, 1, true},
      {"IDSTKDTSP", F::String, 1, true},
      {"CDUSRRESPSP", F::String, 12},
      {"QTANTAPRODSP", F::Float, 0, true},
      {"QTSESBYPRSP", F::Float},
      {"QTCORTSERVSP", F::Float, 0, true},
      {"DTHRINCSESP", F::DateTime, 0, true},
      {"QTREALPROD", F::Float},
      {"VRPRUSBYSP", F::Float},
      {"CDCLASSE", F::String, 4},
      {"CDCICLO", F::String, 4},
      {"IDTPPRECO", F::String, 1},
  };
  return columns;
}

using LineRow = std::map<std::string, Variant>;  // column name (upper case) -> value

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "São" has
// four bytes and counts as 3. Column sizes are in characters, so a byte count would refuse
// accented texts that fit.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

double numberAt(const LineRow& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() || it->second.isNull() ? 0.0 : it->second.toFloat();
}

std::string textAt(const LineRow& row, const char* column) {
  const auto it = row.find(column);
  return it == row.end() ? std::string() : it->second.toText();
}

// The stored lines as the database gives them, each column in its own kind. The columns are found
// by name once per result, not once per row (a name lookup ignores letter case, and each line has
// over forty columns).
std::vector<LineRow> storedLines(const DataPacket& rows) {
  std::vector<std::size_t> at;
  for (const LineColumn& column : lineColumns()) at.push_back(fieldAt(rows, column.name));
  const std::size_t version = fieldAt(rows, "ROWVERSION");
  std::vector<LineRow> lines;
  lines.reserve(rows.rows.size());
  for (const PacketRow& row : rows.rows) {
    LineRow line;
    for (std::size_t i = 0; i < at.size(); ++i) {
      line.emplace(lineColumns()[i].name, toFieldType(row.values[at[i]], lineColumns()[i].type));
    }
    line.emplace("ROWVERSION", row.values[version]);
    lines.push_back(std::move(line));
  }
  return lines;
}

// ---- Arguments ------------------------------------------------------------------------------

std::int64_t wholeNumber(const Variant& value, const char* method, const char* name) {
  // NaN, infinities, fractions such as 12.5 and magnitudes above 1e15 are refused before the cast;
  // up to that bound a double holds each whole number exactly, and the cast cannot overflow.
  const double n = value.toFloat();
  if (!std::isfinite(n) || std::floor(n) != n || std::fabs(n) > 1e15) {
    throw CallError(std::string(method) + ": " + name + " must be a whole number, not " +
                    value.debugString());
  }
  return static_cast<std::int64_t>(n);
}

// ---- The delivery ---------------------------------------------------------------------------

struct Delivery {
  std::string branch;
  std::int64_t number = 0;
  std::string situation;
  std::string airline, flight, leg;
  DateTime planned;
  std::optional<DateTime> movement;
  std::string location;
  double taxPercent = 0;
  double discounts = 0;
  bool international = false;
};

db::Params deliveryKey(const Delivery& d) { return {{"CDFILIAL", d.branch}, {"NRDELIVERY", d.number}}; }

db::Params legKey(const Delivery& d) {
  return {{"CDFILIAL", d.branch},
          {"CDCIA", d.airline},
          {"NRVOO", d.flight},
          {"CDTRECHO", d.leg},
          {"DTHRPLAVOOPV", d.planned}};
}

constexpr const char* kLegWhere =
    " WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND NRVOO = :NRVOO AND CDTRECHO = :CDTRECHO"
    " AND DTHRPLAVOOPV = :DTHRPLAVOOPV";

// Reads the delivery and holds it until the transaction ends: the saves of one delivery are
// applied one after the other. SQLite's one connection already serialises every write.
Delivery lockDelivery(db::Connection& c, const char* method, const std::string& branch, std::int64_t number) {
  std::string sql =
      "SELECT CDFILIAL, NRDELIVERY, IDSITDEL, CDCIA, NRVOO, CDTRECHO, DTHRPLAVOOPV, DTEMISDEL, CDLOCALDELIV,"
      " VRPETXAERO, VRDESCDEL, VRDESCDESV, VRDESCFIXO, VRDESCCOND, IDTIPNACDEL FROM DELIVERY"
      " WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY";
  if (c.dialect() == db::Dialect::PostgreSQL) sql += " FOR UPDATE";
  const DataPacket rows = c.query(sql, {{"CDFILIAL", branch}, {"NRDELIVERY", number}});
  if (rows.rows.empty()) {
    throw CallError(std::string(method) + ": delivery " + std::to_string(number) + " of branch " + branch +
                    " does not exist");
  }
  Delivery d;
  // Branch, number and flight codes are taken from the row rather than from the call, and
  // untrimmed, because later statements use them as keys and must match the stored text. The
  // situation is trimmed, because it is compared with one-character codes.
  d.branch = rows.value(0, "CDFILIAL").toText();
  d.number = rows.value(0, "NRDELIVERY").toInt();
  d.situation = trimBlanks(rows.value(0, "IDSITDEL").toText());
  d.airline = rows.value(0, "CDCIA").toText();
  d.flight = rows.value(0, "NRVOO").toText();
  d.leg = rows.value(0, "CDTRECHO").toText();
  d.planned = rows.value(0, "DTHRPLAVOOPV").toDateTime();
  if (!rows.value(0, "DTEMISDEL").isNull()) d.movement = rows.value(0, "DTEMISDEL").toDateTime();
  d.location = trimBlanks(rows.value(0, "CDLOCALDELIV").toText());
  d.taxPercent = rows.value(0, "VRPETXAERO").toFloat();
  for (const char* field : {"VRDESCDEL", "VRDESCDESV", "VRDESCFIXO", "VRDESCCOND"}) {
    d.discounts += rows.value(0, field).toFloat();
  }
  // Decides the currency of the whole delivery: for "2" prices are asked in dollars and the total
  // is built from the dollar sums, otherwise from the local ones.
  d.international = trimBlanks(rows.value(0, "IDTIPNACDEL").toText()) == "2";
  return d;
}

// The flight key the screen names must be the delivery's: the answer is read by that key.
void requireOnLeg(const Delivery& d, const char* method, const Variant& airline, const Variant& flight,
                  const Variant& leg, const Variant& date) {
  // Codes are brought to their column width on both sides before they are compared. Of the planned
  // time only the date counts, so a call naming the day matches a flight planned at 14:30. A
  // mismatch is a CallError and not a Refusal, so it fails the call.
  const bool same = Ajusta(airline.textRef(), 4) == Ajusta(d.airline, 4) &&
                    Ajusta(flight.textRef(), 5) == Ajusta(d.flight, 5) &&
                    Ajusta(leg.textRef(), 5) == Ajusta(d.leg, 5) &&
                    date.toDateTime().date() == d.planned.date();
  if (!same) {
    throw CallError(std::string(method) + ": delivery " + std::to_string(d.number) + " of branch " +
                    d.branch + " belongs to airline " + d.airline + ", flight " + d.flight + ", leg " +
                    d.leg + " on " + d.planned.toIsoDate() + ", not to the flight named by the call");
  }
}

// Table and column are spliced into the SQL, so they must be constants of this code; the branch is
// bound. A branch without a row in the table gives an empty text, which equals neither "N" nor
// "S": a missing parameter row blocks nothing.
std::string branchParameter(db::Connection& c, const char* table, const char* column,
                            const std::string& branch) {
  const DataPacket rows =
      c.query(std::string("SELECT ") + column + " FROM " + table + " WHERE CDFILIAL = :CDFILIAL",
              {{"CDFILIAL", branch}});
  return rows.rows.empty() ? std::string() : trimBlanks(rows.value(0, column).toText());
}

// The branch's parameters first (they refuse every change of the branch), then the delivery's state.
void requireChangeable(db::Connection& c, const Delivery& d) {
  if (branchParameter(c, "PARAMGERAL", "IDALTERDELIV", d.branch) == "N") refuse(kTextNoChanges);
  if (branchParameter(c, "PARAMCOMIS", "IDCALCPROPDLCOM", d.branch) == "S") refuse(kTextProportional);
  // Only billed (2), cancelled (3) and closed (4) stop the change; another value, such as the "1"
  // that setDelServico looks for, passes.
  if (d.situation == "2") refuse(kTextBilled);
  if (d.situation == "3") refuse(kTextCancelled);
  if (d.situation == "4") refuse(kTextClosed);
}

// ---- Services and prices ---------------------------------------------------------------------

struct Service {
  std::string code;  // CDSERVICO
  std::string tree;  // CDARVSERV, the code people see
  bool active = false;
  Variant classCode, cycle, priceType, nationality, weight;
};

// An unknown code gives nullopt, while an inactive service is returned with `active` false:
// whether it may be used depends on the line, and serviceOf decides.
std::optional<Service> readService(db::Connection& c, const std::string& code) {
  const DataPacket rows = c.query(
      "SELECT CDSERVICO, CDARVSERV, IDATIVOSE, CDCLASSE, CDCICLO, IDTPPRECO, IDTIPMANUAL, VRPESOSE"
      " FROM SERVICO WHERE CDSERVICO = :CDSERVICO",
      {{"CDSERVICO", code}});
  if (rows.rows.empty()) return std::nullopt;
  Service s;
  s.code = rows.value(0, "CDSERVICO").toText();
  s.tree = trimBlanks(rows.value(0, "CDARVSERV").toText());
  s.active = trimBlanks(rows.value(0, "IDATIVOSE").toText()) == "S";
  s.classCode = rows.value(0, "CDCLASSE");
  s.cycle = rows.value(0, "CDCICLO");
  s.priceType = rows.value(0, "IDTPPRECO");
  s.nationality = rows.value(0, "IDTIPMANUAL");
  s.weight = toFieldType(rows.value(0, "VRPESOSE"), FieldType::Float);
  return s;
}

std::string lineName(const std::string& serviceTree, std::int64_t item) {
  return "Serviço " + serviceTree + " (item " + std::to_string(item) + ")";
}

// The server's columns of a line from its service, its quantities and its prices.
// `memo` is shared by the lines of one call.
void priceLine(db::Connection& c, const Delivery& d, const Service& s, LineRow& line, const char* method,
               PriceMemo& memo) {
  // Copied on each pricing, so a recalculation also brings these columns of the line up to the
  // service's present values.
  line["CDCLASSE"] = s.classCode;
  line["CDCICLO"] = s.cycle;
  line["IDTPPRECO"] = s.priceType;
  line["IDTIPMANUALSP"] = s.nationality;
  line["VRPESOSESP"] = s.weight;
  // Needed before the request is filled, which reads this sum as its standby quantity: 2 used and
  // 1.5 unused give 3.5.
  line["QTSESBYPRSP"] =
      RoundDec(numberAt(line, "QTSESBYUTSP") + numberAt(line, "QTSESBYNUTSP"), kQuantityDecimals);
  line["QTREALPROD"] = line["QTATUAPRODSP"];

  PriceRequest request;
  request.branch = d.branch;
  request.airline = d.airline;
  request.flight = d.flight;
  request.leg = d.leg;
  request.flightPlanDate = d.planned;
  request.classCode = s.classCode.toText();
  request.movementDate = d.movement;
  request.service = s.code;
  // The price is looked up for QTATUAPRODSP, while the totals below multiply it by the billed
  // quantity QTSERFATSP; the two may differ.
  request.quantity = numberAt(line, "QTATUAPRODSP");
  request.serviceType = s.nationality.toText();
  request.standbyQuantity = numberAt(line, "QTSESBYPRSP");
  request.currency = d.international ? Currency::Dollar : Currency::Local;
  PriceQuote quote;
  try {
    quote = calculatePrice(c, request, memo);
  } catch (const PricingError& e) {
    // A pricing error becomes a refusal of kind kErroMens, so the user reads it in the error list
    // and the whole change is rolled back. Other exceptions pass through and fail the call.
    throw Refusal(kErroMens, pricingErrorText(e.key(), e.parameter(), method));
  }
  const LinePrices prices{quote.local, quote.dollar, quote.standby, d.international};
  const LineTotals totals = lineTotals(
      prices, {numberAt(line, "QTSERFATSP"), numberAt(line, "QTSESBYUTSP"), numberAt(line, "QTSESBYNUTSP")});
  line["VRPRURESESP"] = quote.local;
  line["VRPRUDOLSESP"] = quote.dollar;
  line["VRPRUSBYSP"] = quote.standby;
  // Despite the column names these are amounts, standby price times quantity, in the delivery's
  // own currency; the unit price of standby is in VRPRUSBYSP.
  line["PRECOSBYUT"] = totals.standbyUsedPrice;
  line["PRECOSBYNUT"] = totals.standbyUnusedPrice;
  line["VRTOTSERVR"] = totals.local;
  line["VRTOTSERVD"] = totals.dollar;
}

// ---- Writing lines ---------------------------------------------------------------------------

db::Params lineParams(const LineRow& line) {
  db::Params params;
  for (const LineColumn& column : lineColumns()) {
    const auto it = line.find(column.name);
    params.set(column.name, it == line.end() ? Variant() : it->second);
  }
  return params;
}

void insertLine(db::Connection& c, const LineRow& line) {
  std::string columns, names;
  for (const LineColumn& column : lineColumns()) {
    if (!columns.empty()) {
      columns += ", ";
      names += ", ";
    }
    columns += column.name;
    names += std::string(":") + column.name;
  }
  c.execute("INSERT INTO SERVPLANO (" + columns + ") VALUES (" + names + ")", lineParams(line));
}

// The K_ prefix keeps the key apart from the SET list, where a column such as NRITEMPLANSP would
// use its plain name as the placeholder of its new value.
constexpr const char* kVersionWhere =
    " WHERE CDFILIAL = :K_CDFILIAL AND NRDELIVERY = :K_NRDELIVERY AND NRITEMPLANSP = :K_NRITEMPLANSP"
    " AND ROWVERSION = :K_ROWVERSION";

// Takes item and version from the line as it was read, not from the changed copy. `at` throws when
// the row lacks ROWVERSION, so `stored` must come from storedLines().
void putVersionKey(db::Params& params, const Delivery& d, const LineRow& stored) {
  params.set("K_CDFILIAL", d.branch);
  params.set("K_NRDELIVERY", d.number);
  params.set("K_NRITEMPLANSP", stored.at("NRITEMPLANSP"));
  params.set("K_ROWVERSION", stored.at("ROWVERSION"));
}

// Writes the columns that differ from the stored line, matching the version it was read with and
// raising it; false when the line moved meanwhile. A line that would not change is not written
// (its version stays).
bool updateLine(db::Connection& c, const Delivery& d, const LineRow& stored, const LineRow& line) {
  std::string sets;
  db::Params params;
  static const Variant none;
  for (const LineColumn& column : lineColumns()) {
    const auto now = line.find(column.name);
    const Variant& value = now == line.end() ? none : now->second;
    const Variant& was = stored.at(column.name);
    // For texts the null state is compared as well, so a change between null and an empty text is
    // written even when sameStoredValue takes the two as equal.
    if (sameStoredValue(value, was, column.type) &&
        (column.type != FieldType::String || value.isNull() == was.isNull())) {
      continue;
    }
    sets += std::string(column.name) + " = :" + column.name + ", ";
    params.set(column.name, value);
  }
  if (sets.empty()) return true;
  putVersionKey(params, d, stored);
  // Version 4 becomes 5 here; another save that still holds 4 then matches no row, gets a count of
  // 0 and returns false.
  return c.execute("UPDATE SERVPLANO SET " + sets + "ROWVERSION = ROWVERSION + 1" + kVersionWhere, params) ==
         1;
}

bool deleteLine(db::Connection& c, const Delivery& d, const LineRow& stored) {
  db::Params params;
  putVersionKey(params, d, stored);
  return c.execute(std::string("DELETE FROM SERVPLANO") + kVersionWhere, params) == 1;
}

std::vector<LineRow> deliveryLines(db::Connection& c, const Delivery& d) {
  return storedLines(c.query(
      "SELECT * FROM SERVPLANO WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY ORDER BY NRITEMPLANSP",
      deliveryKey(d)));
}

// What the checks after a save and the delivery's totals need of its lines: read once, after the
// lines were written, and only these columns.
struct LineSummary {
  std::string service;  // CDSERVICO
  bool cancelled = false;
  double local = 0;   // VRTOTSERVR
  double dollar = 0;  // VRTOTSERVD
};

std::vector<LineSummary> lineSummaries(db::Connection& c, const Delivery& d) {
  const DataPacket rows = c.query(
      "SELECT CDSERVICO, IDSITSERSP, VRTOTSERVR, VRTOTSERVD FROM SERVPLANO WHERE CDFILIAL = :CDFILIAL"
      " AND NRDELIVERY = :NRDELIVERY",
      deliveryKey(d));
  std::vector<LineSummary> lines;
  lines.reserve(rows.rows.size());
  for (const PacketRow& row : rows.rows) {
    // Values are taken by position, so the order of the SELECT list must stay service, situation,
    // local total, dollar total. A null total counts as 0.
    const Variant& local = row.values[2];
    const Variant& dollar = row.values[3];
    lines.push_back({row.values[0].toText(), trimBlanks(row.values[1].toText()) == "3",
                     local.isNull() ? 0.0 : local.toFloat(), dollar.isNull() ? 0.0 : dollar.toFloat()});
  }
  return lines;
}

// Cancelled lines are left out of the sums, invoiced ones are counted. The UPDATE has no version
// condition, because lockDelivery holds the delivery in this transaction. It raises the delivery's
// ROWVERSION even when the totals come out the same.
void storeDeliveryTotals(db::Connection& c, const Delivery& d, const std::vector<LineSummary>& lines) {
  std::vector<LineTotals> counted;
  for (const LineSummary& line : lines) {
    if (line.cancelled) continue;
    LineTotals totals;
    totals.local = line.local;
    totals.dollar = line.dollar;
    counted.push_back(totals);
  }
  const DeliveryTotals totals = deliveryTotals(counted, d.taxPercent, d.discounts, d.international);
  db::Params params = deliveryKey(d);
  params.set("VRTXAEROR", totals.taxLocal);
  params.set("VRTXAEROD", totals.taxDollar);
  params.set("VRTOTDELIV", totals.total);
  c.execute(
      "UPDATE DELIVERY SET VRTXAEROR = :VRTXAEROR, VRTXAEROD = :VRTXAEROD, VRTOTDELIV = :VRTOTDELIV,"
      " ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
      params);
}

// ---- One change packet -----------------------------------------------------------------------

class PacketApplier {
  // An update or insert that passed its row checks and waits to be priced. Without `stored` it is
  // an insert; with it, updateLine compares the two copies and uses the old one's version as key.
  struct Write {
    LineRow line;
    std::optional<LineRow> stored;  // the line as it was, for an update
    Service service;
  };

 public:
  PacketApplier(db::Connection& c, const CallContext& ctx, const Delivery& d, const DataPacket& changes)
      : c_(c), ctx_(ctx), d_(d), changes_(changes), versionField_(changes.fieldIndex("ROWVERSION")) {
    // Where each line column sits in the packet, found once (each lookup ignores letter case).
    for (const LineColumn& column : lineColumns()) packetIndex_.push_back(changes.fieldIndex(column.name));
  }

  // Deletions are carried out in the first pass, while updates and inserts are collected and
  // written in the second. An inserted line may therefore reuse the item number of a line that an
  // earlier row of the packet deleted. The checks on the whole delivery come after the writes,
  // since they need its final lines.
  void apply() {
    // Every row is checked before anything is priced: a malformed or refused row is reported as
    // such, not as a price refusal of an earlier one. The transaction makes the whole packet one
    // change, so the first refusal leaves nothing behind.
    std::vector<Write> writes;
    for (std::size_t r = 0; r < changes_.rows.size(); ++r) {
      const PacketRow& row = changes_.rows[r];
      row_ = r + 1;
      switch (row.kind) {
        case RowKind::Unchanged:
          break;
        case RowKind::Deleted:
          removeLine(row);
          break;
        case RowKind::Updated: {
          LineRow stored = loadedLine(row);
          // The line starts as a copy of the stored one and takes only the client's columns on
          // top. Prices, totals or invoice fields sent by the screen are thus ignored, and a
          // column missing from the packet keeps its stored value.
          LineRow line = stored;
          takeClientValues(row.values, line);
          checkSituation(line);
          checkQuantities(line);
          Service service = serviceOf(line, true);
          writes.push_back({std::move(line), std::move(stored), std::move(service)});
          break;
        }
        case RowKind::Inserted: {
          LineRow line = newLine(row);
          checkQuantities(line);
          Service service = serviceOf(line, false);
          writes.push_back({std::move(line), std::nullopt, std::move(service)});
          ++inserted_;
          break;
        }
      }
    }
    std::vector<std::string> stockServices;
    for (const Write& write : writes) stockServices.push_back(write.service.code);
    if (auto refusal = checkStock(c_, d_.branch, stockServices, kSetServicoDel)) {
      throw Refusal(kErroMens, *refusal);
    }
    PriceMemo memo;
    for (Write& write : writes) {
      priceLine(c_, d_, write.service, write.line, kSetServicoDel, memo);
      if (write.stored) {
        if (!updateLine(c_, d_, *write.stored, write.line)) {
          conflict(write.service.tree, write.stored->at("NRITEMPLANSP").toInt());
        }
      } else {
        insertLine(c_, write.line);
      }
    }
    // Read after the last write, so that the checks and the totals both see the delivery as it
    // will be stored. A refusal at this point still leaves nothing behind, because the transaction
    // has not been committed.
    const std::vector<LineSummary> lines = lineSummaries(c_, d_);
    checkDeliveryAfter(writes, lines);
    storeDeliveryTotals(c_, d_, lines);
  }

 private:
  // For a packet that breaks its format rather than a business rule. CallError is not caught by
  // transact(), so the call fails and no error list is answered.
  [[noreturn]] void malformed(const std::string& what) const {
    throw CallError(std::string(kSetServicoDel) + ": row " + std::to_string(row_) +
                    " of the change packet: " + what);
  }

  [[noreturn]] void conflict(const std::string& serviceTree, std::int64_t item) const {
    refuse(lineName(serviceTree, item) + " foi alterado por outro usuário depois de carregado." +
           kTextReload);
  }

  // The value of a column in the packet's row, in the column's kind; nullopt when the packet has
  // no such field.
  std::optional<Variant> packetValue(const std::vector<Variant>& values, const LineColumn& column) const {
    // Nullopt and a null Variant mean different things: without the field takeClientValues keeps
    // the value the line has, with a null it clears it. `column` must be an element of
    // lineColumns() itself, since its index comes from its address; a copy would give a wrong
    // index.
    const int index = packetIndex_[static_cast<std::size_t>(&column - lineColumns().data())];
    if (index < 0) return std::nullopt;
    if (static_cast<std::size_t>(index) >= values.size()) {
      malformed("it holds " + std::to_string(values.size()) + " values for " +
                std::to_string(changes_.fields.size()) + " fields");
    }
    const Variant& sent = values[static_cast<std::size_t>(index)];
    // A whole-number column takes no fraction: converting would round it without a word.
    if (column.type == FieldType::Integer && sent.kind() == VariantKind::Float &&
        std::floor(sent.toFloat()) != sent.toFloat())
      malformed(std::string("field ") + column.name + " must be a whole number");
    Variant value;
    try {
      value = toFieldType(sent, column.type);
    } catch (const std::exception& e) {
      malformed(std::string("field ") + column.name + " cannot be read as " + fieldTypeName(column.type) +
                ": " + e.what());
    }
    if (column.type == FieldType::String) {
      if (EmptyString(value.toText())) return Variant();
      if (column.size > 0 && characters(value.textRef()) > static_cast<std::size_t>(column.size)) {
        // The value itself stays out: it may be megabytes long.
        malformed(std::string("field ") + column.name + " holds a text longer than " +
                  std::to_string(column.size) + " characters");
      }
    }
    // Nothing is stored that a later read of the leg could not answer (server/value_limits.h).
    try {
      // The kind of number follows from the column's name: NRITEMPLANSP is an item number, names
      // that begin with Q, such as QTSERFATSP, are quantities, the rest amounts. A new quantity
      // column needs that first letter to be checked as one. The CallError is caught to add the
      // row number.
      requireStorable(value, column.type, column.size, {}, column.name,
                      std::string_view(column.name) == "NRITEMPLANSP" ? NumberKind::ItemNumber
                      : column.name[0] == 'Q'                         ? NumberKind::Quantity
                                                                      : NumberKind::Amount);
    } catch (const CallError& e) {
      malformed(e.what());
    }
    return value;
  }

  const LineColumn& column(const char* name) const {
    for (const LineColumn& c : lineColumns()) {
      if (std::string_view(c.name) == name) return c;
    }
    throw std::logic_error(std::string("no line column ") + name);
  }

  // Columns not marked fromClient are passed over without a word. The responsible user is the
  // operator of the call's context, whatever CDUSRRESPSP the packet holds.
  void takeClientValues(const std::vector<Variant>& values, LineRow& line) const {
    for (const LineColumn& c : lineColumns()) {
      if (!c.fromClient) continue;
      if (std::optional<Variant> value = packetValue(values, c)) line[c.name] = std::move(*value);
    }
    line["CDUSRRESPSP"] = trimBlanks(ctx_.operatorCode());
  }

  // The length test is needed beside find(): an empty text is found at position 0 and "23" at
  // position 1, and both would pass as one of the four situations.
  void checkSituation(const LineRow& line) const {
    const std::string situation = trimBlanks(textAt(line, "IDSITSERSP"));
    if (situation.size() != 1 || std::string_view("1234").find(situation) == std::string_view::npos) {
      malformed("field IDSITSERSP holds '" + situation + "', not a service situation (1 to 4)");
    }
  }

  // The stored line that an updated or deleted row names, after the check that it is still as it
  // was loaded.
  LineRow loadedLine(const PacketRow& row) const {
    if (row.original.empty()) malformed("an updated or deleted row must carry the values it was loaded with");
    // The item number is taken from the values as loaded, since it says which stored line the row
    // is about; the new values are checked against it further down. The query adds the delivery's
    // key, so an item of another delivery is not found.
    const std::optional<Variant> item = packetValue(row.original, column("NRITEMPLANSP"));
    if (!item || item->isNull()) malformed("the loaded values give no NRITEMPLANSP");
    if (item->toFloat() != std::floor(item->toFloat()))
      malformed("the loaded NRITEMPLANSP " + item->debugString() + " is not a whole number");
    db::Params params = deliveryKey(d_);
    params.set("NRITEMPLANSP", item->toInt());
    const DataPacket rows = c_.query(
        "SELECT * FROM SERVPLANO WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY"
        " AND NRITEMPLANSP = :NRITEMPLANSP",
        params);
    const std::optional<Variant> service = packetValue(row.original, column("CDSERVICO"));
    const std::string tree = trimBlanks(service ? service->toText() : std::string());
    if (rows.rows.empty()) {
      refuse(lineName(treeOf(tree), item->toInt()) + " foi excluído por outro usuário depois de carregado." +
             kTextReload);
    }
    LineRow stored = std::move(storedLines(rows).at(0));
    bool same = true;
    // With a ROWVERSION in the packet one comparison decides: loaded with 3 and stored with 4 is a
    // conflict, and so is a row too short to hold the field. Without it the loaded values are
    // compared column by column, leaving out those the packet lacks.
    if (versionField_ >= 0) {
      same = static_cast<std::size_t>(versionField_) < row.original.size() &&
             row.original[static_cast<std::size_t>(versionField_)].toInt() == stored.at("ROWVERSION").toInt();
    } else {
      for (const LineColumn& c : lineColumns()) {
        const std::optional<Variant> loaded = packetValue(row.original, c);
        if (loaded && !sameStoredValue(*loaded, stored.at(c.name), c.type)) same = false;
      }
    }
    const std::string storedTree = treeOf(textAt(stored, "CDSERVICO"));
    // The conflict comes first: the rules below judge the stored line, which the user has not seen
    // if it changed.
    if (!same) conflict(storedTree, item->toInt());
    if (!EmptyString(textAt(stored, "CDFILIALNF")))
      refuse(lineName(storedTree, item->toInt()) + ": " + kTextInvoicedLine);
    if (trimBlanks(textAt(stored, "IDSITSERSP")) == "3") {
      refuse(lineName(storedTree, item->toInt()) + ": " + kTextCancelledLine);
    }
    // Service and item number are not among the client's columns, so a new value would be dropped
    // silently; here it is rejected instead. A packet that leaves them out or null passes.
    if (row.kind == RowKind::Updated) {
      const std::optional<Variant> now = packetValue(row.values, column("CDSERVICO"));
      if (now && !now->isNull() && trimBlanks(now->toText()) != trimBlanks(textAt(stored, "CDSERVICO"))) {
        refuse(lineName(storedTree, item->toInt()) +
               ": o serviço de um item já gravado não pode ser trocado.");
      }
      const std::optional<Variant> nowItem = packetValue(row.values, column("NRITEMPLANSP"));
      if (nowItem && !nowItem->isNull() && nowItem->toInt() != item->toInt()) {
        malformed("the item number of a stored line cannot change (" + std::to_string(item->toInt()) +
                  " to " + std::to_string(nowItem->toInt()) + ")");
      }
    }
    return stored;
  }

  void removeLine(const PacketRow& row) {
    const LineRow stored = loadedLine(row);
    if (!deleteLine(c_, d_, stored))
      conflict(treeOf(textAt(stored, "CDSERVICO")), stored.at("NRITEMPLANSP").toInt());
    ++deleted_;
  }

  LineRow newLine(const PacketRow& row) {
    LineRow line;
    // Starting all columns at null lets the later code use at() and isNull() on any of them, and
    // stores null for what the packet leaves out.
    for (const LineColumn& c : lineColumns()) line[c.name] = Variant();
    takeClientValues(row.values, line);
    if (line["IDSITSERSP"].isNull()) line["IDSITSERSP"] = "2";  // a line added on the screen is "At"
    checkSituation(line);
    const std::optional<Variant> service = packetValue(row.values, column("CDSERVICO"));
    if (!service || service->isNull()) refuse(kTextNoService);
    line["CDSERVICO"] = Ajusta(service->textRef(), 10);
    // The key columns come from the locked delivery, whatever the packet holds for them, so the
    // line cannot land on another delivery or flight.
    line["CDFILIAL"] = d_.branch;
    line["CDCIA"] = d_.airline;
    line["NRVOO"] = d_.flight;
    line["CDTRECHO"] = d_.leg;
    line["DTHRPLAVOOPV"] = d_.planned;
    line["NRDELIVERY"] = d_.number;
    if (line["QTSESOLICSP"].isNull()) line["QTSESOLICSP"] = 0.0;
    if (line["QTSERVFIXSP"].isNull()) line["QTSERVFIXSP"] = numberAt(line, "QTSERFATSP");
    const std::optional<Variant> item = packetValue(row.values, column("NRITEMPLANSP"));
    // No number, or zero, asks itemNumber for the leg's next one. CDSERVICO must be set by then,
    // because a refusal there names the service.
    const double wanted = item && !item->isNull() ? item->toFloat() : 0.0;
    if (wanted != std::floor(wanted))
      malformed("NRITEMPLANSP " + item->debugString() + " is not a whole number");
    line["NRITEMPLANSP"] = itemNumber(static_cast<std::int64_t>(wanted), textAt(line, "CDSERVICO"));
    return line;
  }

  // The client's number from GetGerCodigo when the leg does not hold it yet, else the leg's next
  // one; either way the leg's counter ends at or above it. The counter's row is locked first, so
  // two saves of one leg never take one number.
  std::int64_t itemNumber(std::int64_t wanted, const std::string& service) {
    // A wanted number above zero is taken if free: with the counter at 5, 8 returns 8 and moves
    // the counter to 8, while 3 returns 3 and leaves it at 5. A number already on the leg is
    // refused, not replaced by another.
    db::Params key = legKey(d_);
    key.set("WANTED", wanted);
    const std::string where = kLegWhere;
    if (wanted > 0) {
      c_.execute(
          "UPDATE PLANOVOO SET NRULTITEMPLANSP = CASE WHEN NRULTITEMPLANSP < :WANTED THEN :WANTED"
          " ELSE NRULTITEMPLANSP END" +
              where,
          key);
      const DataPacket taken =
          c_.query("SELECT NRITEMPLANSP FROM SERVPLANO" + where + " AND NRITEMPLANSP = :WANTED", key);
      if (taken.rows.empty()) return wanted;
      refuse(lineName(treeOf(service), wanted) + ": o número do item já existe no plano de vôo." +
             kTextReload);
    }
    key.set("MOST", kMaxItemNumber);
    // The bound stands in the condition, so at kMaxItemNumber the UPDATE matches no row and the
    // counter stays. A count other than 1 has two causes, told apart by the query below: a plan
    // that exists has used up its numbers, a plan that does not exist fails the call.
    if (c_.execute("UPDATE PLANOVOO SET NRULTITEMPLANSP = NRULTITEMPLANSP + 1" + where +
                       " AND NRULTITEMPLANSP < :MOST",
                   key) != 1) {
      // Never past the bound, not even for a moment: the column may not hold the next number.
      if (!c_.query("SELECT 1 AS X FROM PLANOVOO" + where, key).rows.empty())
        refuse(itemNumbersUsedUpText(kMaxItemNumber));
      throw CallError(std::string(kSetServicoDel) + ": no flight plan for delivery " +
                      std::to_string(d_.number) + " of branch " + d_.branch);
    }
    const DataPacket counter = c_.query("SELECT NRULTITEMPLANSP, (SELECT MAX(NRITEMPLANSP) FROM SERVPLANO" +
                                            where + ") AS MAXITEM FROM PLANOVOO" + where,
                                        key);
    std::int64_t next = counter.value(0, "NRULTITEMPLANSP").toInt();
    const Variant& stored = counter.value(0, "MAXITEM");
    // The counter may lag behind the lines. If it has just gone from 5 to 6 while the leg holds
    // item 9, the line gets 10 and the counter is set to 10. MAXITEM is null on a leg without
    // lines, and the counter's own number stands.
    if (!stored.isNull() && stored.toInt() >= next) {
      if (stored.toInt() >= kMaxItemNumber) refuse(itemNumbersUsedUpText(kMaxItemNumber));
      next = stored.toInt() + 1;
      key.set("WANTED", next);
      c_.execute("UPDATE PLANOVOO SET NRULTITEMPLANSP = :WANTED" + where, key);
    }
    return next;
  }

  // Services read once per packet.
  const std::optional<Service>& service(const std::string& code) const {
    // Unknown codes are remembered too, as nullopt, so they are queried once. Returned references
    // stay valid while more services are added, since a std::map does not move its elements. The
    // map is mutable because the const checks fill it.
    auto it = services_.find(code);
    if (it == services_.end()) it = services_.emplace(code, readService(c_, code)).first;
    return it->second;
  }

  // Gives the code people see, for messages. An empty code gives "?", and a code that is not
  // registered is shown as it is, so a refusal can still name its line.
  std::string treeOf(const std::string& serviceCode) const {
    if (EmptyString(serviceCode)) return "?";
    const std::optional<Service> s = service(Ajusta(serviceCode, 10));
    return s ? s->tree : trimBlanks(serviceCode);
  }

  // The line's service; a new line must name an active one (a stored line keeps its service even
  // when it is no longer offered).
  Service serviceOf(const LineRow& line, bool stored) const {
    const std::string code = textAt(line, "CDSERVICO");
    std::optional<Service> s = service(code);
    if (!s || (!s->active && !stored)) {
      refuse(lineName(trimBlanks(code), line.at("NRITEMPLANSP").toInt()) + ": " + kTextUnknownService);
    }
    return *s;
  }

  void checkQuantities(LineRow& line) const {
    const std::string name =
        lineName(treeOf(textAt(line, "CDSERVICO")), line.at("NRITEMPLANSP").toInt()) + ": ";
    if (EmptyString(textAt(line, "CDAGRDEDE"))) refuse(name + kTextNoGrouping);
    for (const char* q : {"QTSERFATSP", "QTSESBYUTSP", "QTSESBYNUTSP"}) {
      // Rounded before the sum is tested: a quantity of 0.0004 becomes 0, and a line with nothing
      // else is refused unless its service is priced once per delivery.
      line[q] = RoundDec(numberAt(line, q), kQuantityDecimals);
    }
    const std::optional<Service> s = service(textAt(line, "CDSERVICO"));
    // Set after the rounding and before the sum, so whatever billed quantity was sent is replaced
    // and such a line needs none.
    if (s && trimBlanks(s->priceType.toText()) == "2") line["QTSERFATSP"] = 1.0;  // one per delivery
    if (line["QTATUAPRODSP"].isNull()) refuse(name + kTextNoQuantity);
    if (numberAt(line, "QTSERFATSP") + numberAt(line, "QTSESBYUTSP") + numberAt(line, "QTSESBYNUTSP") <= 0) {
      refuse(name + kTextNotPositive);
    }
    for (const char* q : {"QTATUAPRODSP", "QTSESBYNUTSP", "QTSESBYUTSP"}) {
      if (numberAt(line, q) < 0) refuse(name + kTextNegative);
    }
  }

  void checkDeliveryAfter(const std::vector<Write>& writes, const std::vector<LineSummary>& lines) const {
    // A delivery that lost its last line in this packet is refused; one that had no lines before
    // and gets none passes. Cancelled lines count here and against the limits below.
    if (lines.empty() && deleted_ > 0) refuse(kTextLastLine);
    if (inserted_ > 0 && !d_.location.empty()) {
      const DataPacket limit = c_.query(
          "SELECT T.NRMAXSERVDEL FROM LOCALDELIV L LEFT JOIN TIPOEMISDEL T ON T.CDTIPEMISDEL = L.CDTIPEMISDEL"
          " WHERE L.CDLOCALDELIV = :CDLOCALDELIV",
          {{"CDLOCALDELIV", d_.location}});
      // The limit is rounded to a whole number. When no row is found for the location it is 0, and
      // any insert is refused, because the new line itself makes the count 1.
      const double maximum = limit.rows.empty() ? 0.0 : RoundDec(limit.value(0, "NRMAXSERVDEL").toFloat(), 0);
      if (static_cast<double>(lines.size()) > maximum) refuse(kTextMaxLines);
    }
    // Whatever the branch allows, a delivery's lines must still answer within a frame.
    if (inserted_ > 0 && lines.size() > static_cast<std::size_t>(kMaxLinesPerDelivery)) refuse(kTextMaxLines);
    // A service is on a delivery once (a cancelled line does not count), as the service search offers it.
    for (const Write& write : writes) {
      const LineRow& line = write.line;
      // Updated lines are skipped, as loadedLine does not let their service change; new cancelled
      // lines may repeat a service. The count includes the line itself, already written, so 2 or
      // more means a duplicate: one cancelled and one new line of a service give 1 and pass.
      if (write.stored || trimBlanks(textAt(line, "IDSITSERSP")) == "3") continue;
      int same = 0;
      for (const LineSummary& other : lines) {
        if (other.service == textAt(line, "CDSERVICO") && !other.cancelled) ++same;
      }
      if (same > 1) {
        refuse(lineName(treeOf(textAt(line, "CDSERVICO")), line.at("NRITEMPLANSP").toInt()) + ": " +
               kTextUnknownService);
      }
    }
  }

  db::Connection& c_;
  const CallContext& ctx_;
  const Delivery& d_;
  const DataPacket& changes_;
  const int versionField_;
  std::vector<int> packetIndex_;  // per line column, -1 when the packet lacks it
  std::size_t row_ = 0;
  int inserted_ = 0;
  int deleted_ = 0;
  mutable std::map<std::string, std::optional<Service>> services_;
};

// ---- The methods -----------------------------------------------------------------------------

using Report = std::optional<std::pair<std::string, std::string>>;

class LineServer {
 public:
  LineServer(rpc::ServerObject& object, Database& db, std::shared_ptr<Database> keep,
             std::shared_ptr<const Confirmations> confirmations)
      : object_(object), db_(db), keep_(std::move(keep)), confirmations_(std::move(confirmations)) {}

  Variant setServicoDel(CallContext& ctx, const Args& a) {
    const DataPacket& changes = a[0].packetRef();
    const std::string branch = Ajusta(a[1].textRef(), 4);
    const std::int64_t number = wholeNumber(a[2], kSetServicoDel, "NRDELIVERY");
    const CarriedConfirmation carried = CarriedConfirmation::of(confirmations_.get(), ctx, a, 8);
    // Builds the three-part answer: error list, deliveries, lines. It goes through the read
    // methods registered on the same object, so the screen gets what those methods would give it.
    // It runs either inside the transaction after the changes or once the transaction has ended.
    const auto readAnswer = [&](const Report& report) {
      const Variant deliveries = read(ctx, "GetDelivery", {a[1], a[4], a[5], a[6], a[7]});
      const Variant lines =
          read(ctx, "GetServicoDel", {a[1], Variant(std::to_string(number)), a[4], a[5], a[6], a[7]});
      if (lines.kind() != VariantKind::Array || lines.arrayRef().empty()) {
        throw std::logic_error(std::string(kSetServicoDel) + ": GetServicoDel answered " +
                               lines.debugString());
      }
      return Variant(Variant::Array{Variant(errorListPacket(report)), deliveries, lines.arrayRef()[0]});
    };
    // Filled at the end of the work and handed out once transact() has returned without a report,
    // that is after the commit. A packet without changes or a refusal by the rules leaves it
    // empty, and the answer is read afresh below.
    std::optional<Variant> stored;
    const Report report = transact(kSetServicoDel, [&](db::Connection& c) {
      const Delivery d = lockDelivery(c, kSetServicoDel, branch, number);
      requireOnLeg(d, kSetServicoDel, a[4], a[5], a[6], a[7]);
      // A packet without changes commits nothing and skips the rules on changing, so the screen
      // still gets the current state of a delivery it could not alter. The delivery must exist and
      // belong to the flight even then.
      if (!changes.isChangePacket()) return false;
      requireChangeable(c, d);
      if (!billingBlockAllows(c, d.branch, d.planned, carried)) refuse(kBlockedPeriodText);
      PacketApplier(c, ctx, d, changes).apply();
      // The answer is read before the commit, on the transaction's connection: a change whose
      // answer could not be sent is rolled back, never stored.
      stored = readAnswer(std::nullopt);
      requireSendable(*stored, kSetServicoDel);
      return true;
    });
    // Otherwise read after the rollback: the screen takes the server's state either way.
    if (stored && !report) return std::move(*stored);
    return readAnswer(report);
  }

  // Despite its name this stores nothing: it answers an empty value when deletion is allowed on
  // the flight's day and throws a CallError with the reason otherwise. Lines are removed by the
  // Deleted rows given to setServicoDel.
  Variant setDelServico(CallContext& ctx, const Args& a) {
    ctx.requireOperator(a[5]);
    const std::string branch = Ajusta(a[0].textRef(), 4);
    // The day is matched as a half-open range, from its midnight up to but not including the next,
    // so a flight planned at 23:59 is found.
    const DateTime day = a[4].toDateTime().date();
    db::Params leg{{"CDFILIAL", branch},
                   {"CDCIA", Ajusta(a[1].textRef(), 4)},
                   {"NRVOO", Ajusta(a[2].textRef(), 5)},
                   {"CDTRECHO", Ajusta(a[3].textRef(), 5)},
                   {"DIA", day},
                   {"DIASEG", day.addDays(1)}};
    const std::string where =
        " WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND NRVOO = :NRVOO AND CDTRECHO = :CDTRECHO"
        " AND DTHRPLAVOOPV >= :DIA AND DTHRPLAVOOPV < :DIASEG";
    const std::string lead = std::string(kSetDelServico) + ": ";
    try {
      db_.run([&](db::Connection& c) {
        if (c.query("SELECT 1 FROM PLANOVOO" + where, leg).rows.empty()) {
          throw CallError(lead + "no flight plan of branch " + branch + ", airline " + leg["CDCIA"].toText() +
                          ", flight " + leg["NRVOO"].toText() + ", leg " + leg["CDTRECHO"].toText() + " on " +
                          day.toIsoDate());
        }
        if (branchParameter(c, "PARAMGERAL", "IDALTERDELIV", branch) == "N")
          throw CallError(lead + kTextNoChanges);
        if (branchParameter(c, "PARAMCOMIS", "IDCALCPROPDLCOM", branch) == "S") {
          throw CallError(lead + kTextProportional);
        }
        if (c.query("SELECT 1 FROM DELIVERY" + where + " AND IDSITDEL = '1'", leg).rows.empty()) {
          throw CallError(lead + "Exclusão não permitida! Nenhum delivery deste trecho está aberto.");
        }
      });
    } catch (const db::DbError& e) {
      throw databaseFailure(kSetDelServico, e);
    }
    return Variant();
  }

  // Prices the lines of the delivery again from their stored quantities, except invoiced ones, and
  // builds the totals anew. There is no packet, so neither the quantity rules nor the stock check
  // run. A refusal for one line undoes the others too and is answered as the error list alone,
  // without reloaded data.
  Variant recalcDelivery(CallContext&, const Args& a) {
    const std::string branch = Ajusta(a[0].textRef(), 4);
    const std::int64_t number = wholeNumber(a[1], kRecalcDelivery, "NRDELIVERY");
    const Report report = transact(kRecalcDelivery, [&](db::Connection& c) {
      const Delivery d = lockDelivery(c, kRecalcDelivery, branch, number);
      requireChangeable(c, d);
      // The recalculation asks for no confirmation: a blocked period refuses it.
      if (!billingBlockAllows(c, d.branch, d.planned, CarriedConfirmation{})) refuse(kBlockedPeriodText);
      // The lines share their delivery's day, airline and branch, and often their services.
      PriceMemo memo;
      std::map<std::string, std::optional<Service>> services;
      for (LineRow& line : deliveryLines(c, d)) {
        // An invoiced line keeps the values it was billed with.
        if (!EmptyString(textAt(line, "CDFILIALNF"))) continue;
        const std::string code = textAt(line, "CDSERVICO");
        auto known = services.find(code);
        if (known == services.end()) known = services.emplace(code, readService(c, code)).first;
        const std::optional<Service>& s = known->second;
        if (!s) {
          throw std::runtime_error(std::string(kRecalcDelivery) + ": item " + textAt(line, "NRITEMPLANSP") +
                                   " names service " + textAt(line, "CDSERVICO") +
                                   ", which is not registered");
        }
        // A copy taken before priceLine changes the line in place; updateLine needs the old values
        // to find what differs and the version to match.
        const LineRow stored = line;
        priceLine(c, d, *s, line, kRecalcDelivery, memo);
        if (!updateLine(c, d, stored, line)) {
          throw std::logic_error(std::string(kRecalcDelivery) + ": item " + textAt(line, "NRITEMPLANSP") +
                                 " changed although its delivery is locked");
        }
      }
      // The summaries are read back from the table and so include the invoiced lines skipped
      // above; their amounts still belong to the delivery's total.
      storeDeliveryTotals(c, d, lineSummaries(c, d));
      return true;
    });
    return Variant(errorListPacket(report));
  }

 private:
  // Runs `work` in one transaction; a refusal rolls everything back and becomes the report.
  template <typename Work>
  Report transact(const char* method, Work&& work) {
    // The work returns true to commit; with false, or with an exception, the Transaction ends
    // uncommitted. Refusals become the report, database errors are translated for the given
    // method, and other exceptions such as CallError go on to the caller.
    try {
      db_.run([&](db::Connection& c) {
        db::Transaction transaction(c);
        if (work(c)) transaction.commit();
      });
    } catch (const Refusal& refusal) {
      return std::make_pair(refusal.kind(), std::string(refusal.what()));
    } catch (const db::DbError& e) {
      throw databaseFailure(method, e);
    }
    return std::nullopt;
  }

  Variant read(CallContext& ctx, const char* method, const Args& args) {
    // Looked up at call time and not at registration, so the read methods may be added to the
    // object after these.
    const rpc::ServerObject::Entry* entry = object_.find(method);
    if (entry == nullptr) {
      throw std::logic_error(std::string(kSetServicoDel) + ": " + method + " is not registered on " +
                             object_.name() + " (the read side answers the reload)");
    }
    return entry->fn(ctx, args);
  }

  // The registered functions live in this object and refer back to it through the server, so it
  // must stay in place while they can be called.
  rpc::ServerObject& object_;
  Database& db_;
  std::shared_ptr<Database> keep_;  // empty when the caller keeps the database alive
  std::shared_ptr<const Confirmations> confirmations_;
};

void registerOn(rpc::ServerObject& manuDelivery, Database& db, std::shared_ptr<Database> keep,
                std::shared_ptr<const Confirmations> confirmations) {
  if (!confirmations) throw std::invalid_argument("registerLineMethods: the confirmations are null");
  auto server = std::make_shared<LineServer>(manuDelivery, db, std::move(keep), std::move(confirmations));
  constexpr ArgKind N = F;  // whole numbers; checked by the method
  // The optional ninth argument: the confirmation token of a blocked period.
  manuDelivery.add("SetServicoDel", {P, T, N, T, T, T, T, D, T}, 1,
                   [server](CallContext& ctx, const Args& a) { return server->setServicoDel(ctx, a); });
  manuDelivery.add("setDelServico", {T, T, T, T, D, T},
                   [server](CallContext& ctx, const Args& a) { return server->setDelServico(ctx, a); });
  manuDelivery.add("RecalcDelivery", {T, N, T, T, T, N, T, T},
                   [server](CallContext& ctx, const Args& a) { return server->recalcDelivery(ctx, a); });
}

}  // namespace

// The fields are set in either case, so success is a list with columns and no rows, a refusal the
// same list with one row. The two values must follow the field order of cdsErroServ.
DataPacket errorListPacket(const std::optional<std::pair<std::string, std::string>>& report) {
  DataPacket packet;
  static const std::vector<FieldDef> fields = contract::fieldDefs(contract::dataSetShape("cdsErroServ"));
  packet.fields = fields;
  if (report)
    packet.rows.push_back(
        PacketRow{RowKind::Unchanged, {Variant(report->first), Variant(report->second)}, {}});
  return packet;
}

// Works out one line in both currencies. With a local price of 10, a dollar price of 5, a standby
// price of 4 and quantities 3 billed, 2 used, 1 unused, a local delivery gets 8 and 4 for standby
// and 30 + 8 + 4 = 42; in dollars standby is 4 * 5 / 10 = 2, so 15 + 4 + 2 = 21.
LineTotals lineTotals(const LinePrices& prices, const LineQuantities& quantities) {
  constexpr int money = kMoneyDecimals;
  struct Parts {
    double standbyUsed, standbyUnused, total;
  };
  // Each part rounded on its own and the total their sum: the columns shown add up to the total.
  auto parts = [&](double unit, double standby) {
    const double used = RoundDec(standby * quantities.standbyUsed, money);
    const double unused = RoundDec(standby * quantities.standbyUnused, money);
    return Parts{used, unused, RoundDec(RoundDec(unit * quantities.billed, money) + used + unused, money)};
  };
  const double own = prices.dollars ? prices.dollar : prices.local;
  const double other = prices.dollars ? prices.local : prices.dollar;
  const Parts inOwn = parts(own, prices.standby);
  // The standby price is quoted in the delivery's own currency alone, so the other one is derived
  // from the ratio of the two unit prices. Without an own price above 0 there is no ratio to use,
  // and standby counts 0 in the other currency.
  const Parts inOther = parts(other, own > 0 ? RoundDec(prices.standby * other / own, money) : 0.0);
  LineTotals totals;
  totals.standbyUsedPrice = inOwn.standbyUsed;
  totals.standbyUnusedPrice = inOwn.standbyUnused;
  totals.local = prices.dollars ? inOther.total : inOwn.total;
  totals.dollar = prices.dollars ? inOwn.total : inOther.total;
  return totals;
}

// Lines are added first and the tax is taken from the rounded sums, not line by line. Lines of 120
// and 80, a tax of 10 percent and discounts of 15 give a sum of 200, a tax of 20 and a total of
// 205.
DeliveryTotals deliveryTotals(const std::vector<LineTotals>& lines, double taxPercent, double discounts,
                              bool international) {
  constexpr int money = kMoneyDecimals;
  double local = 0, dollar = 0;
  for (const LineTotals& line : lines) {
    local += line.local;
    dollar += line.dollar;
  }
  local = RoundDec(local, money);
  dollar = RoundDec(dollar, money);
  DeliveryTotals totals;
  totals.taxLocal = RoundDec(local * taxPercent / 100, money);
  totals.taxDollar = RoundDec(dollar * taxPercent / 100, money);
  totals.total =
      RoundDec((international ? dollar + totals.taxDollar : local + totals.taxLocal) - discounts, money);
  return totals;
}

void registerLineMethods(rpc::ServerObject& manuDelivery, Database& db,
                         std::shared_ptr<const Confirmations> confirmations) {
  registerOn(manuDelivery, db, nullptr, std::move(confirmations));
}

void registerLineMethods(rpc::ServerObject& manuDelivery, std::shared_ptr<Database> db,
                         std::shared_ptr<const Confirmations> confirmations) {
  if (!db) throw std::invalid_argument("registerLineMethods: the database is null");
  // The reference is taken before `db` is moved, since the order in which the arguments of one
  // call are evaluated is not fixed; the server then keeps the moved pointer and with it the
  // database.
  Database& database = *db;
  registerOn(manuDelivery, database, std::move(db), std::move(confirmations));
}

}  // namespace dlv::server
