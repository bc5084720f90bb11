/*
 * Builds CREATE TABLE and CREATE INDEX text from the table descriptions by joining strings, and
 * leaves running it to the caller. createTable takes each column line from columnDefinition, which
 * asks columnType for the dialect's type name and appends the constraints. Names and defaults
 * enter the SQL exactly as given, so a text default has to bring its own quotes.
 */
#include "db/ddl.h"

namespace dlv::db::ddl {

std::string joined(const std::vector<const char*>& names) {
  std::string text;
  for (const char* name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string columnType(Dialect dialect, const Column& column) {
  switch (column.kind) {
    case ColumnKind::Text:
      return column.size > 0 ? "VARCHAR(" + std::to_string(column.size) + ")" : std::string("TEXT");
    case ColumnKind::Integer:
      return "INTEGER";
    case ColumnKind::Float:
      return "DOUBLE PRECISION";
    case ColumnKind::DateTime:
      return "TIMESTAMP";
    case ColumnKind::Blob:
      return dialect == Dialect::PostgreSQL ? "BYTEA" : "BLOB";
  }
  return "TEXT";
}

std::string columnDefinition(Dialect dialect, const Column& column) {
  std::string sql = std::string(column.name) + " " + columnType(dialect, column);
  if (column.notNull) sql += " NOT NULL";
  if (column.defaultValue != nullptr) sql += std::string(" DEFAULT ") + column.defaultValue;
  std::vector<std::string> checks;
  // With name CDFILIAL and size 4 this adds CHECK (length(CDFILIAL) <= 4). A null still passes,
  // because a CHECK rejects a row only when its condition is false.
  if (dialect == Dialect::SQLite && column.kind == ColumnKind::Text && column.size > 0)
    checks.push_back(std::string("length(") + column.name + ") <= " + std::to_string(column.size));
  if (column.oneOf != nullptr) {
    std::string list;
    // Each character becomes its own quoted literal, so "SN" on a column X ends as CHECK (X IN
    // ('S', 'N')).
    for (const char* c = column.oneOf; *c != '\0'; ++c) {
      if (!list.empty()) list += ", ";
      list += std::string("'") + *c + "'";
    }
    checks.push_back(std::string(column.name) + " IN (" + list + ")");
  }
  for (const std::string& check : checks) sql += " CHECK (" + check + ")";
  return sql;
}

std::string createTable(Dialect dialect, const char* name, const std::vector<Column>& columns,
                        const std::vector<const char*>& primaryKey,
                        const std::vector<ForeignKey>& foreignKeys, bool withRowVersion) {
  std::string sql = std::string("CREATE TABLE ") + name + " (";
  bool first = true;
  for (const Column& column : columns) {
    sql += first ? "\n  " : ",\n  ";
    first = false;
    sql += columnDefinition(dialect, column);
  }
  if (withRowVersion) sql += ",\n  ROWVERSION INTEGER NOT NULL DEFAULT 1";
  // The comma in front assumes that a column line has already been written, and the key needs at
  // least one name, since PRIMARY KEY () is not valid SQL.
  sql += ",\n  PRIMARY KEY (" + joined(primaryKey) + ")";
  for (const ForeignKey& key : foreignKeys)
    sql += ",\n  FOREIGN KEY (" + joined(key.columns) + ") REFERENCES " + key.table + " (" +
           joined(key.references) + ")";
  sql += "\n)";
  return sql;
}

std::string createIndex(const char* table, const Index& index) {
  return std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + index.name + " ON " + table +
         " (" + joined(index.columns) + ")";
}

}  // namespace dlv::db::ddl
