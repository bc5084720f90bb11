/*
 * Carries out the write calls on deliveries and flight plans, with the writes of a call sharing
 * one transaction. The two packet calls hand their rows to applyChangePacket(); the other three
 * read the stored row, run their checks in a fixed order and then write. The operator is taken
 * from the session before a connection is borrowed. CancelDeliv answers with what GetDelivery
 * returns, so that method must be registered on the same object before the first cancellation.
 * Database errors are reworded in withDatabase(), while refusals pass through it as thrown.
 */
#include "server/deliveries/delivery_writes.h"
#include "server/database_failure.h"

#include <chrono>
#include <ctime>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/house_routines.h"
#include "core/text_util.h"
#include "rpc/errors.h"
#include "server/deliveries/write_rules.h"
#include "server/delivery_server.h"
#include "server/method_table.h"
#include "server/value_limits.h"

namespace dlv::server {
namespace {

using namespace method_table;

std::string branchArg(const Variant& v) { return Ajusta(v.textRef(), 4); }

// Runs the work on a lent connection and returns its result. Just DbError is translated; a
// CallError or another exception reaches the caller with its own text.
template <typename Work>
auto withDatabase(Database& database, const std::string& method, Work&& work) {
  try {
    return database.run(std::forward<Work>(work));
  } catch (const db::DbError& e) {
    throw databaseFailure(method, e);
  }
}

// One instance serves all five registered methods, whose handlers share it. Its members are set at
// construction and not reassigned, so what belongs to a single call lives in locals. object_ is a
// plain reference, so the server object must exist as long as calls are made.
class WriteMethods {
 public:
  WriteMethods(rpc::ServerObject& object, std::shared_ptr<Database> database,
               std::shared_ptr<const Confirmations> confirmations, Clock clock)
      : object_(object),
        db_(std::move(database)),
        confirmations_(std::move(confirmations)),
        clock_(std::move(clock)) {}

  Variant setDelivery(const CallContext& ctx, const Args& a) {
    // The token follows the packet, at index 1. The context is built before the connection is
    // borrowed and outlives the lambda, which takes it by reference.
    const ChangeContext context = changeContext(ctx, a, 1);
    withDatabase(*db_, "setDelivery", [&](db::Connection& c) {
      applyChangePacket(c, ChangeTable::Delivery, a[0].packetRef(), context);
      return 0;
    });
    return Variant();
  }

  Variant setPlanoVoo(const CallContext& ctx, const Args& a) {
    const ChangeContext context = changeContext(ctx, a, 1);
    withDatabase(*db_, "setPlanoVoo", [&](db::Connection& c) {
      applyChangePacket(c, ChangeTable::FlightPlan, a[0].packetRef(), context);
      return 0;
    });
    return Variant();
  }

