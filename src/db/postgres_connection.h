// PostgresConnection: the PostgreSQL driver of Connection, over libpq.
//
// Statements run through PQexecParams with text-format parameters: texts and nulls leave their
// type to the server, whole numbers go as int8, floats as float8 (written to round-trip exactly),
// booleans as bool, date-times as timestamp, blobs as bytea. Result columns are converted by type:
// int2/int4/int8 to whole numbers, float4/float8/numeric to floats, text/varchar/bpchar to texts
// (size from the column's declared length), date/timestamp/timestamptz to date-times, bytea to
// blobs, bool to whole numbers 1 and 0; any other type arrives as the server's text. The session
// runs with client_encoding UTF8, DateStyle ISO and TimeZone UTC.
//
// Thread-compatible: one thread at a time per object.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"

struct pg_conn;
struct pg_result;

namespace dlv::db {

class PostgresConnection final : public Connection {
 public:
  // `conninfo` is a libpq connection string or URI. Throws DbError when the server cannot be reached.
  explicit PostgresConnection(const std::string& conninfo);
  ~PostgresConnection() override;

  Dialect dialect() const override { return Dialect::PostgreSQL; }
  std::int64_t execute(std::string_view sql, const Params& params = {}) override;
  DataPacket query(std::string_view sql, const Params& params = {}) override;
  // Runs the statement inside a transaction begun READ ONLY and rolled back after it.
  DataPacket queryReadOnly(std::string_view sql, const Params& params = {}) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool inTransaction() const override;

 private:
  struct ResultDeleter {
    void operator()(pg_result* result) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  Result run(std::string_view sql, const Params& params, bool expectRows);
  void runPlain(const char* sql);
  [[noreturn]] void failWith(std::string text, std::string_view sql, std::string code = {});

  pg_conn* conn_ = nullptr;
};

}  // namespace dlv::db
