// Demo data of the delivery server. All dates are relative to the `today` it is given (D below).
//
// Operators (code / password / groups):
//   ADMIN  / admin123  / SU, FE, SA, OP   may do everything
//   ANA    / ana123    / OP               plain operator: may not reopen nor cancel a SAP export
//   BRUNO  / bruno123  / SU, OP           authorises changes in the blocked period of branch 0003
//   CARLA  / carla123  / FE, OP           may reopen closed deliveries (group FE, every branch)
//   DANIEL / daniel123 / SA, OP           may cancel SAP exports (group SA, every branch)
//
// Branches:
//   0001 Guarulhos     nothing blocked; serves all four airlines; the full set of cases below
//   0002 Galeão        IDALTERDELIV "N": its deliveries may not be changed
//   0003 Brasília      DTBLOQDEL = D-1: plans of D-1 and before are blocked; group SU authorises
//   0004 Recife        IDINTDLVPCP "2" (closing/reopening reported); report lists document numbers
//   0005 Porto Alegre  IDCALCPROPDLCOM "S": service changes refused
//   0006 Manaus        no ramp stock room/location (pricing refused with Alm_Loc_Pr)
//
// Airlines: 0001 ABA (flights 01001 one leg, 01002 three legs), 0002 CTA (02001 national,
// 02002 international), 0003 NRT (03001; at branch 0001 it has two active price tables:
// EVoo_valta), 0004 PZA (04001, international, three legs). Branch 0001 serves all four, the
// others ABA and CTA. Every leg of every served flight has a flight plan on D-2 .. D+2.
//
// Services (CDARVSERV; CDSERVICO is the same code fitted to 10 digits):
//   101001..101007  priced normally (101004 price type "2", 101005 special, 101006 proportional
//                   with one band per passenger count, 102001/102002 international)
//   109001  two prices valid on one day          -> Eser_Preco
//   109002  proportional, no band for the leg     -> Eser_Prepr
//   109003  proportional, two bands for the leg   -> Evoo_Inter
//   109004  no price at all                       -> Eser_PreDa
//   109005  zero price                            -> Eser_PreDa
//   109006  national, priced in dollars only      -> Eser_IndFi on a national delivery on dates
//                                                    without index (D+2)
//   109007  international, local currency only   -> Eser_CAdRe on an international delivery on
//                                                    dates without index (D+2)
//   109008  no holding-box stock at any branch    -> Eser_Holbx
// The dollar index USD exists for D-7 .. D+1 only.
//
// Delivery locations: PIST (at most 50 lines), HANG (at most 3: its delivery already has 3,
// Numero_Maximo), REMO (no maximum set, which counts as 0: every new line refused).
//
// Deliveries of branch 0001 cover the four situations, national and international, exported to
// SAP and not, discounts (positive) and additions (negative) of each kind, service lines in the
// four situations and a line already invoiced. Prices and totals are the server's own (lineTotals
// and deliveryTotals, server/lines/service_lines.h): a line's stand-by unit price and stand-by
// prices are in its delivery's currency; a line's total is unit price x billed quantity +
// stand-by unit price x used + stand-by unit price x not used, each part rounded to the cent, per
// currency; a delivery's total is the sum of its lines that are not cancelled, less the four
// discounts, plus the airport tax (VRPETXAERO percent of the lines' sum), in the delivery's
// currency; money is rounded to the cent as the server rounds it.
#include "server/demo/demo_data.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/house_routines.h"
#include "core/password.h"
#include "core/round_dec.h"
#include "core/variant.h"
#include "server/lines/service_lines.h"
#include "server/pricing/pricing.h"
#include "server/schema/schema.h"

namespace dlv::server {
namespace {

using Values = std::vector<std::pair<const char*, Variant>>;

// Money to the cent as the server rounds it (house RoundDec: 1.005 gives 1.01).
double money(double value) { return RoundDec(value, kMoneyDecimals); }

// Adds the clock time to `day` as milliseconds, so `day` must be at midnight for the result to
// show that hour. 7:30 becomes 450 minutes, or 27,000,000 ms. The cast makes the whole product
// 64-bit.
DateTime at(DateTime day, int hour, int minute) {
  return DateTime::fromMillis(day.millis() + (static_cast<std::int64_t>(hour) * 60 + minute) * 60000);
}

// Wraps the text in a minimal RTF document, one paragraph in Arial at 10 points (\fs20 counts
// half-points). The text goes in as it is, so it must hold no backslash or brace, which RTF would
// read as control characters; the observations below also keep to plain ASCII for this reason.
Blob rtf(const std::string& text) {
  return Blob{"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + text + "\\par}"};
}

// Fits a code to its stored width with leading zeros: "1001" at width 5 gives "01001", and
// "101001" at width 10 gives "0000101001".
std::string code(std::string_view digits, int width) { return Ajusta(digits, width); }

// Turns lists of column and value pairs into INSERT statements on one connection. It holds only a
// reference, so the connection must outlive it, and it opens no transaction: what it writes
// belongs to the transaction that loadDemoData has open.
class Writer {
 public:
  explicit Writer(db::Connection& connection) : connection_(connection) {}

  // Builds the column list and the parameter list in one pass, so both keep the same order.
  // {"CDFILIAL", "0001"} with {"NMFILIAL", ...} on FILIAL gives INSERT INTO FILIAL (CDFILIAL,
  // NMFILIAL) VALUES (:CDFILIAL, :NMFILIAL). Values are bound, but table and column names are
  // joined in as text, so they must be literals of this code. The list must not be empty, as the
  // statement would then have no columns.
  void insert(const char* table, const Values& values) {
    std::string columns;
    std::string names;
    db::Params params;
    for (const auto& [name, value] : values) {
      // Testing one string is enough, since both grow by one entry in each pass.
      if (!columns.empty()) {
        columns += ", ";
        names += ", ";
      }
      columns += name;
      names += std::string(":") + name;
      params.set(name, value);
    }
    try {
      connection_.execute(std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + names + ")",
                          params);
    } catch (const db::DbError& e) {
      // The driver's message alone need not say which table was being filled, so the name is put
      // in front. The exception then leaves loadDemoData before its commit.
      throw std::runtime_error(std::string("loadDemoData: inserting into ") + table + " failed: " + e.what());
    }
  }

  // For the one statement here that is not an insert through this class: the update of the flight
  // plan's line counter in loadDeliveries.
  db::Connection& connection() { return connection_; }

