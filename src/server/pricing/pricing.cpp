/*
 * Turns a request for one service line into three rounded unit prices, and answers whether the
 * stock rooms a save relies on are set up. calculatePrice drives the pricing: each lookup narrows
 * the next, from the day to the table, from the table to the item and, for a proportional item, to
 * its passenger band, before currency conversion and rounding. PriceMemo carries answers between
 * lines of one transaction, while items, bands, passenger counts and the leg's currency are
 * queried again for each line. Refusals by a pricing rule travel as PricingError; the stock checks
 * return their text instead, so the caller decides whether to throw.
 */
#include "server/pricing/pricing.h"

#include "contract/data_set_shapes.h"
#include "core/house_routines.h"
#include "core/round_dec.h"
#include "core/server_error_text.h"

namespace dlv::server {
namespace {

// Leads the error texts of the pricing path. The stock checks take the method name as an argument,
// since a save refuses under its own name.
constexpr std::string_view kCalculaPreco = "CalculaPreco";

// A price counts only when it is greater than 0: an empty cell and a zero price both mean "not
// priced in that currency".
std::optional<double> givenPrice(const Variant& value) {
  if (value.isNull()) return std::nullopt;
  const double price = value.toFloat();
  // The negated test also turns away NaN, for which every comparison is false, so a price that
  // passes can be used as a divisor.
  if (!(price > 0)) return std::nullopt;
  return price;
}

// Validity by calendar day: a start or end with a time of day still covers that whole day.
bool validOn(const Variant& start, const Variant& end, DateTime day) {
  // A missing start makes the period invalid, while a missing end leaves it open. `day` must carry
  // no time: with an end on the 10th at 15:00, the 10th at midnight still passes because both
  // sides compare as the 10th.
  if (start.isNull() || start.toDateTime().date() > day) return false;
  return end.isNull() || end.toDateTime().date() >= day;
}

// The service's tree code, the code the messages name.
std::string serviceTree(db::Connection& connection, const PriceRequest& request, PriceMemo& memo) {
  auto it = memo.services.find(request.service);
  if (it == memo.services.end()) {
    const DataPacket rows = connection.query("SELECT CDARVSERV FROM SERVICO WHERE CDSERVICO = :CDSERVICO",
                                             {{"CDSERVICO", request.service}});
    // Thrown before anything is stored, so an unregistered service leaves no entry in the memo.
    if (rows.rows.empty()) {
      throw std::runtime_error(std::string(kCalculaPreco) + ": service CDSERVICO '" + request.service +
                               "' is not registered");
    }
    it = memo.services.emplace(request.service, trimBlanks(rows.value(0, "CDARVSERV").toText())).first;
  }
  return it->second;
}

// The one active price table of the airline at the branch valid on `day`.
std::string activeTable(db::Connection& connection, const PriceRequest& request, DateTime day,
                        const std::string& serviceTree, PriceMemo& memo) {
  // The day is part of the key because lines of one save may have different movement dates, and so
  // different valid tables.
  const auto key = std::make_tuple(request.branch, request.airline, day.millis());
  auto it = memo.tables.find(key);
  if (it == memo.tables.end()) {
    const DataPacket rows = connection.query(
        "SELECT CDTABPRECO, DTINIVIGTP, DTFIMVIGTP FROM TABPRECO"
        " WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND IDATIVOTP = 'S' ORDER BY CDTABPRECO",
        {{"CDFILIAL", request.branch}, {"CDCIA", request.airline}});
    std::vector<std::string> valid;
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
      if (validOn(rows.value(i, "DTINIVIGTP"), rows.value(i, "DTFIMVIGTP"), day))
        valid.push_back(rows.value(i, "CDTABPRECO").toText());
    }
    // The whole list is stored, even when it is empty or holds several codes. A later line with
    // the same key is then refused without another query, and the refusal names that line's own
    // service.
    it = memo.tables.emplace(key, std::move(valid)).first;
  }
  const std::vector<std::string>& valid = it->second;
  if (valid.size() > 1) throw PricingError(kKeyTwoActiveTables, request.airline);
  if (valid.empty()) throw PricingError(kKeyNoPrice, serviceTree);
  return valid.front();
}

// The prices stay as read, nulls included, until calculatePrice passes them through givenPrice;
// applyBand may replace the first two before that.
struct Item {
  Variant local, dollar, standbyLocal, standbyDollar;
  bool proportional = false;
};

Item validItem(db::Connection& connection, const std::string& table, const PriceRequest& request,
               DateTime day, const std::string& serviceTree) {
  const DataPacket rows = connection.query(
      "SELECT DTINIVIGIT, DTFIMVIGIT, VRPRECOR, VRPRECOD, VRPRECOSBYR, VRPRECOSBYD, IDPRECOPROP"
      " FROM ITEMTABPRECO WHERE CDTABPRECO = :CDTABPRECO AND CDSERVICO = :CDSERVICO ORDER BY DTINIVIGIT",
      {{"CDTABPRECO", table}, {"CDSERVICO", request.service}});
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (!validOn(rows.value(i, "DTINIVIGIT"), rows.value(i, "DTFIMVIGIT"), day)) continue;
    // The scan goes on after the first match just to detect an overlap. Items valid from the 1st
    // to the 10th and from the 10th onwards both hold the 10th, so that day is refused rather than
    // priced by whichever comes first.
    if (found) throw PricingError(kKeyTwoPrices, serviceTree);
    found = i;
  }
  if (!found) throw PricingError(kKeyNoPrice, serviceTree);
  const std::size_t i = *found;
  return {rows.value(i, "VRPRECOR"), rows.value(i, "VRPRECOD"), rows.value(i, "VRPRECOSBYR"),
          rows.value(i, "VRPRECOSBYD"), trimBlanks(rows.value(i, "IDPRECOPROP").toText()) == "S"};
}

