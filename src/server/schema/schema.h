// The delivery application server's database schema, as versioned code that writes each
// dialect's DDL, and its creation next to the host tables.
//
// Contract:
// - schemaStep(dialect, N) gives the statements that take the delivery tables from version N - 1
//   to N (version 1 starts from a database without them); schemaDdl(dialect, N) gives every
//   statement from empty to N. Both include the SCHEMA_VERSION bookkeeping; neither includes the
//   host tables, which belong to db/host_schema.h.
// - createSchema() creates, in one transaction, whatever is missing of the host tables (through
//   db::hostSchemaStep, so they are never described twice) and the delivery tables of
//   kSchemaVersion. On a database already at kSchemaVersion it changes nothing and returns
//   SchemaOutcome::AlreadyCurrent. A database at any other recorded version, or whose host tables
//   are newer than this build knows, is refused with SchemaError and left untouched: this build
//   never guesses how to downgrade or to upgrade past a version it was not written for.
// - Every table the client changes, and every other delivery table, carries ROWVERSION
//   (INTEGER NOT NULL DEFAULT 1): an update matches the version it read and raises it by one.
// - Column names are those of the data sets the server fills (upper case); codes made only of
//   digits are stored in their Ajusta form (zero-padded to the column's width).
// - Dates and times are TIMESTAMP columns (ISO text in SQLite, as the connection stores them);
//   amounts and quantities DOUBLE PRECISION; texts VARCHAR(n), held to n characters in SQLite by
//   CHECK constraints as PostgreSQL holds them by type.
//
// Version history:
//   1: branch and general parameters, airlines, flights, legs and flight plans, delivery locations
//      and emission types, deliveries, services with units, cycles and holding-box stock, price
//      tables with dated items and passenger bands, financial indices, service lines, counters,
//      integration events, SAP export marks, groups that may reopen or cancel a SAP export.
//      Its indexes of the reads (SERVPLANO_DELIVERY_ITEM in place of SERVPLANO_DELIVERY,
//      TABPRECO_CIA_CODIGO in place of TABPRECO_CIA, DELIVERY_EMISSAO, DELIVERY_VOO) came later
//      without a new version: a database created before them keeps the two old ones and lacks
//      the others (createSchema changes nothing on a current database). Its reads give the same
//      rows, only sorting them, or reading DELIVERY whole for the report, in the database.
//
// Thread safety: the functions keep no state; a Connection is used by one thread at a time.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"

namespace dlv::server {

constexpr int kSchemaVersion = 1;

// A database whose recorded schema this build must not change (or an unknown version asked for).
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Statements from version `version` - 1 to `version`; SchemaError for a version this build does not know.
std::vector<std::string> schemaStep(db::Dialect dialect, int version);
// Every statement that builds the delivery tables of `version` from a database without them.
std::vector<std::string> schemaDdl(db::Dialect dialect, int version = kSchemaVersion);

// The delivery tables of `version`, in creation order (parents before children).
std::vector<std::string> schemaTableNames(int version = kSchemaVersion);
// The tables the client changes through change packets (all carry ROWVERSION, as the others do).
std::vector<std::string> clientChangedTableNames();

// The version recorded in SCHEMA_VERSION; 0 when the database has no delivery schema. Throws
// SchemaError when the table exists but does not hold exactly one row with a version of 1 or more.
int schemaVersion(db::Connection& connection);

enum class SchemaOutcome { Created, AlreadyCurrent };

// Creates host and delivery tables in one transaction (see the contract above).
SchemaOutcome createSchema(db::Connection& connection);

}  // namespace dlv::server