 private:
  db::Connection& connection_;
};

// One leg of a flight. The hour and minute are the planned time on each day of the plan, and the
// position in Flight::legs becomes the leg's order number, counted from 1.
struct Leg {
  const char* code;
  const char* from;
  const char* to;
  int hour;
  int minute;
};

// One flight with what its plans repeat on each day. `equipment` must be a code of the equipment
// list in loadHostTables, and a registration given here should be one of that airline's with the
// same equipment, as PR-ABC is with 0002.
struct Flight {
  const char* airline;  // CDCIA
  const char* number;   // as people write it; stored fitted to 5
  bool international;
  const char* equipment;
  const char* registration;  // may be empty
  // Written to each flight plan and also used to pick the price band, so a change here can move a
  // proportional service to another price: 150 passengers take the first band, 151 the second.
  int passengers;
  std::vector<Leg> legs;
};

// Built once and constant afterwards, so the references that flightOf returns and the leg pointer
// kept in loadDeliveries stay valid.
const std::vector<Flight>& flights() {
  static const std::vector<Flight> all = {
      {"0001", "1001", false, "0001", "PR-ABA", 120, {{"T1", "GRU", "SDU", 7, 30}}},
      {"0001",
       "1002",
       false,
       "0002",
       "PR-ABC",
       160,
       {{"T1", "GRU", "BSB", 6, 0}, {"T2", "BSB", "REC", 9, 0}, {"T3", "REC", "FOR", 12, 0}}},
      {"0002", "2001", false, "0002", "", 140, {{"T1", "GRU", "POA", 10, 15}}},
      {"0002", "2002", true, "0004", "PR-CTB", 220, {{"T1", "GRU", "EZE", 22, 40}}},
      {"0003", "3001", false, "0003", "PR-NRA", 100, {{"T1", "GRU", "MAO", 14, 0}}},
      {"0004",
       "4001",
       true,
       "0004",
       "LV-PZA",
       250,
       {{"T1", "POA", "GRU", 8, 0}, {"T2", "GRU", "LIS", 11, 30}, {"T3", "LIS", "MAD", 23, 50}}},
  };
  return all;
}

// Compares the numbers as people write them, so the key is "1001" and not the stored "01001". A
// delivery that names a flight missing from the list stops the load here, before a row with a
// dangling flight is written.
const Flight& flightOf(std::string_view airline, std::string_view number) {
  for (const Flight& flight : flights()) {
    if (airline == flight.airline && number == flight.number) return flight;
  }
  throw std::logic_error("demo flight " + std::string(number) + " is not described");
}

// Chooses which price rows priceItems writes for a service. pricesOf tells only Proportional from
// the rest and treats the others as Normal, so the deliveries below use only services that are
// Normal or Proportional; a line of another kind would carry prices that its table does not hold.
enum class Pricing {
  Normal,
  Proportional,
  TwoPrices,
  NoBand,
  TwoBands,
  NoPrice,
  ZeroPrice,
  DollarOnly,
  LocalOnly
};

// One service as the catalogue, the price tables and the delivery lines need it. `unit`,
// `serviceClass` and `cycle` are codes of the lists written by loadServices and loadHostTables,
// and must exist there.
struct Service {
  const char* tree;  // CDARVSERV
  const char* description;
  const char* unit;
  const char* serviceClass;
  const char* cycle;
  bool international;
  // Sets IDTPPRECO to "2" and makes a delivery line bill a quantity of 1, however many units it
  // holds.
  bool onePerDelivery;  // price type "2"
  bool special;
  double weight;
  Pricing pricing;
  // The base from which the dollar price, the stand-by prices and the second band are derived, in
  // priceItems for the tables and in pricesOf for the lines. It is not read for NoPrice, and
  // ZeroPrice writes its zeros directly.
  double price;  // local currency; dollars are a fifth of it
  // Entries that leave this out get a holding box at each branch. Only 109008 sets it to false,
  // and loadServices then writes no SERVALMOX row for it.
  bool holdingBox = true;
};

// The tree code is the key: serviceOf returns the first match, and the stored service code is
// derived from it, so two entries must not share one.
const std::vector<Service>& services() {
  static const std::vector<Service> all = {
      {"101001", "Café da manhã econômica", "0001", "0001", "0001", false, false, false, 0.35,
       Pricing::Normal, 18.5},
      {"101002", "Almoço econômica", "0001", "0001", "0002", false, false, false, 0.60, Pricing::Normal,
       32.0},
      {"101003", "Jantar executiva", "0001", "0002", "0003", false, false, false, 0.75, Pricing::Normal,
       58.0},
      {"101004", "Kit tripulação", "0001", "0004", "0004", false, true, false, 2.10, Pricing::Normal, 120.0},
      {"101005", "Refeição especial sem glúten", "0001", "0001", "0002", false, false, true, 0.55,
       Pricing::Normal, 41.0},
      {"101006", "Lanche por passageiro", "0001", "0001", "0004", false, false, false, 0.20,
       Pricing::Proportional, 9.0},
      {"101007", "Gelo", "0002", "0001", "0004", false, false, false, 1.00, Pricing::Normal, 4.0},
      {"102001", "Jantar internacional executiva", "0001", "0002", "0003", true, false, false, 0.80,
       Pricing::Normal, 95.0},
      {"102002", "Café internacional econômica", "0001", "0001", "0001", true, false, false, 0.40,
       Pricing::Normal, 27.5},
      {"109001", "Água mineral (dois preços vigentes)", "0003", "0001", "0004", false, false, false, 0.50,
       Pricing::TwoPrices, 3.0},
      {"109002", "Lanche proporcional sem faixa", "0001", "0001", "0004", false, false, false, 0.20,
       Pricing::NoBand, 9.0},
      {"109003", "Lanche proporcional faixas sobrepostas", "0001", "0001", "0004", false, false, false, 0.20,
       Pricing::TwoBands, 9.0},
      {"109004", "Sobremesa sem preço", "0001", "0001", "0002", false, false, false, 0.15, Pricing::NoPrice,
       0.0},
      {"109005", "Suco preço zero", "0003", "0001", "0001", false, false, false, 0.30, Pricing::ZeroPrice,
       0.0},
      {"109006", "Vinho nacional cotado em dólar", "0003", "0002", "0003", false, false, false, 0.90,
       Pricing::DollarOnly, 60.0},
      {"109007", "Queijos internacional em moeda corrente", "0002", "0002", "0003", true, false, false, 0.40,
       Pricing::LocalOnly, 45.0},
      {"109008", "Bandeja sem holding box", "0001", "0001", "0002", false, false, false, 0.50,
       Pricing::Normal, 22.0, false},
  };
  return all;
}

// Looks up by the unfitted tree code, as the delivery lines name it. An unknown code throws and
// ends the load.
const Service& serviceOf(std::string_view tree) {
  for (const Service& service : services()) {
    if (tree == service.tree) return service;
  }
  throw std::logic_error("demo service " + std::string(tree) + " is not described");
}

// One branch with the settings that loadParameters spreads over PARAMGERAL and PARAMCOMIS.
// `rampStock` and `blocked` are switches: when false, the columns they govern are written as null.
struct Branch {
  const char* code;
  const char* name;
  const char* mayChange;  // IDALTERDELIV
  const char* integration;
  bool rampStock;
  bool blocked;
  const char* reportNumbers;  // IDUTSEQNUMRE
  const char* proportionalComplement;
  // Each code needs an entry in the `fleet` and `registrations` maps of loadHostTables, whose at()
  // throws std::out_of_range for a missing key.
  std::vector<const char*> airlines;
};

const std::vector<Branch>& branches() {
  static const std::vector<Branch> all = {
      {"0001", "Catering Guarulhos", "S", "1", true, false, "N", "N", {"0001", "0002", "0003", "0004"}},
      {"0002", "Catering Galeão", "N", "1", true, false, "N", "N", {"0001", "0002"}},
      {"0003", "Catering Brasília", "S", "1", true, true, "N", "N", {"0001", "0002"}},
      {"0004", "Catering Recife", "S", "2", true, false, "S", "N", {"0001", "0002"}},
      {"0005", "Catering Porto Alegre", "S", "1", true, false, "N", "S", {"0001", "0002"}},
      {"0006", "Catering Manaus", "S", "1", false, false, "N", "N", {"0001", "0002"}},
  };
  return all;
}

// One service line of a delivery. `quantity` is what was produced; what is billed can differ, as
// for the crew kit. Situation "3" marks a cancelled line, which is stored but left out of the
// delivery's totals.
struct Line {
  const char* service;  // CDARVSERV
  double quantity;
  double standbyUsed;
  double standbyUnused;
  const char* situation;
  bool invoiced;
};

// One delivery as input: money is not given here but computed in loadDeliveries. Branch, airline,
// flight and leg must describe a flight that the branch serves, or there is no flight plan for the
// delivery to stand on.
struct DeliverySpec {
  const char* branch;
  const char* airline;
  const char* flight;
  const char* leg;
  // Must lie within -2 to 2, the days for which loadAirlinesAndFlights writes plans.
  int day;  // offset from today
  const char* situation;
  const char* location;
  bool exported;
  // Given in the delivery's currency. A positive value lowers the total and a negative one raises
  // it: 10.0 and -5.0 together take off 5.00.
  double discounts[4];  // VRDESCDEL, VRDESCDESV, VRDESCFIXO, VRDESCCOND
  double taxPercent;
  const char* observation;
  std::vector<Line> lines;
};

// Order matters. Deliveries are numbered from 1 within their branch in the order they stand, so
// the HANG delivery is number 6 of branch 0001. An entry put in the middle renumbers those after
// it, with their document and invoice numbers, and shifts the line numbers of later deliveries on
// the same leg. Append to a branch's entries to keep the numbers.
const std::vector<DeliverySpec>& deliveries() {
  static const std::vector<DeliverySpec> all = {
      // Branch 0001, today.
      {"0001",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {10.0, 0, -5.0, 0},
       5.0,
       "Entregar pela porta traseira da aeronave.",
       {{"101001", 100, 2, 1, "1", false},
        {"101002", 100, 0, 0, "2", false},
        {"101004", 12, 0, 0, "1", false},
        {"101005", 3, 0, 0, "3", false}}},
      {"0001",
       "0001",
       "1001",
       "T1",
       0,
       "2",
       "PIST",
       true,
       {-3.0, 0, 0, 15.0},
       5.0,
       "Delivery faturado.",
       {{"101001", 80, 0, 0, "4", true}, {"101003", 12, 1, 0, "2", true}}},
      {"0001",
       "0001",
       "1001",
       "T1",
       0,
       "3",
       "PIST",
       false,
       {0, 0, 0, 0},
       0.0,
       "Voo cancelado pela companhia: delivery cancelado.",
       {{"101002", 90, 0, 0, "3", false}}},
      {"0001",
       "0001",
       "1001",
       "T1",
       0,
       "4",
       "PIST",
       false,
       {0, 2.0, 0, -4.0},
       5.0,
       "",
       {{"101001", 110, 0, 2, "1", false}, {"101007", 20, 0, 0, "2", false}}},
      {"0001",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       true,
       {0, 0, 0, 0},
       5.0,
       "Exportado para o SAP.",
       {{"101002", 60, 0, 0, "2", false}}},
      {"0001",
       "0001",
       "1002",
       "T1",
       0,
       "1",
       "HANG",
       false,
       {0, 0, 0, 0},
       5.0,
       "Limite de tres servicos.",
       {{"101001", 150, 0, 0, "1", false},
        {"101002", 150, 0, 0, "1", false},
        {"101006", 150, 0, 0, "1", false}}},
      {"0001",
       "0001",
       "1002",
       "T2",
       0,
       "1",
       "REMO",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101002", 140, 0, 0, "1", false}}},
      {"0001",
       "0001",
       "1002",
       "T3",
       0,
       "4",
       "PIST",
       true,
       {5.0, 0, 0, 0},
       5.0,
       "",
       {{"101003", 20, 0, 0, "2", false}}},
      {"0001",
       "0002",
       "2001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "Um servico ja tem nota fiscal.",
       {{"101001", 130, 0, 0, "2", true}, {"101002", 130, 0, 0, "1", false}}},
      {"0001",
       "0002",
       "2002",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 2.5, -1.0, 0},
       3.0,
       "Voo internacional.",
       {{"102001", 30, 1, 1, "1", false}, {"102002", 180, 0, 0, "2", false}}},
      {"0001",
       "0002",
       "2002",
       "T1",
       0,
       "4",
       "PIST",
       true,
       {0, 0, 0, 1.5},
       3.0,
       "",
       {{"102002", 170, 0, 0, "2", false}}},
      {"0001",
       "0003",
       "3001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101002", 90, 0, 0, "1", false}}},
      {"0001",
       "0004",
       "4001",
       "T2",
       0,
       "2",
       "PIST",
       true,
       {0, 0, 0, 0},
       3.0,
       "",
       {{"102001", 40, 0, 0, "4", true}, {"102002", 200, 0, 0, "4", true}}},
      {"0001",
       "0001",
       "1001",
       "T1",
       -1,
       "4",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 115, 0, 0, "2", false}}},
      // Dates without dollar index: the dollar-only and local-only services are refused here. Each
      // delivery also holds a service of the other nationality, priced in the delivery's currency.
      {"0001",
       "0001",
       "1001",
       "T1",
       2,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 100, 0, 0, "1", false}, {"102001", 10, 1, 0, "1", false}}},
      {"0001",
       "0002",
       "2002",
       "T1",
       2,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       3.0,
       "",
       {{"102002", 150, 0, 0, "1", false}, {"101007", 20, 1, 1, "1", false}}},
      // The other branches.
      {"0002",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 100, 0, 0, "1", false}}},
      {"0002",
       "0002",
       "2001",
       "T1",
       0,
       "2",
       "PIST",
       true,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101002", 120, 0, 0, "4", true}}},
      {"0003",
       "0001",
       "1001",
       "T1",
       -1,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "Periodo de faturamento bloqueado.",
       {{"101001", 100, 0, 0, "1", false}}},
      {"0003",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101002", 100, 0, 0, "1", false}}},
      {"0003",
       "0001",
       "1001",
       "T1",
       -2,
       "4",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 95, 0, 0, "2", false}}},
      {"0004",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 100, 0, 0, "1", false}}},
      {"0004",
       "0001",
       "1001",
       "T1",
       0,
       "4",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101002", 100, 0, 0, "2", false}}},
      {"0004",
       "0002",
       "2002",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       3.0,
       "",
       {{"102002", 160, 0, 0, "1", false}}},
      {"0005",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 100, 0, 0, "1", false}}},
      {"0006",
       "0001",
       "1001",
       "T1",
       0,
       "1",
       "PIST",
       false,
       {0, 0, 0, 0},
       5.0,
       "",
       {{"101001", 100, 0, 0, "1", false}}},
  };
  return all;
}

