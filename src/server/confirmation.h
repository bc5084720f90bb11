// The confirmation that lifts the blocked billing period for one save sequence.
//
// ConfirmaOperador(branch, operator, password) -> text, on "Gam.rdmAutoriza". The codes are fitted
// once (branch: Ajusta 4; operator: rpc::normaliseOperatorCode, then Ajusta 12). The password is
// checked through the server's one password limiter (CallContext::checkPassword, as the login and
// Autoriza: the same doubling delay per operator and per peer, the same bound on concurrent
// checks). The operator must then belong to the branch's own authorising group
// PARAMCOMIS.CDGRUPOPALTDEL (read here, never taken from the client).
//   - success: a random 256-bit token as 64 lower-case hex digits, bound to the calling session
//     (its connection and operator) and to the branch, valid for kConfirmationLifetime after it
//     was issued; the session's next ConfirmaOperador replaces it, whatever that one's outcome;
//   - failure (unknown operator, wrong password, not in the group, a branch without a group): ""
//     with no distinction between the causes;
//   - a check the limiter could not run in time (other checks queued): the call fails with
//     kPasswordCheckBusyText, which says nothing of the password.
//   The token serves one save: the first write that uses it binds it to the leg that write
//   belongs to (branch and flight-plan date and time), a write of another leg is refused, and
//   EncerraConfirmacao(token) -> null, the client's call once its save is over, ends it (a token
//   that is not the session's live one is ignored). A token never ended lives out its lifetime,
//   bound to its one leg.
//   The log names the operator code (escaped, cut short) and the outcome, never the password.
//
// The write side: a write that changes a delivery, its lines or its flight-plan leg planned on or
// before PARAMCOMIS.DTBLOQDEL (calendar dates) is stored only when it carries a token that
// Confirmations::holds for its session and branch (the write's optional last argument); a branch
// without CDGRUPOPALTDEL refuses such writes always. The refusal text is kBlockedPeriodText.
//
// Thread-safe.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "db/connection.h"
#include "rpc/dispatcher.h"
#include "server/database.h"

namespace dlv::server {

inline constexpr const char* kBlockedPeriodText = "Período bloqueado. Operação não permitida.";
inline constexpr std::chrono::seconds kConfirmationLifetime{120};
inline constexpr const char* kPasswordCheckBusyText =
    "A verificação de senhas está ocupada. Tente novamente em instantes.";

// The tokens issued, one per session at most.
class Confirmations {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit Confirmations(Clock clock = [] { return std::chrono::steady_clock::now(); });

  // A new token for the session on `connection` and `branch`, replacing the session's last one.
  std::string issue(rpc::ConnectionId connection, const std::string& sessionOperator,
                    const std::string& branch);
  // Forgets the session's token (a failed confirmation replaces it by none).
  void withdraw(rpc::ConnectionId connection, const std::string& sessionOperator);
  // Whether `token` is the live token of that session for `branch` and the leg planned at
  // `planned`: the first write that asks binds the token to its leg.
  bool holds(rpc::ConnectionId connection, const std::string& sessionOperator, const std::string& branch,
             DateTime planned, std::string_view token) const;
  // Ends the session's token when it is `token`: its save is over.
  void end(rpc::ConnectionId connection, const std::string& sessionOperator, std::string_view token);

 private:
  struct Grant {
    std::string sessionOperator;
    std::string branch;
    std::string token;
    std::chrono::steady_clock::time_point issued;
    mutable std::optional<DateTime> leg;  // the flight-plan date and time of its save's leg
  };
  Clock clock_;
  mutable std::mutex mutex_;
  std::map<rpc::ConnectionId, Grant> grants_;
};

// What a write carries of the confirmation: its session and the token argument ("" for none).
struct CarriedConfirmation {
  const Confirmations* confirmations = nullptr;  // null: no confirmation is ever valid
  rpc::ConnectionId connection = 0;
  std::string sessionOperator;
  std::string token;

  // The session of `ctx` and the text at `args[tokenIndex]` when the call carries it.
  static CarriedConfirmation of(const Confirmations* confirmations, const rpc::CallContext& ctx,
                                const std::vector<Variant>& args, std::size_t tokenIndex);
  bool confirms(const std::string& branch, DateTime planned) const;
};

// Whether a write of a leg of `branch` planned at `planned` passes the billing block, from the
// branch's PARAMCOMIS.DTBLOQDEL and CDGRUPOPALTDEL as read with the row.
bool billingBlockAllows(const Variant& blockDate, const Variant& group, const std::string& branch,
                        DateTime planned, const CarriedConfirmation& carried);
// The same, reading the branch's parameters.
bool billingBlockAllows(db::Connection& c, const std::string& branch, DateTime planned,
                        const CarriedConfirmation& carried);

// Registers ConfirmaOperador on "Gam.rdmAutoriza".
void registerConfirmation(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database,
                          std::shared_ptr<Confirmations> confirmations);

}  // namespace dlv::server