// The leg planned on the day of the request's flight-plan date: the screen sends the day of its
// header, without the planned time. A leg planned twice that day is taken at the exact time given
// when one matches, else at its first time.
std::int64_t passengerCount(db::Connection& connection, const PriceRequest& request) {
  // The query takes the half-open range from midnight to the next midnight, so a leg planned at
  // 00:00 the following day is left out.
  const DateTime day = request.flightPlanDate.date();
  const DataPacket rows = connection.query(
      "SELECT DTHRPLAVOOPV, QTPASSAGPV FROM PLANOVOO WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA"
      " AND NRVOO = :NRVOO AND CDTRECHO = :CDTRECHO AND DTHRPLAVOOPV >= :DIA AND DTHRPLAVOOPV < :DIASEG"
      " ORDER BY DTHRPLAVOOPV",
      {{"CDFILIAL", request.branch},
       {"CDCIA", request.airline},
       {"NRVOO", request.flight},
       {"CDTRECHO", request.leg},
       {"DIA", day},
       {"DIASEG", day.addDays(1)}});
  if (rows.rows.empty()) {
    throw std::runtime_error(std::string(kCalculaPreco) + ": no flight plan for branch '" + request.branch +
                             "', airline '" + request.airline + "', flight '" + request.flight + "', leg '" +
                             request.leg + "' on " + day.toIsoDate() +
                             " (its passenger count chooses the proportional price)");
  }
  // Rows come in time order, so index 0 is the earliest departure. With the leg planned at 08:00
  // and 14:00, a request at midnight keeps 08:00 and a request at 14:00 moves to the second row.
  std::size_t chosen = 0;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    if (rows.value(r, "DTHRPLAVOOPV").toDateTime() == request.flightPlanDate) chosen = r;
  }
  return rows.value(chosen, "QTPASSAGPV").toInt();  // an unknown count reads as 0
}