// The catalogue, holding boxes, price items, bands and delivery lines all take the service code
// from here, so their keys agree.
std::string serviceCode(const char* tree) { return code(tree, 10); }
// The flight tables, plans and deliveries must store the same fitted number; the update at the end
// of loadDeliveries finds its plan row by it.
std::string flightNumber(const char* number) { return code(number, 5); }

// Writes the tables that the rest refers to, with lists before the rows that use them: classes and
// equipment before what each airline has at a branch, groups and operators before the membership
// that joins them.
void loadHostTables(Writer& w) {
  for (const Branch& branch : branches())
    w.insert("FILIAL", {{"CDFILIAL", branch.code}, {"NMFILIAL", branch.name}});
  // Code, short name and description, read by position below. The codes are those of
  // Service::serviceClass.
  const std::vector<std::vector<const char*>> classes = {{"0001", "Y", "Econômica"},
                                                         {"0002", "C", "Executiva"},
                                                         {"0003", "F", "Primeira"},
                                                         {"0004", "TRP", "Tripulação"}};
  for (const auto& c : classes) {
    w.insert("CLASSE", {{"CDCLASSE", c[0]}, {"SGCLASSE", c[1]}, {"DSCLASSE", c[2]}});
  }
  const std::vector<std::vector<const char*>> equipment = {{"0001", "A320", "Airbus A320"},
                                                           {"0002", "B738", "Boeing 737-800"},
                                                           {"0003", "E195", "Embraer 195"},
                                                           {"0004", "A332", "Airbus A330-200"}};
  for (const auto& e : equipment)
    w.insert("EQUIPAMENTO", {{"CDEQUIP", e[0]}, {"SGEQUIP", e[1]}, {"DSEQUIP", e[2]}});

  // Equipment and registrations of each airline, the same at every branch that serves it.
  const std::map<std::string, std::vector<const char*>> fleet = {
      {"0001", {"0001", "0002", "0003"}}, {"0002", {"0002", "0004"}}, {"0003", {"0003"}}, {"0004", {"0004"}}};
  // Each registration with its equipment code. That code should also be in the airline's `fleet`
  // entry, since both are written for the same branch and airline.
  const std::map<std::string, std::vector<std::pair<const char*, const char*>>> registrations = {
      {"0001", {{"PR-ABA", "0001"}, {"PR-ABB", "0001"}, {"PR-ABC", "0002"}, {"PR-ABD", "0003"}}},
      {"0002", {{"PR-CTA", "0002"}, {"PR-CTB", "0004"}}},
      {"0003", {{"PR-NRA", "0003"}}},
      {"0004", {{"LV-PZA", "0004"}, {"LV-PZB", "0004"}}}};
  for (const Branch& branch : branches()) {
    for (const char* airline : branch.airlines) {
      for (const char* equip : fleet.at(airline)) {
        w.insert("EQUIPCIA", {{"CDFILIAL", branch.code}, {"CDCIA", airline}, {"CDEQUIP", equip}});
      }
      for (const auto& [prefix, equip] : registrations.at(airline)) {
        w.insert("PREFIXOCIA",
                 {{"CDFILIAL", branch.code}, {"CDCIA", airline}, {"SGPREFIXO", prefix}, {"CDEQUIP", equip}});
      }
      for (const auto& c : classes) {
        // First class exists only for airline 0004, so the other three get three classes and 0004
        // gets four. The conversion to std::string is needed: comparing two const char* would
        // compare addresses, not text.
        if (std::string(c[1]) == "F" && std::string(airline) != "0004") continue;
        w.insert("CLASSECIA", {{"CDFILIAL", branch.code},
                               {"CDCIA", airline},
                               {"CDCLASSE", c[0]},
                               {"DSCLASSECIA", std::string(c[2]) + " " + airline}});
      }
    }
  }

  // These codes are repeated as literals in loadParameters, which ties SU, FE and SA to what they
  // authorise, and in demoOperators(). Rename a group in all three places.
  const std::vector<std::pair<const char*, const char*>> groups = {{"SU", "Supervisores de faturamento"},
                                                                   {"FE", "Reabertura de deliveries"},
                                                                   {"SA", "Cancelamento de exportação SAP"},
                                                                   {"OP", "Operadores de delivery"}};
  for (const auto& [group, description] : groups) {
    w.insert("GRUPOPER", {{"CDGRUPOPER", group}, {"DSGRUPOPER", description}});
  }
  for (const DemoOperator& op : demoOperators()) {
    // Only the result of hashPassword is stored; the plain text stays in demoOperators() for
    // whoever needs to log in.
    w.insert("OPERADOR",
             {{"CDOPERADOR", op.code}, {"NMOPERADOR", op.name}, {"CDSENHOPER", hashPassword(op.password)}});
    for (const std::string& group : op.groups) {
      w.insert("OPERGRUPOP", {{"CDOPERADOR", op.code}, {"CDGRUPOPER", group}});
    }
  }
}