  // A[0..4] the leg, a[5] the delivery, a[6] VRDESCCOND (the screen's copy; the stored amount is
  // what counts), a[7] the operator.
  Variant cancelDeliv(CallContext& ctx, const Args& a) {
    ctx.requireOperator(a[7]);
    const std::optional<std::int64_t> number = deliveryNumberArg(a[5], "CancelDeliv");
    if (!number) throw CallError("CancelDeliv: the delivery number is empty");
    const std::string branch = branchArg(a[0]);
    const std::string name = std::to_string(*number);
    const DateTime now = clock_();
    const ChangeContext context = changeContext(ctx, a, 8);
    // Looked up on each call and before the transaction, so a missing GetDelivery fails while
    // nothing has been written.
    const rpc::ServerObject::Entry* reader = object_.find("GetDelivery");
    if (reader == nullptr)
      throw std::logic_error("CancelDeliv: GetDelivery is not registered on " + object_.name());
    return withDatabase(*db_, "CancelDeliv", [&](db::Connection& c) {
      db::Transaction transaction(c);
      const DataPacket stored = c.query(
          "SELECT D.IDSITDEL, D.IDDELIEXPSAP, D.NRDELIVERYFA, D.TXOBSDEL, D.CDCIA, D.NRVOO, D.CDTRECHO,"
          " D.DTHRPLAVOOPV, D.ROWVERSION, G.IDALTERDELIV, P.DTBLOQDEL, P.CDGRUPOPALTDEL FROM DELIVERY D"
          " LEFT JOIN PARAMGERAL G ON G.CDFILIAL = D.CDFILIAL LEFT JOIN PARAMCOMIS P ON P.CDFILIAL = "
          "D.CDFILIAL"
          " WHERE D.CDFILIAL = :CDFILIAL AND D.NRDELIVERY = :NRDELIVERY",
          {{"CDFILIAL", branch}, {"NRDELIVERY", *number}});
      if (stored.rows.empty())
        throw CallError("O delivery " + name + " da filial " + branch + " não existe.");
      auto text = [&](const char* column) { return trimBlanks(stored.value(0, column).toText()); };
      const DateTime planned = stored.value(0, "DTHRPLAVOOPV").toDateTime();
      // Branch and number alone find the row; this makes sure it lies on the leg the client named.
      // Both sides are trimmed, and of the planned time just the date counts: 07:05 stored and
      // 00:00 sent for the same day match.
      const bool sameLeg = text("CDCIA") == trimBlanks(Ajusta(a[1].textRef(), 4)) &&
                           text("NRVOO") == trimBlanks(Ajusta(a[2].textRef(), 5)) &&
                           text("CDTRECHO") == trimBlanks(Ajusta(a[3].textRef(), 5)) &&
                           planned.date() == a[4].toDateTime().date();
      if (!sameLeg) throw CallError("O delivery " + name + " não pertence ao voo e trecho informados.");
      if (text("IDALTERDELIV") == "N") {
        throw CallError("Alteração não permitida: os deliveries da filial " + branch +
                        " não podem ser alterados.");
      }
      // Situation "1" is the one that can be cancelled; "2", "3" and "4" are tested first to give
      // their own reason, and the last test catches whatever else is stored, an empty text
      // included.
      const std::string situation = text("IDSITDEL");
      if (situation == "2")
        throw CallError("A delivery " + name + " está faturada e não poderá ser cancelada.");
      if (situation == "3") throw CallError("A delivery " + name + " já está cancelada.");
      if (situation == "4")
        throw CallError("A delivery " + name + " está fechada e não poderá ser cancelada.");
      if (situation != "1")
        throw CallError("A delivery " + name + " não está aberta e não poderá ser cancelada.");
      if (text("IDDELIEXPSAP") == "S") {
        throw CallError("A delivery " + name + " foi exportada para o SAP e não poderá ser cancelada.");
      }
      if (!stored.value(0, "NRDELIVERYFA").isNull()) {
        throw CallError("Operação Bloqueada! Existe Delivery valorizada emitida para essa delivery.");
      }
      // The reason is read from the stored row and is no argument of this call, so it has to be
      // saved before the cancellation, for instance through setDelivery.
      const Variant& reason = stored.value(0, "TXOBSDEL");
      if (reason.isNull() || EmptyString(reason.toText())) {
        throw CallError("Motivo de cancelamento do delivery " + name + " deve ser informado.");
      }
      requireOutsideBlockOrConfirmed(branch, planned, stored.value(0, "DTBLOQDEL"),
                                     stored.value(0, "CDGRUPOPALTDEL"), context);
      // Matches the version read above and raises it: read at 7, the update needs 7 and leaves 8.
      // If another write came between, no row matches and the call ends in a conflict instead of
      // cancelling a state that was not checked.
      const std::int64_t updated = c.execute(
          "UPDATE DELIVERY SET IDSITDEL = '3', CDOPERCANC = :CDOPERADOR, DTHRCANCDEL = :AGORA,"
          " ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY"
          " AND ROWVERSION = :READVERSION",
          {{"CDOPERADOR", context.operatorCode},
           {"AGORA", now},
           {"CDFILIAL", branch},
           {"NRDELIVERY", *number},
           {"READVERSION", stored.value(0, "ROWVERSION")}});
      if (updated != 1) throw CallError(deliveryConflictText(*number));
      // The answer is read inside the transaction (on its connection): a cancellation whose answer
      // could not be sent is rolled back, never stored.
      Variant answer = reader->fn(ctx, Args{a[0], a[1], a[2], a[3], a[4]});
      // The reader ran on this thread, so a run() of the same Database inside it reuses the held
      // connection and sees the update before it is committed. With SQLite's single connection,
      // waiting for a second one would not end.
      requireSendable(answer, "CancelDeliv");
      transaction.commit();
      return answer;
    });
  }