// Replaces the item's service prices by those of the band that holds the passenger count.
void applyBand(db::Connection& connection, const std::string& table, const PriceRequest& request, Item& item,
               const std::string& serviceTree) {
  // Both ends of a band are inclusive: 50 passengers match 1 to 50 and also 50 to 100, which is
  // refused as two bands. The passenger count is read while the parameters are built, so a missing
  // flight plan is reported before a missing band.
  const DataPacket rows = connection.query(
      "SELECT VRPRECOR, VRPRECOD FROM PRECOPROP WHERE CDTABPRECO = :CDTABPRECO AND CDSERVICO = :CDSERVICO"
      " AND QTPAXINI <= :QTPAX AND QTPAXFIM >= :QTPAX",
      {{"CDTABPRECO", table},
       {"CDSERVICO", request.service},
       {"QTPAX", passengerCount(connection, request)}});
  if (rows.rows.empty()) throw PricingError(kKeyNoBand, serviceTree);
  if (rows.rows.size() > 1) throw PricingError(kKeyTwoBands, request.airline);
  // The band's values replace the item's even when they are null; the item's own price is not a
  // fallback for a gap in the band.
  item.local = rows.value(0, "VRPRECOR");
  item.dollar = rows.value(0, "VRPRECOD");
}

std::optional<double> dollarIndex(db::Connection& connection, DateTime day, PriceMemo& memo) {
  // An entry may hold an empty optional, meaning the day was looked up and has no usable index, so
  // finding the key is enough to skip the query.
  if (const auto it = memo.indexes.find(day.millis()); it != memo.indexes.end()) return it->second;
  const DataPacket rows = connection.query(
      "SELECT VRINDICE FROM INDICEFIN WHERE CDINDICE = :CDINDICE AND DTINDICE >= :DAY AND DTINDICE < :NEXTDAY"
      " ORDER BY DTINDICE DESC",
      {{"CDINDICE", std::string(kDollarIndexCode)}, {"DAY", day}, {"NEXTDAY", day.addDays(1)}});
  // Only the latest entry of the day counts. If it is not greater than 0 the day has no index,
  // whatever earlier entries hold.
  const std::optional<double> index =
      rows.rows.empty() ? std::nullopt : givenPrice(rows.value(0, "VRINDICE"));
  memo.indexes.emplace(day.millis(), index);
  return index;
}

// Reads row 0, so callers must first make sure that the result has a row.
bool blankValue(const DataPacket& rows, std::string_view field) {
  return EmptyString(rows.value(0, field).toText());
}

// `index` counts from 0 and the message from 1. The element is read without a bounds check, so the
// argument count must be verified beforehand. Null becomes an empty text, but a number is refused
// rather than converted.
std::string requireText(const std::vector<Variant>& arguments, std::size_t index, const char* name) {
  const Variant& value = arguments[index];
  if (value.isNull()) return {};
  if (value.kind() != VariantKind::Text) {
    throw std::invalid_argument(std::string(kCalculaPreco) + ": argument " + std::to_string(index + 1) +
                                " (" + name + ") must be a text, not " + variantKindName(value.kind()));
  }
  return value.textRef();
}

std::optional<DateTime> optionalDate(const std::vector<Variant>& arguments, std::size_t index,
                                     const char* name) {
  const Variant& value = arguments[index];
  if (value.isNull()) return std::nullopt;
  if (value.kind() == VariantKind::DateTime) return value.toDateTime();
  if (value.kind() == VariantKind::Text) {
    // A text that does not parse falls through to the error below, so it is never mistaken for an
    // absent date.
    if (auto parsed = DateTime::parseIso(trimBlanks(value.textRef()))) return parsed;
  }
  throw std::invalid_argument(std::string(kCalculaPreco) + ": argument " + std::to_string(index + 1) + " (" +
                              name + ") must be a date, not " + value.debugString());
}