// Writes what makes the branches behave differently, then the location limits and the dollar
// index. `today` must be at midnight, since the blocking date and the index dates are taken from
// it by whole days.
void loadParameters(Writer& w, DateTime today) {
  for (const Branch& branch : branches()) {
    w.insert("PARAMGERAL", {{"CDFILIAL", branch.code},
                            {"IDALTERDELIV", branch.mayChange},
                            {"IDUTSEQNUMRE", branch.reportNumbers}});
    // Null stands for "not set". Branch 0006 gets neither ramp stock room nor location, while 0001
    // gets "AP0001" and "LP01". The blocking date and the group that may override it go together,
    // and only branch 0003 has them.
    w.insert("PARAMCOMIS",
             {{"CDFILIAL", branch.code},
              {"IDINTDLVPCP", branch.integration},
              {"CDALMOXPISTA", branch.rampStock ? Variant("AP" + std::string(branch.code)) : Variant()},
              {"CDLOCESTPIST", branch.rampStock ? Variant("LP01") : Variant()},
              {"DTBLOQDEL", branch.blocked ? Variant(today.addDays(-1)) : Variant()},
              {"CDGRUPOPALTDEL", branch.blocked ? Variant("SU") : Variant()},
              {"IDCALCPROPDLCOM", branch.proportionalComplement}});
    // Written for each branch, unlike the SU group above, so the rights to reopen and to cancel an
    // export hold everywhere.
    w.insert("GROPERFECHA", {{"CDFILIAL", branch.code}, {"CDGRUPOPER", "FE"}});
    w.insert("GOCANEXPDELSAP", {{"CDFILIAL", branch.code}, {"CDGROPCANDELEXPSAP", "SA"}});
  }
  // The line limit is not kept on the location: a location names an emission type, and the type
  // holds NRMAXSERVDEL. The three types give 50, 3 and null, and the three locations below take
  // one each.
  w.insert("TIPOEMISDEL",
           {{"CDTIPEMISDEL", "0001"}, {"DSTIPEMISDEL", "Emissão normal"}, {"NRMAXSERVDEL", 50.0}});
  w.insert("TIPOEMISDEL",
           {{"CDTIPEMISDEL", "0002"}, {"DSTIPEMISDEL", "Emissão reduzida"}, {"NRMAXSERVDEL", 3.0}});
  w.insert(
      "TIPOEMISDEL",
      {{"CDTIPEMISDEL", "0003"}, {"DSTIPEMISDEL", "Sem limite parametrizado"}, {"NRMAXSERVDEL", Variant()}});
  w.insert("LOCALDELIV",
           {{"CDLOCALDELIV", "PIST"}, {"DSLOCALDELIV", "Pátio de aeronaves"}, {"CDTIPEMISDEL", "0001"}});
  // The limit of 3 is matched by the delivery at this location, which is created with exactly
  // three lines. Changing either side loses the case of a full delivery.
  w.insert("LOCALDELIV",
           {{"CDLOCALDELIV", "HANG"}, {"DSLOCALDELIV", "Hangar de manutenção"}, {"CDTIPEMISDEL", "0002"}});
  w.insert("LOCALDELIV",
           {{"CDLOCALDELIV", "REMO"}, {"DSLOCALDELIV", "Posição remota"}, {"CDTIPEMISDEL", "0003"}});
  // Nine rows, rising by a cent a day: 5.10 on D-7, 5.17 on D, 5.18 on D+1. The series must stop
  // before D+2, because flight plans reach D+2 and the services priced in one currency need a day
  // that has a plan but no index. RoundDec clears the binary remainder of the sum.
  for (int day = -7; day <= 1; ++day) {
    w.insert("INDICEFIN", {{"CDINDICE", "USD"},
                           {"DTINDICE", today.addDays(day)},
                           {"VRINDICE", RoundDec(5.10 + 0.01 * (day + 7), 2)}});
  }
}

