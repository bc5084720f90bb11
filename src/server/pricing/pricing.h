// The price calculation of a service line (CalculaPreco) and the stock checks that the saving of
// service lines makes, over the delivery tables of server/schema.
//
// Pricing, for the day D of the request (the delivery's movement date, else the flight-plan date):
// 0. The branch must have its ramp stock room and location (checkRampStock): Alm_Loc_Pr. The
//    meals priced here leave from that stock, so a branch without it cannot price a line.
// 1. The branch's active price tables of the airline (TABPRECO, IDATIVOTP "S") whose validity
//    holds D (DTINIVIGTP on or before D, DTFIMVIGTP empty or on or after D). More than one:
//    EVoo_valta (airline). None: Eser_PreDa (service).
// 2. The service's items of that table valid on D (ITEMTABPRECO, same rule with DTINIVIGIT /
//    DTFIMVIGIT). More than one: Eser_Preco (service). None: Eser_PreDa (service).
// 3. An item with IDPRECOPROP "S" takes its local and dollar prices from the band of PRECOPROP
//    that holds the leg's passenger count (PLANOVOO.QTPASSAGPV of the leg planned on the day of
//    the flight-plan date, which the screen sends without the planned time; QTPAXINI..QTPAXFIM
//    inclusive; an unknown count counts as 0). No band: Eser_Prepr (service). More than one: Evoo_Inter
//    (airline). The stand-by prices stay those of the item.
// 4. A price is given when it is greater than 0. Neither the local nor the dollar price given:
//    Eser_PreDa (service).
// 5. Every column of a line is billed in its delivery's currency (IDTIPNACDEL "1" local, "2"
//    dollars), whatever the service's nationality: the screen shows the delivery's prices and the
//    document prints them under its currency. So the unit price in that currency must be given,
//    or converted from the other one by the dollar index of D (INDICEFIN, CDINDICE "USD", units
//    of local currency per dollar; an index that is not greater than 0 counts as missing):
//    local = dollar x index, dollar = local / index. Without an index the line is refused, named
//    by the conversion that is missing: Eser_IndFi (to local currency), Eser_CAdRe (to dollars).
//    The unit price in the other currency is converted the same way when the index exists and
//    stays 0 otherwise: nothing is billed in it.
// 6. Stand-by unit price, in the delivery's currency: the item's (VRPRECOSBYR local, VRPRECOSBYD
//    dollars), else the other one converted by the same index (none: the refusal of 5); 0 when
//    the service has no stand-by price.
// All three prices are rounded with RoundDec to 2 decimals, the places of the money fields.
//
// The delivery's currency is the request's. CalculaPreco names no delivery, only its leg: there
// it is the type of the leg's open deliveries (planned on the day of the flight-plan date), and
// when those are none or of both types, the flight's own (VOO.IDTIPNACVOO), which a delivery of
// the flight takes; the save prices again by the delivery itself. The class, the quantities and
// the line's nationality (IDTIPMANUALSP) are accepted (the remote method receives them) but
// prices do not vary with them in this schema.
//
// Refusals are PricingError, whose what() is a server error text in the "¿" form (the one whose
// parameter field, 20 characters, holds a whole service tree code), led by "CalculaPreco: ". The
// parameter is the airline code as the request gives it (CDCIA) or the service's tree code
// CDARVSERV (the code the user types and sees in the grid). Anything else that prevents a price
// (a service or flight plan that does not exist, a database failure) is another exception whose
// text names the method and what was missing.
//
// Thread safety: no state of its own; the Connection is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "core/variant.h"
#include "db/connection.h"