double requireNumber(const std::vector<Variant>& arguments, std::size_t index, const char* name) {
  const Variant& value = arguments[index];
  if (value.isNull()) return 0;
  if (!value.isNumber()) {
    throw std::invalid_argument(std::string(kCalculaPreco) + ": argument " + std::to_string(index + 1) +
                                " (" + name + ") must be a number, not " + value.debugString());
  }
  return value.toFloat();
}

}  // namespace

// The text is always led by CalculaPreco. A caller refusing under another method's name can build
// its text from key() and parameter() with pricingErrorText.
PricingError::PricingError(std::string_view key, std::string_view parameter)
    : std::runtime_error(pricingErrorText(key, parameter, kCalculaPreco)), key_(key), parameter_(parameter) {}

std::string pricingErrorText(std::string_view key, std::string_view parameter, std::string_view method) {
  const std::string lead = method.empty() ? std::string() : std::string(method) + ": ";
  return makeServerErrorText(ServerErrorForm::InvertedQuestion, key, parameter, lead);
}

PriceRequest priceRequestFromArguments(const std::vector<Variant>& arguments) {
  constexpr std::size_t kCount = 11;
  // Checked before any element is read, because the readers below index the vector directly.
  if (arguments.size() != kCount) {
    throw std::invalid_argument(
        std::string(kCalculaPreco) + ": expects " + std::to_string(kCount) +
        " arguments (branch, airline, flight, leg, flight-plan date, CDCLASSE, DTEMISDEL, "
        "CDSERVICO, QTATUAPRODSP, IDTIPMANUALSP, QTSESBYPRSP), got " +
        std::to_string(arguments.size()));
  }
  PriceRequest request;
  request.branch = requireText(arguments, 0, "branch");
  request.airline = requireText(arguments, 1, "airline");
  request.flight = requireText(arguments, 2, "flight number");
  request.leg = requireText(arguments, 3, "leg");
  const std::optional<DateTime> planned = optionalDate(arguments, 4, "flight-plan date");
  if (!planned) {
    throw std::invalid_argument(std::string(kCalculaPreco) + ": argument 5 (flight-plan date) must be given");
  }
  request.flightPlanDate = *planned;
  request.classCode = requireText(arguments, 5, "CDCLASSE");
  request.movementDate = optionalDate(arguments, 6, "DTEMISDEL");
  request.service = requireText(arguments, 7, "CDSERVICO");
  request.quantity = requireNumber(arguments, 8, "QTATUAPRODSP");
  request.serviceType = requireText(arguments, 9, "IDTIPMANUALSP");
  request.standbyQuantity = requireNumber(arguments, 10, "QTSESBYPRSP");
  // `currency` stays unset here, which makes calculatePrice take it from the leg through
  // legCurrency.
  return request;
}

PriceQuote calculatePrice(db::Connection& connection, const PriceRequest& request) {
  // A memo that lives for this call alone, so a single pricing reads current data.
  PriceMemo memo;
  return calculatePrice(connection, request, memo);
}

