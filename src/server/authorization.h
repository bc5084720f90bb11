// Operators of the delivery server: the login check of the sessions, and the authorization server
// object "Gam.rdmAutoriza".
//
// Both read OPERADOR.CDSENHOPER (an Argon2id hash) and check it with SenhaOK. The hash is read
// under the database's lock, the check runs outside it, so a slow check never holds the database.
//
// Autoriza(key, operator, password) -> boolean, all three arguments texts, in that order: true
// when the operator exists, the password is the operator's, and the operator belongs to a group
// entitled to the operation `key`. Operation keys and the tables of their groups:
//   "OP_DEVE_AUTENTICADA"  reopening a closed delivery: the groups of GROPERFECHA (any branch)
//   "OP_CANEXPDELSAP"      cancelling a SAP export: the groups of GOCANEXPDELSAP (any branch)
// Any other key is refused (false). The operator is the one who authorises, typed into the
// authorization dialog, and may differ from the session's operator. The password check goes through
// the server's one password limiter (rpc/password_limiter.h), as the login's does: the same
// normalised code, the same doubling delay per operator and per peer, the same bound on
// concurrent checks.
//
// Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "rpc/dispatcher.h"
#include "rpc/session.h"
#include "server/database.h"

namespace dlv::server {

inline constexpr const char* kAuthorizationServerName = "Gam.rdmAutoriza";

// Logins against OPERADOR: the code (blanks at both ends ignored) must exist and the password fit
// its stored hash. A database failure propagates (the login is answered with an error).
class OperatorAuthenticator : public rpc::Authenticator {
 public:
  explicit OperatorAuthenticator(std::shared_ptr<Database> database);
  bool check(const std::string& operatorCode, const std::string& password) override;

 private:
  std::shared_ptr<Database> database_;
};

// Whether `password` fits the operator's stored hash. An unknown operator costs a check too, so a
// refusal takes as long either way. A database failure propagates.
bool operatorPasswordFits(Database& database, const std::string& operatorCode, const std::string& password);

// The stored hash of an operator; empty when there is no such operator or no password.
std::string storedPasswordHash(Database& database, const std::string& operatorCode);

// Whether the operator belongs to a group entitled to `key` (false for an unknown key).
bool operatorHasRight(Database& database, const std::string& operatorCode, const std::string& key);

void registerAuthorizationServer(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database);
// The same, for a database the caller keeps alive as long as the dispatcher serves.
void registerAuthorizationServer(rpc::Dispatcher& dispatcher, Database& database);

}  // namespace dlv::server
