/*
 * Lets an authorising operator lift a branch's billing block for the session that asks.
 * ConfirmaOperador checks the password and the branch's group, then stores a grant under the
 * session's connection and returns its token. A write brings the token back in a
 * CarriedConfirmation, and billingBlockAllows consults the grant only when the leg falls in the
 * blocked period. The first such write ties the grant to its leg, and EncerraConfirmacao removes
 * it. Handlers and writes must therefore share one Confirmations object, whose mutex guards the
 * grants.
 */
#include "server/confirmation.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <stdexcept>
#include <utility>

#include "core/house_routines.h"
#include "core/log_text.h"
#include "core/password.h"
#include "core/random_token.h"
#include "rpc/errors.h"
#include "rpc/password_limiter.h"
#include "server/authorization.h"

namespace dlv::server {
namespace {

// Grants compare branches as plain text, so issuing and checking must both fit the code to this
// width or no token would match.
constexpr int kBranchWidth = 4;
constexpr int kOperatorWidth = 12;

// An operator code as stored: blanks trimmed, letters upper case, fitted to its width.
std::string operatorCodeOf(std::string_view typed) {
  return Ajusta(rpc::normaliseOperatorCode(typed), kOperatorWidth);
}

// Expects codes already fitted to their widths. A branch with no PARAMCOMIS row or a null group
// joins to nothing and gives false.
bool inGroupOfBranch(Database& database, const std::string& branch, const std::string& operatorCode) {
  try {
    return database.run([&](db::Connection& c) {
      return !c.query(
                   "SELECT 1 AS X FROM PARAMCOMIS P JOIN OPERGRUPOP O ON O.CDGRUPOPER = P.CDGRUPOPALTDEL"
                   " WHERE P.CDFILIAL = :CDFILIAL AND O.CDOPERADOR = :CDOPERADOR",
                   {{"CDFILIAL", branch}, {"CDOPERADOR", operatorCode}})
                  .rows.empty();
    });
  } catch (const db::DbError& e) {
    throw std::runtime_error(std::string("ConfirmaOperador: reading the authorising group of branch ") +
                             branch + " failed: " + e.what());
  }
}

}  // namespace

Confirmations::Confirmations(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) throw std::invalid_argument("Confirmations: the clock is empty");
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("Confirmations: libsodium could not be initialised");
}

std::string Confirmations::issue(rpc::ConnectionId connection, const std::string& sessionOperator,
                                 const std::string& branch) {
  // The token and the time are produced before the lock is taken, which keeps the locked part
  // short. The token is copied out because the grant is moved into the map below.
  Grant grant{trimBlanks(sessionOperator), branch, randomToken(), clock_()};
  std::string token = grant.token;
  std::lock_guard lock(mutex_);
  // Clears grants left behind by sessions that never ended theirs. A grant aged exactly 120
  // seconds is kept, in step with the limit in holds().
  std::erase_if(
      grants_, [&](const auto& entry) { return grant.issued - entry.second.issued > kConfirmationLifetime; });
  grants_[connection] = std::move(grant);
  return token;
}

void Confirmations::withdraw(rpc::ConnectionId connection, const std::string& sessionOperator) {
  std::lock_guard lock(mutex_);
  const auto it = grants_.find(connection);
  if (it != grants_.end() && it->second.sessionOperator == trimBlanks(sessionOperator)) grants_.erase(it);
}

bool Confirmations::holds(rpc::ConnectionId connection, const std::string& sessionOperator,
                          const std::string& branch, DateTime planned, std::string_view token) const {
  // An empty token means the write carries none, so it is refused before the lock is taken.
  if (token.empty()) return false;
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  const auto it = grants_.find(connection);
  if (it == grants_.end()) return false;
  const Grant& grant = it->second;
  // The token is compared in constant time, so that the duration does not show how much of it
  // matched.
  if (!(grant.sessionOperator == trimBlanks(sessionOperator) && grant.branch == branch &&
        now - grant.issued <= kConfirmationLifetime && constantTimeEquals(grant.token, token)))
    return false;
  // Testing and binding happen under one lock, so two simultaneous writes cannot tie the grant to
  // different legs. If the first asks for 10 May 08:00, a later one for 10 May 09:00 gets false
  // with the same token. The binding stays even if the write then fails for another reason.
  if (!grant.leg) grant.leg = planned;
  return *grant.leg == planned;
}

// A late call with an older token leaves the session's newer grant in place, because the token
// must match as well.
void Confirmations::end(rpc::ConnectionId connection, const std::string& sessionOperator,
                        std::string_view token) {
  std::lock_guard lock(mutex_);
  const auto it = grants_.find(connection);
  if (it != grants_.end() && it->second.sessionOperator == trimBlanks(sessionOperator) &&
      constantTimeEquals(it->second.token, token))
    grants_.erase(it);
}