// Writes airlines, flights and legs once, as they do not depend on the branch, and then the plans
// per branch, airline, leg and day. With ten legs at branch 0001 and six at each of the other
// five, five days give 50 + 150 = 200 plan rows.
void loadAirlinesAndFlights(Writer& w, DateTime today) {
  const std::vector<std::vector<const char*>> airlines = {{"0001", "ABA", "Aerobrasa Linhas Aéreas"},
                                                          {"0002", "CTA", "Costa Transportes Aéreos"},
                                                          {"0003", "NRT", "Norte Regional"},
                                                          {"0004", "PZA", "Pampa Internacional"}};
  for (const auto& a : airlines) w.insert("CIA", {{"CDCIA", a[0]}, {"SGCIA", a[1]}, {"NMCIA", a[2]}});
  for (const Flight& flight : flights()) {
    w.insert("VOO", {{"CDCIA", flight.airline},
                     {"NRVOO", flightNumber(flight.number)},
                     {"IDTIPNACVOO", flight.international ? "2" : "1"}});
    // Incremented before use, so the first leg gets 1; it starts again for each flight.
    int order = 0;
    for (const Leg& leg : flight.legs) {
      w.insert("VOOTRECHO", {{"CDCIA", flight.airline},
                             {"NRVOO", flightNumber(flight.number)},
                             {"CDTRECHO", leg.code},
                             {"NRORDEMTR", ++order},
                             {"SGBASEORI", leg.from},
                             {"SGBASEDES", leg.to}});
    }
  }
  for (const Branch& branch : branches()) {
    for (const char* airline : branch.airlines) {
      // The billing location, such as "FAT0001", is formed the same way again for the DELIVERY
      // row. Both must change together.
      w.insert("CIAFILIAL", {{"CDFILIAL", branch.code},
                             {"CDCIA", airline},
                             {"CDLOCAFATCIA", std::string("FAT") + branch.code},
                             {"IDATIVOCF", "S"}});
      for (const Flight& flight : flights()) {
        // Compared as text through std::string, since the two pointers come from different
        // literals and may differ for equal codes.
        if (std::string(flight.airline) != airline) continue;
        for (const Leg& leg : flight.legs) {
          for (int day = -2; day <= 2; ++day) {
            // Part of the plan's key. loadDeliveries computes the same moment from the same leg
            // and day, and its update finds the plan only if both agree to the millisecond.
            const DateTime planned = at(today.addDays(day), leg.hour, leg.minute);
            // The supply time is two hours before the planned time: 5:30 for the 7:30 leg. The
            // line counter NRULTITEMPLANSP starts at 0 and is raised by loadDeliveries for the
            // legs that receive lines. An empty registration is stored as null, not as an empty
            // text.
            w.insert("PLANOVOO",
                     {{"CDFILIAL", branch.code},
                      {"CDCIA", flight.airline},
                      {"NRVOO", flightNumber(flight.number)},
                      {"CDTRECHO", leg.code},
                      {"DTHRPLAVOOPV", planned},
                      {"DTHRABASTPV", DateTime::fromMillis(planned.millis() - 2 * 3600 * 1000)},
                      {"CDEQUIP", flight.equipment},
                      {"SGPREFIXO", *flight.registration ? Variant(flight.registration) : Variant()},
                      {"QTPASSAGPV", flight.passengers},
                      {"NRULTITEMPLANSP", 0}});
          }
        }
      }
    }
  }
}

// Writes units and cycles first, then each service with its holding box at each branch. The
// literal codes here are the ones that the `unit` and `cycle` fields of services() name.
void loadServices(Writer& w) {
  w.insert("UNIDADE", {{"CDUNIDADE", "0001"}, {"SGUNIDADE", "UN"}, {"DSUNIDADE", "Unidade"}});
  w.insert("UNIDADE", {{"CDUNIDADE", "0002"}, {"SGUNIDADE", "KG"}, {"DSUNIDADE", "Quilograma"}});
  w.insert("UNIDADE", {{"CDUNIDADE", "0003"}, {"SGUNIDADE", "LT"}, {"DSUNIDADE", "Litro"}});
  const std::vector<std::vector<const char*>> cycles = {{"0001", "CAFE", "Café da manhã"},
                                                        {"0002", "ALMOCO", "Almoço"},
                                                        {"0003", "JANTAR", "Jantar"},
                                                        {"0004", "LANCHE", "Lanche"}};
  for (const auto& c : cycles) w.insert("CICLO", {{"CDCICLO", c[0]}, {"IDCICLO", c[1]}, {"DSCICLO", c[2]}});
  for (const Service& s : services()) {
    w.insert("SERVICO", {{"CDSERVICO", serviceCode(s.tree)},
                         {"CDARVSERV", s.tree},
                         {"DSSERVICO", s.description},
                         {"CDUNIDADE", s.unit},
                         {"CDCLASSE", s.serviceClass},
                         {"CDCICLO", s.cycle},
                         {"IDSERVICO", "S"},
                         {"IDSERVESP", s.special ? "S" : "N"},
                         {"VRPESOSE", s.weight},
                         {"IDFATSE", "S"},
                         {"IDTIPMANUAL", s.international ? "2" : "1"},
                         {"IDTPPRECO", s.onePerDelivery ? "2" : "1"},
                         {"IDATIVOSE", "S"}});
    // Leaves the service itself in the catalogue and skips only its stock rows, so it can be
    // chosen but has no holding box anywhere.
    if (!s.holdingBox) continue;
    for (const Branch& branch : branches()) {
      w.insert("SERVALMOX", {{"CDFILIAL", branch.code},
                             {"CDSERVICO", serviceCode(s.tree)},
                             {"CDALMOXHOLBX", "HB" + std::string(branch.code)},
                             {"CDLOCESTHOLBX", "LH01"}});
    }
  }
}