PriceQuote calculatePrice(db::Connection& connection, const PriceRequest& request, PriceMemo& memo) {
  auto ramp = memo.rampStock.find(request.branch);
  if (ramp == memo.rampStock.end()) {
    // checkRampStock returns a text when it refuses, so the negation stores true for a branch that
    // is set up. A false is stored too, and refuses the branch's later lines without a query.
    ramp = memo.rampStock.emplace(request.branch, !checkRampStock(connection, request.branch, kCalculaPreco))
               .first;
  }
  if (!ramp->second) throw PricingError(kKeyNoRampStock, "");
  // Read before the price lookups because their refusals name the tree code; an unregistered
  // service therefore fails here, ahead of any missing table or price.
  const std::string tree = serviceTree(connection, request, memo);
  // This day selects the table, the item and the index. The passenger count and the leg's currency
  // go by the flight-plan date even when a movement date is given.
  const DateTime day = request.movementDate.value_or(request.flightPlanDate).date();

  const std::string table = activeTable(connection, request, day, tree, memo);
  Item item = validItem(connection, table, request, day, tree);
  if (item.proportional) applyBand(connection, table, request, item, tree);

  std::optional<double> local = givenPrice(item.local);
  std::optional<double> dollar = givenPrice(item.dollar);
  // Past this point at least one price exists, so a billing price still missing after conversion
  // can only mean that the day has no index.
  if (!local && !dollar) throw PricingError(kKeyNoPrice, tree);

  // Read once, and only when some price has to be converted.
  bool indexRead = false;
  // Empty both before the lookup and when the day has no index; indexRead tells the two apart.
  std::optional<double> index;
  auto indexOfDay = [&]() -> std::optional<double> {
    if (!indexRead) {
      index = dollarIndex(connection, day, memo);
      indexRead = true;
    }
    return index;
  };

  // The line bills in its delivery's currency: that price must be had, the other only when it
  // can be converted.
  const bool inDollars =
      (request.currency ? *request.currency : legCurrency(connection, request)) == Currency::Dollar;
  // Serves the unit price and the stand-by price alike, since both must end up in the billing
  // currency.
  const std::string_view noIndexKey = inDollars ? kKeyNoIndexForDollar : kKeyNoIndexForLocal;
  // With an index of 5, 20 in local currency gives 4 dollars and 4 dollars give 20 back. The index
  // is greater than 0 whenever present, so the division has a valid divisor.
  auto convert = [&](std::optional<double> from, bool toDollars) -> std::optional<double> {
    if (!from || !indexOfDay()) return std::nullopt;
    return toDollars ? *from / *indexOfDay() : *from * *indexOfDay();
  };
  // The billing currency is settled and checked first, because only its absence refuses the line.
  // The two conversions after the check fill in the other currency and may leave it empty.
  if (inDollars && !dollar) dollar = convert(local, true);
  if (!inDollars && !local) local = convert(dollar, false);
  if (!(inDollars ? dollar : local)) throw PricingError(noIndexKey, tree);
  if (!local) local = convert(dollar, false);
  if (!dollar) dollar = convert(local, true);

  const std::optional<double> standbyLocal = givenPrice(item.standbyLocal);
  const std::optional<double> standbyDollar = givenPrice(item.standbyDollar);
  const std::optional<double> standbyOwn = inDollars ? standbyDollar : standbyLocal;
  const std::optional<double> standbyOther = inDollars ? standbyLocal : standbyDollar;
  double standby = 0;
  if (standbyOwn) {
    standby = *standbyOwn;
  } else if (standbyOther) {
    const std::optional<double> converted = convert(standbyOther, inDollars);
    // A line whose unit price needed no index can still be refused here, when its stand-by price
    // is given only in the other currency.
    if (!converted) throw PricingError(noIndexKey, tree);
    standby = *converted;
  }

  // Rounding comes last, so conversions work on full values: 10 local at an index of 3 is 3.333...
  // dollars and leaves as 3.33. A price in the other currency that could not be converted becomes
  // 0.
  return {RoundDec(local.value_or(0), kMoneyDecimals), RoundDec(dollar.value_or(0), kMoneyDecimals),
          RoundDec(standby, kMoneyDecimals)};
}

Currency deliveryCurrency(std::string_view deliveryType) {
  return trimBlanks(deliveryType) == "2" ? Currency::Dollar : Currency::Local;
}