  Variant fechamento(const CallContext& ctx, const Args& a) {
    // Reports a closing or reopening that is already stored: the call reads DELIVERY and adds an
    // event to EVENTOINTEG, leaving the situation itself as it is.
    ctx.requireOperator(a[2]);
    const std::string branch = branchArg(a[0]);
    const std::string action = trimBlanks(a[1].textRef());
    if (action != "2" && action != "3") {
      throw CallError("Fechamento: the action is '" + action +
                      "', expected \"2\" (closing) or \"3\" (reopening)");
    }
    const std::optional<std::int64_t> number = deliveryNumberArg(a[3], "Fechamento");
    if (!number) throw CallError("Fechamento: the delivery number is empty");
    const std::string name = std::to_string(*number);
    const std::string op = trimBlanks(ctx.operatorCode());
    const DateTime now = clock_();
    withDatabase(*db_, "Fechamento", [&](db::Connection& c) {
      db::Transaction transaction(c);
      const DataPacket param =
          c.query("SELECT IDINTDLVPCP FROM PARAMCOMIS WHERE CDFILIAL = :CDFILIAL", {{"CDFILIAL", branch}});
      if (param.rows.empty() || trimBlanks(param.rows[0].values[0].toText()) != "2") {
        throw CallError("A filial " + branch + " não informa fechamentos de delivery à integração.");
      }
      const DataPacket stored =
          c.query("SELECT IDSITDEL FROM DELIVERY WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
                  {{"CDFILIAL", branch}, {"NRDELIVERY", *number}});
      if (stored.rows.empty())
        throw CallError("O delivery " + name + " da filial " + branch + " não existe.");
      const std::string situation = trimBlanks(stored.rows[0].values[0].toText());
      // The event must agree with the stored situation: action "2" needs situation "4", and action
      // "3" needs "1". The new situation therefore has to be saved before it is reported.
      if (action == "2" && situation != "4") {
        throw CallError("O delivery " + name + " não está fechado: o fechamento não pode ser informado.");
      }
      if (action == "3") {
        if (situation != "1") {
          throw CallError("O delivery " + name + " não está aberto: a reabertura não pode ser informada.");
        }
        if (!mayReopen(c, branch, op)) {
          throw CallError("Operador " + op + " não tem permissão para cancelar o fechamento do delivery " +
                          name + ".");
        }
      }
      // Just the newest event, the one with the highest NRSEQEVENTO, is compared: after "2" and
      // "3" a new "2" is queued, while a second "2" directly after the first is not.
      const DataPacket last = c.query(
          "SELECT NRSEQEVENTO, IDEVENTO FROM EVENTOINTEG WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = "
          ":NRDELIVERY"
          " ORDER BY NRSEQEVENTO DESC LIMIT 1",
          {{"CDFILIAL", branch}, {"NRDELIVERY", *number}});
      // The same report again (a screen that saves twice, a client that repeats it) is answered
      // as before and queues no second event.
      if (!last.rows.empty() && trimBlanks(last.rows[0].values[1].toText()) == action) return 0;
      // Numbers run per delivery within its branch: the first event gets 1, and after 4 comes 5.
      const std::int64_t previous = last.rows.empty() ? 0 : last.rows[0].values[0].toInt();
      c.execute(
          "INSERT INTO EVENTOINTEG (CDFILIAL, NRDELIVERY, NRSEQEVENTO, IDEVENTO, CDOPERADOR, DTHREVENTO,"
          " IDPROCESSADO) VALUES (:CDFILIAL, :NRDELIVERY, :NRSEQEVENTO, :IDEVENTO, :CDOPERADOR, :AGORA, 'N')",
          {{"CDFILIAL", branch},
           {"NRDELIVERY", *number},
           {"NRSEQEVENTO", previous + 1},
           {"IDEVENTO", action},
           {"CDOPERADOR", op},
           {"AGORA", now}});
      transaction.commit();
      return 0;
    });
    return Variant();
  }

