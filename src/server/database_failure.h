// A database failure of a server method, worded for the client: the method and the kind of
// failure (a code that names no row, a key that exists already, a rule of the schema, any other
// failure), never the database's own text or the statement, which could show the client the SQL.
// Those go to the server's log (escaped and cut short) under the method's name.
//
// Thread-safe: no state.
#pragma once

#include <stdexcept>
#include <string>

#include "db/connection.h"

namespace dlv::server {

// Logs the failure and gives the exception the method throws in its place.
std::runtime_error databaseFailure(const std::string& method, const db::DbError& error);

}  // namespace dlv::server