// Fills one price table with the whole catalogue, giving each service the rows that its Pricing
// case calls for. It runs once per table, so tables differ in code and validity but not in prices.
// pricesOf repeats the arithmetic of the Normal and Proportional cases, so a change to a factor or
// a band here must be made there too.
void priceItems(Writer& w, const std::string& table, DateTime today) {
  // The start of the regular tables' validity. In TY00010003 the items reach further back than the
  // table itself, which starts only on D-10.
  const DateTime from = today.addDays(-365);
  for (const Service& s : services()) {
    const std::string service = serviceCode(s.tree);
    // Writes one price item; a null `end` leaves its validity open. The stand-by prices come from
    // the local price alone: half of it in local currency and a tenth in dollars, which is half of
    // the dollar fifth. 18.50 gives 9.25 and 1.85.
    auto item = [&](DateTime start, Variant end, Variant local, Variant dollar, const char* proportional) {
      // False for a null or zero local price, which leaves both stand-by prices null. This also
      // covers the service priced in dollars only. The null test comes first so that toFloat is
      // asked only of a real value.
      const bool priced = !local.isNull() && local.toFloat() > 0;
      w.insert("ITEMTABPRECO", {{"CDTABPRECO", table},
                                {"CDSERVICO", service},
                                {"DTINIVIGIT", start},
                                {"DTFIMVIGIT", std::move(end)},
                                {"VRPRECOR", local},
                                {"VRPRECOD", dollar},
                                {"VRPRECOSBYR", priced ? Variant(money(local.toFloat() / 2)) : Variant()},
                                {"VRPRECOSBYD", priced ? Variant(money(local.toFloat() / 10)) : Variant()},
                                {"IDPRECOPROP", proportional}});
    };
    // Writes one passenger band, with the dollar price again a fifth of the local one. Whether
    // bands leave gaps or overlap is up to the caller, as two cases below rely on exactly that.
    auto band = [&](int low, int high, double local) {
      w.insert("PRECOPROP", {{"CDTABPRECO", table},
                             {"CDSERVICO", service},
                             {"QTPAXINI", low},
                             {"QTPAXFIM", high},
                             {"VRPRECOR", local},
                             {"VRPRECOD", money(local / 5)}});
    };
    const double local = s.price;
    switch (s.pricing) {
      case Pricing::Normal:
        item(from, Variant(), local, money(local / 5), "N");
        break;
      // The item carries no price and is marked "S"; the bands hold the prices. The bands meet at
      // 150 and 151, so each count up to 400 falls in exactly one: 9.00 for 120 passengers, 7.20
      // for 160.
      case Pricing::Proportional:
        item(from, Variant(), Variant(), Variant(), "S");
        band(0, 150, local);
        band(151, 400, money(local * 0.8));
        break;
      // The second item is valid from D-30 to D+30, inside the open validity of the first, so both
      // apply on each planned day: 3.00 and 3.50. Narrowing it to less than D-2 to D+2 would lose
      // the conflict on some plans.
      case Pricing::TwoPrices:
        item(from, Variant(), local, money(local / 5), "N");
        item(today.addDays(-30), today.addDays(30), local + 0.5, money((local + 0.5) / 5), "N");
        break;
      // The only band starts at 300 passengers, above the largest flight, which has 250. A flight
      // of 300 or more would make this service priced.
      case Pricing::NoBand:
        item(from, Variant(), Variant(), Variant(), "S");
        band(300, 400, local);
        break;
      // Both bands hold for 100 to 150 passengers, which covers flights 1001, 2001 and 3001.
      // Flight 1002 with 160 falls in the second band only, and those with 220 and 250 in neither,
      // so the conflict shows only on the first three.
      case Pricing::TwoBands:
        item(from, Variant(), Variant(), Variant(), "S");
        band(0, 150, local);
        band(100, 200, money(local * 0.9));
        break;
      // No item is written at all, in contrast to ZeroPrice, where a row exists and holds 0 in
      // both currencies.
      case Pricing::NoPrice:
        break;
      case Pricing::ZeroPrice:
        item(from, Variant(), 0.0, 0.0, "N");
        break;
      // 60.00 becomes 12.00 dollars with a null local price, so a local price can be reached only
      // through the dollar index.
      case Pricing::DollarOnly:
        item(from, Variant(), Variant(), money(local / 5), "N");
        break;
      case Pricing::LocalOnly:
        item(from, Variant(), local, Variant(), "N");
        break;
    }
  }
}

// Gives each branch and airline pair one active table, open-ended from D-365, and then adds two
// special tables for branch 0001.
void loadPriceTables(Writer& w, DateTime today) {
  for (const Branch& branch : branches()) {
    for (const char* airline : branch.airlines) {
      // Branch and airline codes are both four characters, so the code is unique per pair:
      // "TP00010003" is airline 0003 at branch 0001.
      const std::string table = std::string("TP") + branch.code + airline;
      w.insert("TABPRECO", {{"CDTABPRECO", table},
                            {"CDFILIAL", branch.code},
                            {"CDCIA", airline},
                            {"DSTABPRECO", std::string("Tabela vigente ") + airline},
                            {"DTINIVIGTP", today.addDays(-365)},
                            {"DTFIMVIGTP", Variant()},
                            {"IDATIVOTP", "S"}});
      priceItems(w, table, today);
    }
  }
  // A closed-off old table (history that must not count), and the second active table of NRT.
  w.insert("TABPRECO", {{"CDTABPRECO", "TX00010001"},
                        {"CDFILIAL", "0001"},
                        {"CDCIA", "0001"},
                        {"DSTABPRECO", "Tabela encerrada"},
                        {"DTINIVIGTP", today.addDays(-730)},
                        {"DTFIMVIGTP", today.addDays(-366)},
                        {"IDATIVOTP", "N"}});
  // Runs from D-10 to D+60, within the open validity of TP00010003, so two active tables hold for
  // this airline on each planned day. Only branch 0001 serves the airline, so the others are not
  // affected.
  w.insert("TABPRECO", {{"CDTABPRECO", "TY00010003"},
                        {"CDFILIAL", "0001"},
                        {"CDCIA", "0003"},
                        {"DSTABPRECO", "Segunda tabela ativa"},
                        {"DTINIVIGTP", today.addDays(-10)},
                        {"DTFIMVIGTP", today.addDays(60)},
                        {"IDATIVOTP", "S"}});
  // The second table is complete too, so the two differ in code and validity but not in what they
  // price.
  priceItems(w, "TY00010003", today);
}

// The unit prices of one service in both currencies. The zeros matter for stand-by: they mean that
// none is charged.
struct Prices {
  double local = 0;
  double dollar = 0;
  double standbyLocal = 0;
  double standbyDollar = 0;
};

