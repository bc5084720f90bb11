/*
 * Creates and upgrades the host tables step by step and keeps the version reached in the one-row
 * table HOSTSCHEMA. hostSchemaStep turns a version number into SQL for one dialect, with the table
 * descriptions rendered by the ddl functions. createHostSchema reads the recorded version and runs
 * the missing steps in ascending order inside one transaction. Each step ends by writing its own
 * number, so the record moves together with the tables.
 */
#include "db/host_schema.h"

#include "db/ddl.h"

#include <stdexcept>

namespace dlv::db {
namespace {

using ddl::Column;
using ddl::ColumnKind;
using ddl::ForeignKey;

struct Table {
  const char* name;
  std::vector<Column> columns;
  std::vector<const char*> primaryKey;
  std::vector<ForeignKey> foreignKeys;
};

// Passes false for the row version, so the host tables get no ROWVERSION column.
std::string createTable(Dialect dialect, const Table& table) {
  return ddl::createTable(dialect, table.name, table.columns, table.primaryKey, table.foreignKeys, false);
}

// Version 1: the lookup tables. Widths are the ones the screens' fields declare.
std::vector<Table> version1Tables() {
  using K = ColumnKind;
  // Order matters: PostgreSQL refuses a foreign key to a table that does not exist yet, so CLASSE
  // comes before CLASSECIA, EQUIPAMENTO before EQUIPCIA and PREFIXOCIA, and OPERADOR and GRUPOPER
  // before OPERGRUPOP.
  return {
      {"FILIAL", {{"CDFILIAL", K::Text, 4, true}, {"NMFILIAL", K::Text, 30}}, {"CDFILIAL"}, {}},
      {"CLASSE",
       {{"CDCLASSE", K::Text, 4, true}, {"SGCLASSE", K::Text, 5}, {"DSCLASSE", K::Text, 30}},
       {"CDCLASSE"},
       {}},
      {"CLASSECIA",
       {{"CDFILIAL", K::Text, 4, true},
        {"CDCIA", K::Text, 4, true},
        {"CDCLASSE", K::Text, 4, true},
        {"DSCLASSECIA", K::Text, 30}},
       {"CDFILIAL", "CDCIA", "CDCLASSE"},
       {{{"CDCLASSE"}, "CLASSE", {"CDCLASSE"}}}},
      {"EQUIPAMENTO",
       {{"CDEQUIP", K::Text, 4, true}, {"SGEQUIP", K::Text, 10}, {"DSEQUIP", K::Text, 30}},
       {"CDEQUIP"},
       {}},
      {"EQUIPCIA",
       {{"CDFILIAL", K::Text, 4, true}, {"CDCIA", K::Text, 4, true}, {"CDEQUIP", K::Text, 4, true}},
       {"CDFILIAL", "CDCIA", "CDEQUIP"},
       {{{"CDEQUIP"}, "EQUIPAMENTO", {"CDEQUIP"}}}},
      {"PREFIXOCIA",
       {{"CDFILIAL", K::Text, 4, true},
        {"CDCIA", K::Text, 4, true},
        {"SGPREFIXO", K::Text, 10, true},
        {"CDEQUIP", K::Text, 4}},
       {"CDFILIAL", "CDCIA", "SGPREFIXO"},
       {{{"CDEQUIP"}, "EQUIPAMENTO", {"CDEQUIP"}}}},
      {"OPERADOR",
       {{"CDOPERADOR", K::Text, 12, true}, {"NMOPERADOR", K::Text, 40}, {"CDSENHOPER", K::Text, 0}},
       {"CDOPERADOR"},
       {}},
      {"GRUPOPER", {{"CDGRUPOPER", K::Text, 10, true}, {"DSGRUPOPER", K::Text, 40}}, {"CDGRUPOPER"}, {}},
      {"OPERGRUPOP",
       {{"CDOPERADOR", K::Text, 12, true}, {"CDGRUPOPER", K::Text, 10, true}},
       {"CDOPERADOR", "CDGRUPOPER"},
       {{{"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}}, {{"CDGRUPOPER"}, "GRUPOPER", {"CDGRUPOPER"}}}},
  };
}

}  // namespace

std::vector<std::string> hostSchemaStep(Dialect dialect, int version) {
  std::vector<std::string> statements;
  switch (version) {
    case 1:
      statements.push_back("CREATE TABLE HOSTSCHEMA (VERSAO INTEGER NOT NULL)");
      // The closing UPDATE has no WHERE and inserts nothing, so the single row has to exist before
      // it runs. Version 1 thus gives twelve statements: these two, nine tables and the UPDATE.
      statements.push_back("INSERT INTO HOSTSCHEMA (VERSAO) VALUES (0)");
      for (const Table& table : version1Tables()) statements.push_back(createTable(dialect, table));
      break;
    default:
      throw std::out_of_range("host schema version " + std::to_string(version) +
                              " is unknown (this build knows 1 to " + std::to_string(kHostSchemaVersion) +
                              ")");
  }
  statements.push_back("UPDATE HOSTSCHEMA SET VERSAO = " + std::to_string(version));
  return statements;
}

std::vector<std::string> hostSchemaDdl(Dialect dialect, int version) {
  std::vector<std::string> statements;
  // A version below 1 gives an empty list, and one above the known range throws as soon as the
  // loop reaches the first unknown step.
  for (int step = 1; step <= version; ++step) {
    std::vector<std::string> part = hostSchemaStep(dialect, step);
    statements.insert(statements.end(), part.begin(), part.end());
  }
  return statements;
}

int hostSchemaVersion(Connection& connection) {
  // The table is looked up in the catalog first because selecting from a missing table is an
  // error, which in PostgreSQL would also abort the transaction createHostSchema has open.
  // PostgreSQL folds the unquoted name to lower case, while SQLite keeps the spelling used in
  // CREATE TABLE.
  const char* exists = connection.dialect() == Dialect::PostgreSQL
                           ? "SELECT 1 WHERE to_regclass('hostschema') IS NOT NULL"
                           : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'HOSTSCHEMA'";
  if (connection.query(exists).rows.empty()) return 0;
  const DataPacket packet = connection.query("SELECT MAX(VERSAO) AS VERSAO FROM HOSTSCHEMA");
  // MAX over an empty table still returns one row, holding null, so the null test is needed
  // besides the row test.
  if (packet.rows.empty() || packet.rows[0].values[0].isNull()) return 0;
  return static_cast<int>(packet.rows[0].values[0].toInt());
}

int createHostSchema(Connection& connection, int version) {
  if (version < 0 || version > kHostSchemaVersion) {
    throw std::out_of_range("createHostSchema: version " + std::to_string(version) + " is unknown");
  }
  Transaction transaction(connection);
  // Read inside the transaction, so that the version check and the steps that follow from it
  // belong to the same unit of work.
  const int current = hostSchemaVersion(connection);
  if (current >= version) return current;  // the guard rolls back the empty transaction
  // A database at 0 with target 1 runs step 1 alone. Both databases can roll back CREATE TABLE, so
  // a statement that throws leaves the recorded version and the tables as they were.
  for (int step = current + 1; step <= version; ++step) {
    for (const std::string& statement : hostSchemaStep(connection.dialect(), step))
      connection.execute(statement);
  }
  transaction.commit();
  return version;
}

}  // namespace dlv::db
