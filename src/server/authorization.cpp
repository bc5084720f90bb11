/*
 * Decides whether an operator's password fits and whether that operator may perform a keyed
 * operation. The hash comes from OPERADOR, and a join through OPERGRUPOP tells whether one of the
 * operator's groups is entitled to the key. The authenticator and the Autoriza handler share
 * operatorPasswordFits, so both judge a password alike. Database errors are rethrown with context
 * instead of being turned into a refusal.
 */
#include "server/authorization.h"

#include <spdlog/spdlog.h>

#include <map>
#include <stdexcept>
#include <utility>

#include "core/house_routines.h"
#include "core/log_text.h"
#include "core/password.h"

namespace dlv::server {
namespace {

// Operation key -> the query that lists an operator's entitled groups for it.
const std::map<std::string, std::string>& rightQueries() {
  // Each query binds only :CDOPERADOR and stops at one row, since only the presence of a row
  // matters. A new key needs a query of the same shape.
  static const std::map<std::string, std::string> queries = {
      {"OP_DEVE_AUTENTICADA",
       "SELECT OG.CDGRUPOPER FROM OPERGRUPOP OG JOIN GROPERFECHA G ON G.CDGRUPOPER = OG.CDGRUPOPER"
       " WHERE OG.CDOPERADOR = :CDOPERADOR LIMIT 1"},
      {"OP_CANEXPDELSAP",
       "SELECT OG.CDGRUPOPER FROM OPERGRUPOP OG JOIN GOCANEXPDELSAP G ON G.CDGROPCANDELEXPSAP = OG.CDGRUPOPER"
       " WHERE OG.CDOPERADOR = :CDOPERADOR LIMIT 1"},
  };
  return queries;
}

}  // namespace

// Blanks around the code are dropped before binding, and a code of blanks only returns empty
// without a query. An operator with an empty hash looks the same to the caller as one that does
// not exist.
std::string storedPasswordHash(Database& database, const std::string& operatorCode) {
  const std::string code = trimBlanks(operatorCode);
  if (code.empty()) return {};
  try {
    const DataPacket rows = database.run([&](db::Connection& c) {
      return c.query("SELECT CDSENHOPER FROM OPERADOR WHERE CDOPERADOR = :CDOPERADOR",
                     {{"CDOPERADOR", code}});
    });
    if (rows.rows.empty()) return {};
    return rows.rows[0].values[0].toText();
  } catch (const db::DbError& e) {
    throw std::runtime_error(std::string("reading the password of an operator failed: ") + e.what());
  }
}

// Keys match exactly once trimmed, letter case included; an unknown one returns false before the
// database is touched. The iterator stays valid in the lambda and the error text because the map
// is static and constant.
bool operatorHasRight(Database& database, const std::string& operatorCode, const std::string& key) {
  const auto it = rightQueries().find(trimBlanks(key));
  if (it == rightQueries().end()) return false;
  try {
    return database.run([&](db::Connection& c) {
      return !c.query(it->second, {{"CDOPERADOR", trimBlanks(operatorCode)}}).rows.empty();
    });
  } catch (const db::DbError& e) {
    throw std::runtime_error("Autoriza: reading the groups entitled to '" + it->first +
                             "' failed: " + e.what());
  }
}

OperatorAuthenticator::OperatorAuthenticator(std::shared_ptr<Database> database)
    : database_(std::move(database)) {
  // Checked here because check() dereferences the pointer without testing it.
  if (!database_) throw std::invalid_argument("OperatorAuthenticator: the database is null");
}

bool OperatorAuthenticator::check(const std::string& operatorCode, const std::string& password) {
  return operatorPasswordFits(*database_, operatorCode, password);
}

bool operatorPasswordFits(Database& database, const std::string& operatorCode, const std::string& password) {
  const std::string stored = storedPasswordHash(database, operatorCode);
  // An unknown operator still costs a check, so a refusal takes as long either way.
  if (stored.empty()) {
    // The decoy is hashed once, on first use. The result of its check is discarded, so even a
    // password equal to the decoy's text is refused.
    static const std::string decoy = hashPassword("decoy password of no operator");
    (void)SenhaOK(password, decoy);
    return false;
  }
  return SenhaOK(password, stored);
}

// The handler captures the shared pointer by value, which keeps the database alive as long as the
// handler exists.
void registerAuthorizationServer(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database) {
  if (!database) throw std::invalid_argument("registerAuthorizationServer: the database is null");
  dispatcher.object(kAuthorizationServerName)
      .add("Autoriza", {rpc::ArgKind::Text, rpc::ArgKind::Text, rpc::ArgKind::Text},
           [database](rpc::CallContext& ctx, const std::vector<Variant>& a) -> Variant {
             const std::string key = trimBlanks(a[0].textRef());
             const std::string code = rpc::normaliseOperatorCode(a[1].textRef());
             const std::string& password = a[2].textRef();
             // The same limiter as the login: Autoriza is no cheaper door for guessing.
             const bool passwordOk = ctx.checkPassword(code, [&](const std::string& checked) {
               return operatorPasswordFits(*database, checked, password);
             });
             // The groups are read only after the password has passed. The caller gets false in
             // both cases; only the log tells "no right" from "refused".
             const bool granted = passwordOk && operatorHasRight(*database, code, key);
             spdlog::info("authorization: key '{}' for operator '{}' asked by session operator '{}': {}",
                          logText(key), logText(code), logText(ctx.operatorCode()),
                          granted ? "granted" : (passwordOk ? "no right" : "refused"));
             return Variant(granted);
           });
}

// The empty deleter makes the pointer non-owning, so dropping the handler never deletes the
// caller's database.
void registerAuthorizationServer(rpc::Dispatcher& dispatcher, Database& database) {
  registerAuthorizationServer(dispatcher, std::shared_ptr<Database>(&database, [](Database*) {}));
}

}  // namespace dlv::server