namespace dlv::server {

// Keys of the server-error family of the main screen's catalogue that these rules write.
inline constexpr std::string_view kKeyTwoActiveTables = "EVoo_valta";
inline constexpr std::string_view kKeyTwoPrices = "Eser_Preco";
inline constexpr std::string_view kKeyTwoBands = "Evoo_Inter";
inline constexpr std::string_view kKeyNoBand = "Eser_Prepr";
inline constexpr std::string_view kKeyNoPrice = "Eser_PreDa";
inline constexpr std::string_view kKeyNoIndexForLocal = "Eser_IndFi";
inline constexpr std::string_view kKeyNoIndexForDollar = "Eser_CAdRe";
inline constexpr std::string_view kKeyNoRampStock = "Alm_Loc_Pr";
inline constexpr std::string_view kKeyNoHoldingBox = "Eser_Holbx";

inline constexpr std::string_view kDollarIndexCode = "USD";
inline constexpr int kMoneyDecimals = 2;

// The currency a line is billed in: its delivery's.
enum class Currency { Local, Dollar };

// IDTIPNACDEL "2" (international) bills in dollars; "1" and anything else in local currency.
Currency deliveryCurrency(std::string_view deliveryType);

// The eleven arguments of CalculaPreco, and the currency of the line's delivery.
struct PriceRequest {
  std::string branch;                    // CDFILIAL
  std::string airline;                   // CDCIA
  std::string flight;                    // NRVOO, as stored
  std::string leg;                       // CDTRECHO
  DateTime flightPlanDate;               // DTHRPLAVOOPV: the day, or the day and time
  std::string classCode;                 // CDCLASSE
  std::optional<DateTime> movementDate;  // DTEMISDEL; empty when the delivery has none
  std::string service;                   // CDSERVICO
  double quantity = 0;                   // QTATUAPRODSP
  std::string serviceType;               // IDTIPMANUALSP: "1" national, "2" international, "" unknown
  double standbyQuantity = 0;            // QTSESBYPRSP
  // The delivery's currency; empty: that of the leg's deliveries (legCurrency), as CalculaPreco,
  // which names no delivery, has it.
  std::optional<Currency> currency;
};

// Reads the arguments of a CalculaPreco call, in the order the client sends them. Throws
// std::invalid_argument naming the argument for a wrong count or a value of the wrong kind
// (dates may come as date-times or ISO texts, numbers as whole or floating numbers; a null
// movement date or quantity is accepted as none / 0).
PriceRequest priceRequestFromArguments(const std::vector<Variant>& arguments);

struct PriceQuote {
  double local = 0;    // VRPRURESESP: unit price in local currency
  double dollar = 0;   // VRPRUDOLSESP: unit price in dollars
  double standby = 0;  // VRPRUSBYSP: stand-by unit price, in the delivery's currency

  bool operator==(const PriceQuote&) const = default;
};

// A refusal of the price calculation or of a stock check: what() is the server error text.
class PricingError : public std::runtime_error {
 public:
  PricingError(std::string_view key, std::string_view parameter);

  const std::string& key() const { return key_; }
  const std::string& parameter() const { return parameter_; }

 private:
  std::string key_;
  std::string parameter_;
};

// The server error text of a refusal: "¿" form, led by `method` and ": " (when `method` is not empty).
std::string pricingErrorText(std::string_view key, std::string_view parameter, std::string_view method);

// The unit prices of the request (see the rules above). Throws PricingError for a refusal.
PriceQuote calculatePrice(db::Connection& connection, const PriceRequest& request);

// The currency of the deliveries of the request's leg, for a request that names no delivery: the
// type of its open deliveries planned on the day of the flight-plan date when they are all of one,
// else the flight's (VOO.IDTIPNACVOO; local currency for a flight not registered).
Currency legCurrency(db::Connection& connection, const PriceRequest& request);

// What the pricing of the lines of one save or recalculation shares, read once: the branch's ramp
// stock, the airline's valid tables of a day, a day's dollar index, a service's tree code. For
// one transaction only: nothing in it may outlive the data it was read from.
struct PriceMemo {
  std::map<std::string, bool> rampStock;  // branch -> set up
  std::map<std::tuple<std::string, std::string, std::int64_t>, std::vector<std::string>> tables;
  std::map<std::int64_t, std::optional<double>> indexes;  // day -> index
  std::map<std::string, std::string> services;            // CDSERVICO -> tree
};
PriceQuote calculatePrice(db::Connection& connection, const PriceRequest& request, PriceMemo& memo);

// The whole remote method: its eleven arguments in (priceRequestFromArguments), cdsCalcPreco out.
DataPacket calculaPreco(db::Connection& connection, const std::vector<Variant>& arguments);

// The answer of CalculaPreco: cdsCalcPreco, one record with VRPRURESESP, VRPRUDOLSESP and
// VRPRUSBYSP (floats).
DataPacket calcPrecoPacket(const PriceQuote& quote);

// Stock checks of the service saving. Each gives the server error text of its refusal, or
// nothing when the stock is set up. `method` leads the text (the remote method that refuses).
// The branch's ramp stock room and location (PARAMCOMIS.CDALMOXPISTA / CDLOCESTPIST, both not
// blank; a branch without commission parameters has none): Alm_Loc_Pr, no parameter.
std::optional<std::string> checkRampStock(db::Connection& connection, std::string_view branch,
                                          std::string_view method = "SetServicoDel");
// The holding-box stock room and location of the service (CDSERVICO) at the branch
// (SERVALMOX, both not blank): Eser_Holbx with the service's tree code (CDSERVICO itself when the
// service is not registered).
std::optional<std::string> checkHoldingBox(db::Connection& connection, std::string_view branch,
                                           std::string_view service,
                                           std::string_view method = "SetServicoDel");
// Both checks for a save of the given services: the ramp stock first, then each service in
// order; the first refusal, or nothing.
std::optional<std::string> checkStock(db::Connection& connection, std::string_view branch,
                                      const std::vector<std::string>& services,
                                      std::string_view method = "SetServicoDel");

}  // namespace dlv::server
