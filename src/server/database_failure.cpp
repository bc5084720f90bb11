/*
 * Sorts a database error by its code into a few fixed sentences, logs the details and builds the
 * exception for the client, which carries the method, the sentence and, for an unrecognised code,
 * the code itself.
 */
#include "server/database_failure.h"

#include <spdlog/spdlog.h>

#include "core/log_text.h"

namespace dlv::server {

namespace {

// SQLite's extended result codes and PostgreSQL's SQLSTATE classes of the failures a client's
// values can cause.
std::string kindOf(const std::string& code) {
  if (code == "787" || code == "23503") return "a code names no row of the table it refers to";
  if (code == "1555" || code == "2067" || code == "23505") return "a row with the same key exists already";
  // Comes after the exact codes: 23505 is answered above, while another code of class 23, such as
  // 23502, lands here.
  if (code == "19" || code == "275" || code == "1299" || code.rfind("23", 0) == 0)
    return "a value breaks a rule of the database";
  return "the database failed (error " + (code.empty() ? std::string("?") : code) + ")";
}

}  // namespace

std::runtime_error databaseFailure(const std::string& method, const db::DbError& error) {
  spdlog::warn("{}: database failure {}: {} [{}]", method, logText(error.code()),
               logText(error.databaseText(), 200), logText(error.statementLine(), 120));
  return std::runtime_error(method + ": " + kindOf(error.code()));
}

}  // namespace dlv::server
