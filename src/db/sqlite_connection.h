// SqliteConnection: the SQLite driver of Connection.
//
// Each object owns one database handle. It opens (or creates) the file in WAL journal mode with
// synchronous FULL, a busy timeout, and foreign keys enforced (":memory:" keeps SQLite's memory
// journal). Explicit transactions begin IMMEDIATE: the write lock is taken at begin(), waiting up
// to the busy timeout for another writer.
//
// Column types of a result come from the declared column types (VARCHAR(n) gives a text of size
// n, INTEGER a whole number, REAL, DOUBLE, NUMERIC a float, DATE, TIME or TIMESTAMP a date-time
// stored as ISO text, BLOB a blob), and from the stored values where a column has no declared
// type; a text longer than its declared size widens the field so no value is cut.
//
// Thread-compatible: the handle is opened without SQLite's own mutex, so one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "db/connection.h"
#include "db/sql_text.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dlv::db {

class SqliteConnection final : public Connection {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  // `path` is a file path or ":memory:". Throws DbError when it cannot be opened.
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection() override;

  Dialect dialect() const override { return Dialect::SQLite; }
  std::int64_t execute(std::string_view sql, const Params& params = {}) override;
  DataPacket query(std::string_view sql, const Params& params = {}) override;
  // Refuses a statement that sqlite3_stmt_readonly does not call read-only.
  DataPacket queryReadOnly(std::string_view sql, const Params& params = {}) override;
  // Reads each cell straight into its field, converting only what is not stored as the field's
  // type (the screens' reads, where shaping after the query cost as much as the query).
  DataPacket queryInto(std::string_view sql, const Params& params,
                       const std::vector<FieldDef>& fields) override;
  void queryViews(std::string_view sql, const Params& params, const std::vector<FieldDef>& fields,
                  const RowHandler& onRow) override;
  void begin() override;
  void commit() override;
  void rollback() override;
  bool inTransaction() const override;

  const std::string& path() const { return path_; }

 private:
  class Statement;
  struct CachedStatement;  // sqlite_connection.cpp
  static constexpr std::size_t kStatementCacheSize = 256;
  [[noreturn]] void failWith(std::string text, std::string_view sql, std::string code = {});
  void runPlain(const char* sql);
  template <class Rows>
  void readShaped(std::string_view sql, const Params& params, const std::vector<FieldDef>& fields,
                  Rows& rows);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool utf8Storage_ = false;
  // Prepared statements by SQL text, kept for the connection's life (SQLite prepares them again
  // by itself after a schema change).
  std::unordered_map<std::string, std::unique_ptr<CachedStatement>> cache_;
};

}  // namespace dlv::db
