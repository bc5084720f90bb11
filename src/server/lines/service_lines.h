// The delivery server's write side for service lines: SetServicoDel (stores a change packet of the
// lines of one delivery), setDelServico (the notification before a line is deleted) and
// RecalcDelivery (prices every line of a delivery again), all on "Dlv25200.rdmManuDelivery".
//
// Arguments, in order:
//   SetServicoDel   change packet of cdsServicoDel, branch, NRDELIVERY (whole number), CDLOCAFATCIA,
//                   airline, flight, leg, flight-plan date[, confirmation token]
//                   -> array [0] error list, [1] the leg's deliveries, [2] the delivery's lines
//   setDelServico   branch, airline, flight, leg, flight-plan date (and time), operator -> null
//   RecalcDelivery  branch, NRDELIVERY (whole number), "", "", "", 0, "", CDLOCAFATCIA -> error list
// The answers [1] and [2] are those of GetDelivery (the leg given by the arguments) and of
// GetServicoDel's element 0, read after the change was committed or refused: the screen always gets
// the server's state. Those two methods must be registered on the same object (the read side).
//
// Error list: a packet of CDERRO (text) and CDOBJETO (text); no rows when all went well, else one:
//   "Erro_Mens"  CDOBJETO is a server error text in the "¿" form, led by the method's name: the
//                price calculation's refusals (Eser_Preco, Eser_PreDa, EVoo_valta, ...) and the
//                stock checks (Alm_Loc_Pr for the branch, Eser_Holbx for the service).
//   "ERRO_ATU"   CDOBJETO is a Portuguese text to show as it is: the refusals of the rules below
//                that a user can meet (the screen's own texts where the screen has one).
// Either way nothing of the packet is stored. A call that is malformed rather than refused (a
// delivery that does not exist or is not on the leg named, a row without the values it was loaded
// with, a value of the wrong kind, a text too long for its column, an unknown situation code) is
// answered with an error naming the method, the item and the field (rpc::CallError).
//
// Rules checked on every SetServicoDel, whatever the screen checked before (the packet is never
// trusted):
//   - the delivery is locked for the length of the transaction, so saves of one delivery are applied
//     one after the other;
//   - the delivery must be open: billed "2", cancelled "3" and closed "4" are refused; the branch
//     must allow changes (PARAMGERAL.IDALTERDELIV not "N") and must not compute the proportionality
//     of complementary deliveries (PARAMCOMIS.IDCALCPROPDLCOM not "S");
//   - an invoiced line (CDFILIALNF not empty) and a cancelled one ("3") may be neither changed nor
//     deleted; the service of a stored line cannot be exchanged; a new line must name an active
//     service that the delivery does not hold yet (cancelled lines aside); the delivery keeps at
//     least one line;
//   - when lines are inserted, the delivery may then hold at most NRMAXSERVDEL lines (the emission
//     type of its CDLOCALDELIV; no maximum counts as 0; an empty location sets no limit);
//   - quantities: QTSERFATSP, QTSESBYUTSP and QTSESBYNUTSP rounded to 3 decimals (empty is 0);
//     QTATUAPRODSP given and not negative; both stand-by quantities not negative; billed plus both
//     stand-by quantities greater than 0; a service of price type "2" bills 1;
//   - row versions: an updated or deleted line must still be as it was loaded. The packet's
//     ROWVERSION, when it carries one, must equal the stored one; otherwise every stored column the
//     packet carries must still hold its loaded value. The write then matches the stored version and
//     raises it, so a line changed by someone else in between is refused ("ERRO_ATU"), and the
//     delivery's totals update raises the delivery's version as well.
// What the server sets itself: the line's leg, delivery and branch (the delivery's), the operator
// responsible (the session's), class, cycle, price type, nationality and weight (the service's),
// QTSESBYPRSP = used + not used stand-by, QTREALPROD = QTATUAPRODSP, every price and total below,
// the invoice fields (kept). A new line keeps the item number the client got from GetGerCodigo (a
// number the leg already holds is refused); without one it gets the next number of the leg's
// counter. The counter is raised past every number stored, so GetGerCodigo never gives one again.
// A changed line's values that do not differ from the stored ones are not written. The delivery's
// CDLOCAFATCIA argument is not trusted: the delivery's own row decides.
//
// Billing block (after the delivery and branch rules): a delivery whose flight-plan date is on or
// before PARAMCOMIS.DTBLOQDEL is changed only with the optional ninth argument, a live
// confirmation token of the session for the branch (server/confirmation.h); without one, or when
// the branch names no authorising group, "ERRO_ATU" "Período bloqueado. Operação não permitida.".
//
// Prices and totals, every column in the delivery's currency (IDTIPNACDEL "2": dollars, else local
// currency), whatever the service's nationality (money rounded to 2 decimals with RoundDec; the
// demo data follow the same rule):
//   unit prices VRPRURESESP (local), VRPRUDOLSESP (dollars) and the stand-by unit price VRPRUSBYSP
//     (in the delivery's currency) come from calculatePrice for the line's service on the
//     delivery's movement date (else its flight date); a service without a price in the
//     delivery's currency that the day's index cannot convert is refused (Eser_IndFi to local
//     currency, Eser_CAdRe to dollars);
//   PRECOSBYUT = VRPRUSBYSP x QTSESBYUTSP, PRECOSBYNUT = VRPRUSBYSP x QTSESBYNUTSP, each rounded;
//   the line's total in the delivery's currency is the sum of its rounded parts, so that the
//     columns shown add up to it: unit price x QTSERFATSP, rounded, + PRECOSBYUT + PRECOSBYNUT;
//   the total in the other currency is made the same way from the unit price in that currency and
//     a stand-by unit price that follows the ratio of the two unit prices (the conversion the
//     unit price saw), rounded to 2 decimals; 0 when the unit price in the delivery's currency is 0;
//   the delivery: the lines that are not cancelled ("3") summed per currency; airport tax
//     VRTXAEROR / VRTXAEROD = VRPETXAERO percent of each sum; the discounts VRDESCDEL, VRDESCDESV,
//     VRDESCFIXO and VRDESCCOND (positive) or additions (negative) stay as stored, and the read side
//     derives VRTOTDESC (their sum) and VRTXAERO (the tax in the delivery's currency);
//     VRTOTDELIV = sum + tax - discounts, in the delivery's currency.
//
// setDelServico checks that the operator is the session's, that the flight plan exists (the leg
// planned on the day of the date given) and that a line of it may still be deleted: the branch
// allows changes and at least one delivery of the leg is open. A refusal is an error answer with a Portuguese
// text (the screen abandons the deletion and shows it). Nothing is stored.
//
// RecalcDelivery prices every line of the delivery again (an invoiced line keeps the values it was
// billed with; a line whose values do not change is not written) and recomputes its totals in one
// transaction, under the same delivery and branch rules as SetServicoDel (refused "ERRO_ATU"; it
// carries no confirmation, so a delivery in a blocked billing period is always refused);
// a price refusal is "Erro_Mens" and nothing is stored. The third to seventh arguments are
// accepted and not used; CDLOCAFATCIA is not trusted either (the delivery's own is kept).
//
// Thread-safe: each call takes its own connection from the Database.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data_packet.h"
#include "rpc/dispatcher.h"
#include "server/confirmation.h"
#include "server/database.h"