  // Answers "OK" or the reason as text: the screen shows any other answer as it is.
  Variant setDelExpSAP(const CallContext& ctx, const Args& a) {
    const std::string branch = branchArg(a[0]);
    std::optional<std::int64_t> number;
    // This call gives refusals as its answer, so a bad number is turned into text here instead of
    // being thrown on. A database failure in the lambda below still leaves as an exception.
    try {
      number = deliveryNumberArg(a[1], "setDelExpSAP");
    } catch (const CallError& e) {
      return Variant(std::string(e.what()));
    }
    if (!number) return Variant("O número do delivery deve ser informado.");
    const std::string name = std::to_string(*number);
    const std::string op = trimBlanks(ctx.operatorCode());
    const DateTime now = clock_();
    return withDatabase(*db_, "setDelExpSAP", [&](db::Connection& c) -> Variant {
      db::Transaction transaction(c);
      if (!mayCancelSapExport(c, branch, op)) {
        return Variant("Operador " + op +
                       " não tem permissão para cancelar a exportação para o SAP de deliveries da filial " +
                       branch + ".");
      }
      const DataPacket stored =
          c.query("SELECT IDDELIEXPSAP FROM DELIVERY WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
                  {{"CDFILIAL", branch}, {"NRDELIVERY", *number}});
      if (stored.rows.empty()) return Variant("O delivery " + name + " da filial " + branch + " não existe.");
      if (trimBlanks(stored.rows[0].values[0].toText()) != "S") {
        return Variant("O delivery " + name + " não foi exportado para o SAP.");
      }
      const db::Params key{{"CDFILIAL", branch}, {"NRDELIVERY", *number}, {"CDOPERADOR", op}, {"AGORA", now}};
      // Raising the version makes a change packet that was loaded earlier, and carries its
      // version, fail the conflict check instead of overwriting the row.
      c.execute(
          "UPDATE DELIVERY SET IDDELIEXPSAP = 'N', ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = :CDFILIAL"
          " AND NRDELIVERY = :NRDELIVERY",
          key);
      // Both tables change in the same transaction, so the flag on the delivery and the
      // cancellation data of the export are stored together.
      c.execute(
          "UPDATE EXPSAPDEL SET DTHRCANCEXP = :AGORA, CDOPERCANCEXP = :CDOPERADOR, ROWVERSION = ROWVERSION + "
          "1"
          " WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
          key);
      transaction.commit();
      return Variant("OK");
    });
  }

 private:
  // The session's operator and the confirmation token the call carries at `tokenIndex`, if any.
  ChangeContext changeContext(const CallContext& ctx, const Args& a, std::size_t tokenIndex) const {
    return {trimBlanks(ctx.operatorCode()),
            CarriedConfirmation::of(confirmations_.get(), ctx, a, tokenIndex)};
  }

  rpc::ServerObject& object_;
  std::shared_ptr<Database> db_;
  std::shared_ptr<const Confirmations> confirmations_;
  Clock clock_;
};

}  // namespace

DateTime localNow() {
  // One reading of the clock serves both the seconds and the milliseconds: 1700000000123 ms since
  // the epoch leaves 123 as the milliseconds.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // tm counts years from 1900 and months from 0, so tm_year 99 is 1999 and tm_mon 2 is March.
  return DateTime::fromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                             parts.tm_min, parts.tm_sec, static_cast<int>(millis));
}

void registerDeliveryWriteMethods(rpc::ServerObject& manuDelivery, std::shared_ptr<Database> database,
                                  std::shared_ptr<const Confirmations> confirmations, Clock clock) {
  // Refused at registration rather than at the first call that needs them, and before the moves
  // below, which hand these arguments on.
  if (!database) throw std::invalid_argument("registerDeliveryWriteMethods: the database is null");
  if (!confirmations) throw std::invalid_argument("registerDeliveryWriteMethods: the confirmations are null");
  if (!clock) throw std::invalid_argument("registerDeliveryWriteMethods: the clock is empty");
  auto methods = std::make_shared<WriteMethods>(manuDelivery, std::move(database), std::move(confirmations),
                                                std::move(clock));
  // The optional last argument of the first three: the confirmation token of a blocked period.
  manuDelivery.add("setDelivery", {P, T}, 1,
                   [methods](CallContext& ctx, const Args& a) { return methods->setDelivery(ctx, a); });
  manuDelivery.add("setPlanoVoo", {P, T}, 1,
                   [methods](CallContext& ctx, const Args& a) { return methods->setPlanoVoo(ctx, a); });
  // Nine arguments with the optional token last, at index 8, where cancelDeliv() looks for it.
  manuDelivery.add("CancelDeliv", {T, T, T, T, D, T, F, T, T}, 1,
                   [methods](CallContext& ctx, const Args& a) { return methods->cancelDeliv(ctx, a); });
  manuDelivery.add("Fechamento", {T, T, T, T},
                   [methods](CallContext& ctx, const Args& a) { return methods->fechamento(ctx, a); });
  manuDelivery.add("setDelExpSAP", {T, T},
                   [methods](CallContext& ctx, const Args& a) { return methods->setDelExpSAP(ctx, a); });
}

}  // namespace dlv::server
