// The delivery application server's write side for deliveries and flight plans: the methods
// setDelivery, setPlanoVoo, CancelDeliv, Fechamento and setDelExpSAP of "Dlv25200.rdmManuDelivery".
//
// Contract of the change packets (setDelivery: rows of cdsDelivery; setPlanoVoo: rows of
// cdsPlanoVoo):
// - A packet is applied in ONE transaction: either every row is stored or none is.
// - Only updates are accepted; an inserted or deleted row is refused (the screen never creates or
//   removes a delivery or a flight plan). The key (branch and delivery number; the five columns of
//   the leg) is taken from the values the row was loaded with and may not change.
// - Columns the client may change: DELIVERY: DTEMISDEL, TXOBSDEL, IDSITDEL (along the paths
//   below); PLANOVOO: DTHRABASTPV, CDEQUIP, SGEQUIP, SGPREFIXO. Any other field whose value differs
//   from the one it was loaded with is refused, naming the field.
// - Row-version check: every loaded value of a stored column must still be what the database holds
//   (and, when the packet carries ROWVERSION, that version too); the update then matches the key
//   and the version it read, and raises it. A row changed by someone else since it was loaded (a
//   rich-text memo included) is refused with a message naming it, and nothing is stored.
// - Situations (DELIVERY.IDSITDEL): "2" billed and "3" cancelled refuse every change; "4" closed
//   refuses everything but the reopening 4 -> 1, which needs an operator of a GROPERFECHA group of
//   the branch; from "1" only the closing 1 -> 4 is open here (refused for a delivery without
//   service lines); 1 -> 3 is CancelDeliv's. Branches whose PARAMGERAL.IDALTERDELIV is "N" refuse
//   delivery changes.
// - Billing block: a row whose flight-plan date is on or before PARAMCOMIS.DTBLOQDEL (calendar
//   dates) is refused ("Período bloqueado. Operação não permitida.") unless the call carries, as
//   its optional last argument, a live confirmation token of its session for the branch
//   (server/confirmation.h); a branch that names no authorising group (CDGRUPOPALTDEL) refuses it
//   always. The session operator's own groups do not lift the block.
// - Flight plans are not bound to the situations of their deliveries (a leg may carry billed and
//   open deliveries at once); they follow the billing block, and the equipment must be one of the
//   airline at the branch (EQUIPCIA) named by SGEQUIP, the registration (may be empty) one of
//   PREFIXOCIA of that equipment.
// - At most 1000 rows per packet.
//
// Other methods:
//   CancelDeliv(branch, airline, flight, leg, date, N, VRDESCCOND, Op[, token]) -> the leg's deliveries,
//     exactly as GetDelivery answers them. Only an open ("1") delivery of that leg, not exported
//     to SAP, without a valued delivery issued and with a reason in its observation (saved before
//     through setDelivery) is cancelled, under the same branch and billing-block rules; the
//     operator and the time are recorded (CDOPERCANC, DTHRCANCDEL). VRDESCCOND is the screen's
//     copy and changes nothing: the stored amounts stand.
//   setDelivery(packet[, token]), setPlanoVoo(packet[, token]) -> null once stored.
//   Fechamento(branch, "2" or "3", Op, N) -> null. For a branch reporting closings
//     (PARAMCOMIS.IDINTDLVPCP "2"): records an EVENTOINTEG row "2" (the delivery must be closed) or
//     "3" (it must be open again, and the operator allowed to reopen), with operator and time. A
//     report of the kind the delivery's last event already has records nothing new.
//   setDelExpSAP(branch, N) -> "OK", or the reason as text: the operator must belong to a
//     GOCANEXPDELSAP group of the branch and the delivery be exported; clears the export mark and
//     records who cancelled the export and when.
// Values that a later read could not answer are refused before anything is stored
// (server/value_limits.h: dates, the observation's size, texts beyond their fields). A database
// failure is answered without the database's text (server/database_failure.h).
// Refusals are plain Portuguese texts (no catalogue marker), so the delivery save shows them
// unchanged. (The screen reads a failing Fechamento as a closing report, which shows only texts
// holding "ORA" unchanged; the closing is saved through setDelivery first, so Fechamento refuses
// only what the screen does not send.)
// Operator arguments must be the session's operator.
//
// Thread-safe: every call takes its own connection from the Database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "db/connection.h"
#include "rpc/dispatcher.h"
#include "server/confirmation.h"
#include "server/database.h"

namespace dlv::server {

using Clock = std::function<DateTime()>;

// Local wall-clock time, to the millisecond.
DateTime localNow();

// Registers the five methods on the delivery server object (after registerDeliveryServer: the
// answer of CancelDeliv is the object's own GetDelivery). `confirmations` holds the tokens that
// ConfirmaOperador issues (registerConfirmation with the same object).
void registerDeliveryWriteMethods(rpc::ServerObject& manuDelivery, std::shared_ptr<Database> database,
                                  std::shared_ptr<const Confirmations> confirmations, Clock clock = localNow);

enum class ChangeTable { Delivery, FlightPlan };

struct ChangeContext {
  std::string operatorCode;          // the session's operator
  CarriedConfirmation confirmation;  // what the call carries for the billing block
};

// The change packet applied on `connection` in one transaction (see the contract above). Throws
// rpc::CallError with the refusal's text; the transaction is then rolled back.
void applyChangePacket(db::Connection& connection, ChangeTable table, const DataPacket& packet,
                       const ChangeContext& context);

}  // namespace dlv::server