namespace dlv::server {

inline constexpr const char* kErroMens = "Erro_Mens";
inline constexpr const char* kErroAtu = "ERRO_ATU";

// Registers SetServicoDel, setDelServico and RecalcDelivery on `manuDelivery`. With a reference
// the caller keeps `db` alive as long as the object may be called; the shared form keeps it itself.
// `confirmations` holds the tokens of ConfirmaOperador (registerConfirmation).
void registerLineMethods(rpc::ServerObject& manuDelivery, Database& db,
                         std::shared_ptr<const Confirmations> confirmations);
void registerLineMethods(rpc::ServerObject& manuDelivery, std::shared_ptr<Database> db,
                         std::shared_ptr<const Confirmations> confirmations);

// The error list: no rows for nothing to report, else one row (CDERRO, CDOBJETO).
DataPacket errorListPacket(const std::optional<std::pair<std::string, std::string>>& report);

// The money rules above, as pure functions, for the server and its tests.
struct LinePrices {
  double local = 0;      // VRPRURESESP
  double dollar = 0;     // VRPRUDOLSESP
  double standby = 0;    // VRPRUSBYSP, in the delivery's currency
  bool dollars = false;  // the delivery bills in dollars (IDTIPNACDEL "2")
};
struct LineQuantities {
  double billed = 0;         // QTSERFATSP
  double standbyUsed = 0;    // QTSESBYUTSP
  double standbyUnused = 0;  // QTSESBYNUTSP
};
struct LineTotals {
  double standbyUsedPrice = 0;    // PRECOSBYUT
  double standbyUnusedPrice = 0;  // PRECOSBYNUT
  double local = 0;               // VRTOTSERVR
  double dollar = 0;              // VRTOTSERVD
};
LineTotals lineTotals(const LinePrices& prices, const LineQuantities& quantities);

struct DeliveryTotals {
  double taxLocal = 0;   // VRTXAEROR
  double taxDollar = 0;  // VRTXAEROD
  double total = 0;      // VRTOTDELIV
};
// `lines`: the totals (local, dollar) of the lines that count (not cancelled).
DeliveryTotals deliveryTotals(const std::vector<LineTotals>& lines, double taxPercent, double discounts,
                              bool international);

}  // namespace dlv::server