// The prices the server gives a service on a flight of `passengers` (see priceItems).
Prices pricesOf(const Service& s, int passengers) {
  // Repeats in memory what priceItems stores, so that delivery lines agree with their tables.
  // 32.00 gives 6.40 in dollars and stand-by prices of 16.00 and 3.20. A proportional 9.00 on the
  // flight with 160 passengers gives 7.20 and 1.44 without stand-by. The limit of 150 and the
  // factor 0.8 must be those of the Proportional case there.
  double local = s.price;
  if (s.pricing != Pricing::Proportional)
    return {local, money(local / 5), money(local / 2), money(local / 10)};
  // The bands price the service only: its item has no stand-by price.
  if (passengers > 150) local = money(local * 0.8);
  return {local, money(local / 5), 0.0, 0.0};
}

// Turns each DeliverySpec into a DELIVERY row, its SERVPLANO lines and, where they apply, an
// export row and an event. Lines are computed first because the delivery's totals depend on them,
// then written after the delivery. It must run after loadAirlinesAndFlights, whose plan rows it
// updates, and it ends by setting the branch counters to the numbers handed out.
void loadDeliveries(Writer& w, DateTime today) {
  std::map<std::string, int> lastDelivery;
  std::map<std::string, int> lastItem;  // per flight plan leg
  for (const DeliverySpec& d : deliveries()) {
    const Flight& flight = flightOf(d.airline, d.flight);
    // Points into the static flight list, so it stays valid after the loop. A leg that the flight
    // lacks leaves it null and stops the load.
    const Leg* leg = nullptr;
    for (const Leg& candidate : flight.legs) {
      if (std::string(candidate.code) == d.leg) leg = &candidate;
    }
    if (leg == nullptr) throw std::logic_error(std::string("demo leg ") + d.leg + " is not described");
    // A delivery takes its flight's type, and bills every column of its lines in that currency.
    const bool international = flight.international;
    const DateTime planned = at(today.addDays(d.day), leg->hour, leg->minute);
    // A branch seen for the first time starts at 0 in the map, so its first delivery gets 1.
    const int number = ++lastDelivery[d.branch];
    // Identifies one leg on one planned moment at a branch. Lines are numbered per such leg and
    // not per delivery, so deliveries on the same plan share one sequence. The parts have fixed
    // widths, so joining them without separators cannot make two legs look alike.
    const std::string legKey = std::string(d.branch) + d.airline + d.flight + d.leg + planned.toIso();

    std::vector<LineTotals> counted;  // the lines that are not cancelled
    // Held back until the DELIVERY row is written, since that row needs totals known only after
    // the last line.
    std::vector<Values> lines;
    for (const Line& line : d.lines) {
      const Service& s = serviceOf(line.service);
      const Prices p = pricesOf(s, flight.passengers);
      // A service priced per delivery is billed once: the crew kit line has 12 units but bills 1 x
      // 120.00. The line still stores 12 as its produced quantity.
      const double billed = s.onePerDelivery ? 1.0 : line.quantity;
      const double standby = line.standbyUsed + line.standbyUnused;
      // The stand-by price in the delivery's currency, whatever the service's; the other follows
      // from it as the server's totals convert it.
      const double standbyPrice = international ? p.standbyDollar : p.standbyLocal;
      // The result supplies both the stored line and the delivery's sum. For 100 units at 18.50
      // with stand-by at 9.25, 2 used and 1 not used, the local total is 1850.00 + 18.50 + 9.25 =
      // 1877.75.
      const LineTotals totals = lineTotals({p.local, p.dollar, standbyPrice, international},
                                           {billed, line.standbyUsed, line.standbyUnused});
      if (std::string(line.situation) != "3") counted.push_back(totals);
      // NRITEMPLANSP goes on counting across deliveries of one leg: on today's 1001 plan at branch
      // 0001 the first delivery takes 1 to 4 and the second 5 and 6. Invoice numbers come from the
      // delivery number, as NF5002 for delivery 2, and so repeat between branches; CDFILIALNF
      // tells them apart. Lines not invoiced keep all three columns null.
      lines.push_back(
          {{"CDFILIAL", d.branch},
           {"CDCIA", d.airline},
           {"NRVOO", flightNumber(d.flight)},
           {"CDTRECHO", d.leg},
           {"DTHRPLAVOOPV", planned},
           {"NRITEMPLANSP", ++lastItem[legKey]},
           {"NRDELIVERY", number},
           {"CDAGRDEDE", s.serviceClass},
           {"CDSERVICO", serviceCode(s.tree)},
           {"CDFILIALNF", line.invoiced ? Variant(d.branch) : Variant()},
           {"NRLANCTONF", line.invoiced ? Variant("L" + std::to_string(number)) : Variant()},
           {"NRNOTAFISC", line.invoiced ? Variant("NF" + std::to_string(5000 + number)) : Variant()},
           {"QTSERFATSP", billed},
           {"QTSESBYUTSP", line.standbyUsed},
           {"QTSESBYNUTSP", line.standbyUnused},
           {"VRPRUDOLSESP", p.dollar},
           {"VRPRURESESP", p.local},
           {"PRECOSBYUT", totals.standbyUsedPrice},
           {"PRECOSBYNUT", totals.standbyUnusedPrice},
           {"VRTOTSERVR", totals.local},
           {"VRTOTSERVD", totals.dollar},
           {"IDSITSERSP", line.situation},
           {"VRALTXPORT", 0.0},
           {"IDTIPSCBOSP", "5"},
           {"QTSESOLICSP", 0.0},
           {"QTSERVFIXSP", billed},
           {"QTATUAPRODSP", line.quantity},
           {"VRPESOSESP", s.weight},
           {"IDTIPMANUALSP", s.international ? "2" : "1"},
           {"CDAGRDECO", s.serviceClass},
           {"IDSEREXTSP", "1"},
           {"IDSTKDTSP", "1"},
           {"CDUSRRESPSP", "ADMIN"},
           {"QTANTAPRODSP", 0.0},
           {"QTSESBYPRSP", standby},
           {"QTCORTSERVSP", 0.0},
           {"DTHRINCSESP", at(today.addDays(d.day - 1), 16, 0)},
           {"QTREALPROD", line.quantity},
           {"VRPRUSBYSP", standbyPrice},
           {"CDCLASSE", s.serviceClass},
           {"CDCICLO", s.cycle},
           {"IDTPPRECO", s.onePerDelivery ? "2" : "1"}});
    }
    const bool cancelled = std::string(d.situation) == "3";
    const double discounts = d.discounts[0] + d.discounts[1] + d.discounts[2] + d.discounts[3];
    // For the first delivery the counted lines are 1877.75, 3200.00 and 120.00, in sum 5197.75;
    // its cancelled line is left out. Discounts of 10.00 and -5.00 take off 5.00, and 5 percent
    // airport tax adds 259.89, so the total is 5452.64. With no line counted, as in the cancelled
    // delivery, the list is empty.
    const DeliveryTotals totals = deliveryTotals(counted, d.taxPercent, discounts, international);
    char document[16];
    // Gives "0001-000001". The buffer holds the four-character branch, the dash, up to ten digits
    // and the terminator, so any positive int fits; a longer branch code would need more room.
    std::snprintf(document, sizeof document, "%s-%06d", d.branch, number);
    // The cancelling operator and moment are filled only for situation "3", and together. The tax
    // is stored in both currencies, but the total only in the delivery's own. An empty observation
    // becomes null rather than an RTF document without text.
    w.insert("DELIVERY", {{"CDFILIAL", d.branch},
                          {"NRDELIVERY", number},
                          {"NUMERO", std::string(document)},
                          {"IDSITDEL", d.situation},
                          {"DTEMISDEL", today.addDays(d.day)},
                          {"VRDESCDEL", d.discounts[0]},
                          {"VRDESCDESV", d.discounts[1]},
                          {"VRDESCFIXO", d.discounts[2]},
                          {"VRDESCCOND", d.discounts[3]},
                          {"VRTXAEROR", totals.taxLocal},
                          {"VRTXAEROD", totals.taxDollar},
                          {"CDLOCAFATCIA", std::string("FAT") + d.branch},
                          {"VRTOTDELIV", totals.total},
                          {"VRPETXAERO", d.taxPercent},
                          {"IDTIPNACDEL", international ? "2" : "1"},
                          {"TXOBSDEL", *d.observation ? Variant(rtf(d.observation)) : Variant()},
                          {"CDCIA", d.airline},
                          {"NRVOO", flightNumber(d.flight)},
                          {"CDTRECHO", d.leg},
                          {"DTHRPLAVOOPV", planned},
                          {"CDLOCALDELIV", d.location},
                          {"IDDELIEXPSAP", d.exported ? "S" : "N"},
                          {"NRDELIVERYFA", Variant()},
                          {"CDOPERCANC", cancelled ? Variant("ADMIN") : Variant()},
                          {"DTHRCANCDEL", cancelled ? Variant(at(today.addDays(d.day), 6, 15)) : Variant()}});
    for (const Values& line : lines) w.insert("SERVPLANO", line);
    // Keeps the export row in step with IDDELIEXPSAP "S" on the delivery. The two cancellation
    // columns stay null, which marks the export as still standing.
    if (d.exported) {
      w.insert("EXPSAPDEL", {{"CDFILIAL", d.branch},
                             {"NRDELIVERY", number},
                             {"DTHREXPSAP", at(today.addDays(d.day), 23, 0)},
                             {"DTHRCANCEXP", Variant()},
                             {"CDOPERCANCEXP", Variant()}});
    }
    // An integrated branch reported the closing of its closed deliveries.
    if (std::string(d.situation) == "4" && std::string(d.branch) == "0004") {
      // The condition names branch 0004 itself and does not read Branch::integration, so another
      // branch set to "2" must be added there to get its events. As a delivery gets at most one
      // event here, the sequence number is fixed at 1.
      w.insert("EVENTOINTEG", {{"CDFILIAL", d.branch},
                               {"NRDELIVERY", number},
                               {"NRSEQEVENTO", 1},
                               {"IDEVENTO", "2"},
                               {"CDOPERADOR", "ADMIN"},
                               {"DTHREVENTO", at(today.addDays(d.day), 20, 0)},
                               {"IDPROCESSADO", "N"}});
    }
    // Records the highest line number handed out so far on this leg. Deliveries that share a plan
    // each overwrite it with a larger value: today's 1001 plan at branch 0001 ends at 10 after
    // five deliveries.
    db::Params item{{"LAST", lastItem[legKey]},        {"CDFILIAL", d.branch}, {"CDCIA", d.airline},
                    {"NRVOO", flightNumber(d.flight)}, {"CDTRECHO", d.leg},    {"DTHRPLAVOOPV", planned}};
    // Without this the plan's counter would stay at 0 although lines already exist, and numbering
    // that goes on from it would repeat their numbers. The WHERE clause must name the full key as
    // loadAirlinesAndFlights wrote it, or no row is changed and no error is raised.
    w.connection().execute(
        "UPDATE PLANOVOO SET NRULTITEMPLANSP = :LAST WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND NRVOO "
        "= :NRVOO"
        " AND CDTRECHO = :CDTRECHO AND DTHRPLAVOOPV = :DTHRPLAVOOPV",
        item);
  }
  for (const Branch& branch : branches()) {
    // A branch without deliveries has no entry in the map, so it is tested before at(), which
    // would throw; its counters are then 0.
    const int last = lastDelivery.count(branch.code) != 0 ? lastDelivery.at(branch.code) : 0;
    w.insert("NUMERADOR", {{"CDFILIAL", branch.code}, {"CDNUMERADOR", "DELIVERY"}, {"NRULTIMO", last}});
    // Documents were numbered with the delivery number, so both counters end on the same value, 16
    // for branch 0001.
    w.insert("NUMERADOR", {{"CDFILIAL", branch.code}, {"CDNUMERADOR", "DOCUMENTO"}, {"NRULTIMO", last}});
  }
}

}  // namespace