CarriedConfirmation CarriedConfirmation::of(const Confirmations* confirmations, const rpc::CallContext& ctx,
                                            const std::vector<Variant>& args, std::size_t tokenIndex) {
  CarriedConfirmation carried;
  carried.confirmations = confirmations;
  carried.connection = ctx.connection();
  carried.sessionOperator = ctx.operatorCode();
  // A missing or non-text argument leaves the token empty, which holds() refuses; the call itself
  // does not fail here.
  if (args.size() > tokenIndex && args[tokenIndex].kind() == VariantKind::Text) {
    carried.token = args[tokenIndex].textRef();
  }
  return carried;
}

bool CarriedConfirmation::confirms(const std::string& branch, DateTime planned) const {
  return confirmations != nullptr &&
         confirmations->holds(connection, sessionOperator, Ajusta(branch, kBranchWidth), planned, token);
}

// The order matters: the confirmation is asked for last, so a write outside the blocked period
// never binds the token to its leg. With a block date of 31 March, a leg at 23:00 that day needs a
// token, while one at 00:00 on 1 April passes.
bool billingBlockAllows(const Variant& blockDate, const Variant& group, const std::string& branch,
                        DateTime planned, const CarriedConfirmation& carried) {
  if (blockDate.isNull()) return true;
  if (planned.date() > blockDate.toDateTime().date()) return true;
  if (group.isNull() || EmptyString(group.toText())) return false;
  return carried.confirms(branch, planned);
}

bool billingBlockAllows(db::Connection& c, const std::string& branch, DateTime planned,
                        const CarriedConfirmation& carried) {
  const DataPacket rows = c.query(
      "SELECT DTBLOQDEL, CDGRUPOPALTDEL FROM PARAMCOMIS WHERE CDFILIAL = :CDFILIAL", {{"CDFILIAL", branch}});
  // A branch without parameters has no block date, so nothing is blocked.
  if (rows.rows.empty()) return true;
  return billingBlockAllows(rows.value(0, "DTBLOQDEL"), rows.value(0, "CDGRUPOPALTDEL"), branch, planned,
                            carried);
}

void registerConfirmation(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database,
                          std::shared_ptr<Confirmations> confirmations) {
  if (!database) throw std::invalid_argument("registerConfirmation: the database is null");
  if (!confirmations) throw std::invalid_argument("registerConfirmation: the confirmations are null");
  dispatcher.object(kAuthorizationServerName)
      .add("ConfirmaOperador", {rpc::ArgKind::Text, rpc::ArgKind::Text, rpc::ArgKind::Text},
           [database, confirmations](rpc::CallContext& ctx, const std::vector<Variant>& a) -> Variant {
             const std::string branch = Ajusta(a[0].textRef(), kBranchWidth);
             const std::string code = operatorCodeOf(a[1].textRef());
             const std::string& password = a[2].textRef();
             // Withdrawn before the password check, so that a refusal, a busy limiter or a
             // database error all leave the session without its earlier token.
             confirmations->withdraw(ctx.connection(), ctx.operatorCode());
             // The one password limiter of the server, as for the login and Autoriza.
             const bool passwordOk = ctx.checkPassword(code, [&](const std::string& checked) {
               return operatorPasswordFits(*database, checked, password);
             });
             // A check that never ran says nothing of the password: the user tries again shortly.
             if (!passwordOk && ctx.passwordCheckBusy()) {
               spdlog::info("confirmation: operator '{}' for branch '{}': the check was busy", logText(code),
                            logText(branch));
               throw rpc::CallError(kPasswordCheckBusyText);
             }
             const bool confirmed = passwordOk && inGroupOfBranch(*database, branch, code);
             spdlog::info("confirmation: operator '{}' for branch '{}' asked by session operator '{}': {}",
                          logText(code), logText(branch), logText(ctx.operatorCode()),
                          confirmed ? "confirmed" : (passwordOk ? "not in the group" : "refused"));
             if (!confirmed) return Variant(std::string());
             // The grant is tied to the session's operator, not to `code`, who only authorised it,
             // because later writes are matched against the session.
             return Variant(confirmations->issue(ctx.connection(), ctx.operatorCode(), branch));
           })
      .add("EncerraConfirmacao", {rpc::ArgKind::Text},
           [confirmations](rpc::CallContext& ctx, const std::vector<Variant>& a) -> Variant {
             // Returns null whether or not a grant was removed, so the client cannot tell an
             // ignored token from an ended one.
             confirmations->end(ctx.connection(), ctx.operatorCode(), a[0].textRef());
             return Variant();
           });
}

}  // namespace dlv::server
