// Table descriptions and the DDL they become in each dialect, shared by every schema kept as code
// (the host tables and the server's). Text columns carry their width; SQLite, which stores any
// length in any column, gets a CHECK so both dialects accept the same rows.
#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace dlv::db::ddl {

enum class ColumnKind { Text, Integer, Float, DateTime, Blob };

struct Column {
  const char* name;
  ColumnKind kind;
  int size = 0;  // Text: maximum length in characters; 0 = unbounded
  bool notNull = false;
  const char* defaultValue = nullptr;  // SQL literal
  // Allowed values of a one-letter code, one character each ("SN" = 'S' or 'N').
  const char* oneOf = nullptr;
};

struct ForeignKey {
  std::vector<const char*> columns;
  const char* table;
  std::vector<const char*> references;
};

struct Index {
  const char* name;
  std::vector<const char*> columns;
  bool unique = false;
};

std::string joined(const std::vector<const char*>& names);
std::string columnType(Dialect dialect, const Column& column);
std::string columnDefinition(Dialect dialect, const Column& column);
// CREATE TABLE with the columns, an optional ROWVERSION column (the optimistic lock of rows the
// client changes), the primary key and the foreign keys.
std::string createTable(Dialect dialect, const char* name, const std::vector<Column>& columns,
                        const std::vector<const char*>& primaryKey,
                        const std::vector<ForeignKey>& foreignKeys, bool withRowVersion);
std::string createIndex(const char* table, const Index& index);

}  // namespace dlv::db::ddl