// Shared with callers outside this unit, with plain-text passwords, since the database keeps only
// their hashes. Each group named must be one of those that loadHostTables writes.
const std::vector<DemoOperator>& demoOperators() {
  static const std::vector<DemoOperator> all = {
      {"ADMIN", "Administrador", "admin123", {"SU", "FE", "SA", "OP"}},
      {"ANA", "Ana Operadora", "ana123", {"OP"}},
      {"BRUNO", "Bruno Supervisor", "bruno123", {"SU", "OP"}},
      {"CARLA", "Carla Fechamento", "carla123", {"FE", "OP"}},
      {"DANIEL", "Daniel Exportação", "daniel123", {"SA", "OP"}},
  };
  return all;
}

// Loads the whole set in one transaction or throws. It refuses a database at another schema
// version or one that already has branches, so a second call on the same database fails instead of
// doubling the data.
void loadDemoData(db::Connection& connection, DateTime today) {
  // Checked before anything is written, so a missing or different schema is reported in clear
  // words and not as a failed insert into some table.
  const int version = schemaVersion(connection);
  if (version != kSchemaVersion) {
    throw std::runtime_error("loadDemoData: the database is at delivery schema version " +
                             std::to_string(version) + ", the demo needs version " +
                             std::to_string(kSchemaVersion) + " (create the schema first)");
  }
  // Covers the emptiness check as well as the inserts. An exception from any loader leaves before
  // commit(), so a half-filled demo is not committed.
  db::Transaction transaction(connection);
  const DataPacket branchCount = connection.query("SELECT COUNT(*) AS N FROM FILIAL");
  // COUNT(*) returns exactly one row with one column, even for an empty table.
  if (branchCount.rows.at(0).values.at(0).toInt() != 0) {
    throw std::runtime_error(
        "loadDemoData: the database already holds branches; demo data goes only into an empty "
        "database");
  }
  // Cuts `today` to midnight. at() adds hours to the day it is given, so with the time kept, a
  // load at 15:00 would plan the 7:30 flight at 22:30.
  const DateTime day = today.date();
  Writer w(connection);
  // The order matters at the end: loadDeliveries updates plan rows that loadAirlinesAndFlights
  // must have inserted. Run earlier, its update would find no row, and the plans would then be
  // inserted with their line counters at 0.
  loadHostTables(w);
  loadParameters(w, day);
  loadAirlinesAndFlights(w, day);
  loadServices(w);
  loadPriceTables(w, day);
  loadDeliveries(w, day);
  transaction.commit();
}

}  // namespace dlv::server