Currency legCurrency(db::Connection& connection, const PriceRequest& request) {
  const DateTime day = request.flightPlanDate.date();
  const db::Params leg{{"CDFILIAL", Ajusta(request.branch, 4)},
                       {"CDCIA", Ajusta(request.airline, 4)},
                       {"NRVOO", Ajusta(request.flight, 5)},
                       {"CDTRECHO", Ajusta(request.leg, 5)},
                       {"DIA", day},
                       {"DIASEG", day.addDays(1)}};
  const DataPacket types = connection.query(
      "SELECT DISTINCT IDTIPNACDEL FROM DELIVERY WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA"
      " AND NRVOO = :NRVOO AND CDTRECHO = :CDTRECHO AND DTHRPLAVOOPV >= :DIA AND DTHRPLAVOOPV < :DIASEG"
      " AND IDSITDEL = '1'",
      leg);
  // DISTINCT gives one row per delivery type, so exactly one row means the open deliveries agree.
  // No rows or several rows fall through to the flight's own type.
  if (types.rows.size() == 1) return deliveryCurrency(types.value(0, "IDTIPNACDEL").toText());
  const DataPacket flight =
      connection.query("SELECT IDTIPNACVOO FROM VOO WHERE CDCIA = :CDCIA AND NRVOO = :NRVOO", leg);
  return flight.rows.empty() ? Currency::Local : deliveryCurrency(flight.value(0, "IDTIPNACVOO").toText());
}

DataPacket calculaPreco(db::Connection& connection, const std::vector<Variant>& arguments) {
  // The arguments are validated in full before the first query runs.
  return calcPrecoPacket(calculatePrice(connection, priceRequestFromArguments(arguments)));
}

DataPacket calcPrecoPacket(const PriceQuote& quote) {
  DataPacket packet;
  // Built on the first call and copied into each packet afterwards.
  static const std::vector<FieldDef> fields = contract::fieldDefs(contract::dataSetShape("cdsCalcPreco"));
  packet.fields = fields;
  // Values match fields by position, so this order must follow the field order of the cdsCalcPreco
  // shape.
  packet.rows.push_back(
      {RowKind::Unchanged, {Variant(quote.local), Variant(quote.dollar), Variant(quote.standby)}});
  return packet;
}

std::optional<std::string> checkRampStock(db::Connection& connection, std::string_view branch,
                                          std::string_view method) {
  const DataPacket rows = connection.query(
      "SELECT CDALMOXPISTA, CDLOCESTPIST FROM PARAMCOMIS WHERE CDFILIAL = :CDFILIAL", {{"CDFILIAL", branch}});
  // The row test must stay first, as blankValue reads row 0. A branch without a row is refused
  // just like one with a blank room or location.
  if (!rows.rows.empty() && !blankValue(rows, "CDALMOXPISTA") && !blankValue(rows, "CDLOCESTPIST"))
    return std::nullopt;
  return pricingErrorText(kKeyNoRampStock, "", method);
}

std::optional<std::string> checkHoldingBox(db::Connection& connection, std::string_view branch,
                                           std::string_view service, std::string_view method) {
  const db::Params params{{"CDFILIAL", branch}, {"CDSERVICO", service}};
  const DataPacket rows = connection.query(
      "SELECT CDALMOXHOLBX, CDLOCESTHOLBX FROM SERVALMOX WHERE CDFILIAL = :CDFILIAL AND CDSERVICO = "
      ":CDSERVICO",
      params);
  if (!rows.rows.empty() && !blankValue(rows, "CDALMOXHOLBX") && !blankValue(rows, "CDLOCESTHOLBX"))
    return std::nullopt;
  // Queried only once the check has failed, since the tree code is needed for the refusal text
  // alone.
  const DataPacket tree =
      connection.query("SELECT CDARVSERV FROM SERVICO WHERE CDSERVICO = :CDSERVICO", params);
  const std::string code =
      tree.rows.empty() ? trimBlanks(service) : trimBlanks(tree.value(0, "CDARVSERV").toText());
  return pricingErrorText(kKeyNoHoldingBox, code, method);
}

std::optional<std::string> checkStock(db::Connection& connection, std::string_view branch,
                                      const std::vector<std::string>& services, std::string_view method) {
  // The ramp stock belongs to the branch, so it is checked once, before the loop. An empty service
  // list is decided by this check alone.
  if (auto refusal = checkRampStock(connection, branch, method)) return refusal;
  for (const std::string& service : services) {
    if (auto refusal = checkHoldingBox(connection, branch, service, method)) return refusal;
  }
  return std::nullopt;
}

}  // namespace dlv::server
