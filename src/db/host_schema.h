// The host database tables the screens' lookups read, as versioned code that writes each
// dialect's DDL.
//
// Tables: FILIAL, CLASSE, CLASSECIA, EQUIPAMENTO, EQUIPCIA, PREFIXOCIA, OPERADOR, GRUPOPER,
// OPERGRUPOP, and HOSTSCHEMA, which records the version the database is at. Key columns are
// NOT NULL; every other column is nullable, so a row that names only the columns the lookups
// read can be inserted by hand. Text columns hold at most their declared length in both dialects
// (SQLite gets CHECK constraints for what PostgreSQL enforces by type). Foreign keys follow the
// joins the lookups make (class of a branch's class, equipment of an airline's equipment and of a
// registration, operator and group of a membership).
//
// Version history:
//   1: the nine lookup tables.
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace dlv::db {

constexpr int kHostSchemaVersion = 1;

// The statements that take a database of version `version` - 1 to `version` (1 = from empty).
// Throws std::out_of_range for a version this build does not know.
std::vector<std::string> hostSchemaStep(Dialect dialect, int version);
// Every statement that builds version `version` from an empty database.
std::vector<std::string> hostSchemaDdl(Dialect dialect, int version = kHostSchemaVersion);

// The version recorded in the database; 0 when it holds no host schema.
int hostSchemaVersion(Connection& connection);
// Brings the database from its recorded version up to `version`, in one transaction. A database
// already at or above `version` is left as it is; the version reached is returned.
int createHostSchema(Connection& connection, int version = kHostSchemaVersion);

}  // namespace dlv::db
