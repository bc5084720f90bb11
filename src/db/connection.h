// Connection: one database session, SQLite or PostgreSQL, behind one interface.
//
// Contract:
// - SQL texts name their parameters as :NAME (letters, digits, underscore; letter case ignored,
//   so :cdfilial and :CDFILIAL are the same parameter). A name inside a string literal, a quoted
//   identifier or a comment is text, not a parameter; "::" (a PostgreSQL cast) is never one.
// - Parameter values are always bound, never written into the SQL text. Null, boolean, whole
//   number, float, text, date-time and blob values are accepted; a date-time is stored as ISO
//   text ("2026-12-18T10:30:00") in SQLite and as a timestamp in PostgreSQL.
// - Every parameter the text names must have a value (a null value counts); a value whose name
//   the text does not use is ignored, so one parameter set can serve texts of several dialects.
// - One statement per call: a text holding a second statement is refused.
// - query() returns the rows as a DataPacket whose field definitions come from the result
//   columns (types mapped to FieldType, text sizes where the database knows them).
// - A failure throws DbError with the database's own message and the first line of the
//   statement; parameter values never appear in an error (they may hold passwords).
//
// Thread safety: a Connection is thread-compatible. One thread at a time may use it; distinct
// connections may be used from distinct threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_view.h"
#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv::db {

enum class Dialect { SQLite, PostgreSQL };
const char* dialectName(Dialect dialect);

// A failure reported by the database (or by the driver on the database's behalf).
class DbError : public std::runtime_error {
 public:
  // `databaseText` is the database's own message; `statement` the SQL text it concerns (only its
  // first line is kept); `code` the database's error code (SQLSTATE, or SQLite's extended code).
  DbError(std::string databaseText, std::string_view statement, std::string code = {});

  const std::string& databaseText() const { return databaseText_; }
  const std::string& statementLine() const { return statementLine_; }
  const std::string& code() const { return code_; }

 private:
  std::string databaseText_;
  std::string statementLine_;
  std::string code_;
};

// The first line of a statement, trimmed and cut to a readable length, for error context.
std::string firstLineOf(std::string_view sql);

// Named parameter values; names compare without regard to letter case and keep their first spelling.
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<std::pair<std::string, Variant>> values);

  // The value of `name`, created null when absent.
  Variant& operator[](std::string_view name);
  void set(std::string_view name, Variant value) { (*this)[name] = std::move(value); }
  // Null when absent.
  const Variant* find(std::string_view name) const;
  bool empty() const { return values_.empty(); }
  std::size_t size() const { return values_.size(); }
  const std::vector<std::pair<std::string, Variant>>& entries() const { return values_; }
  // Every value back to null, names kept.
  void clearValues();

 private:
  std::vector<std::pair<std::string, Variant>> values_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Dialect dialect() const = 0;

  // Runs a statement that returns no rows; the number of rows it inserted, changed or deleted.
  virtual std::int64_t execute(std::string_view sql, const Params& params = {}) = 0;
  // Runs a statement that returns rows.
  virtual DataPacket query(std::string_view sql, const Params& params = {}) = 0;
  // Runs a statement that returns rows and changes nothing: a statement that could write is
  // refused with DbError before it runs (SQLite asks the compiled statement; PostgreSQL runs it
  // in a read-only transaction of its own, so it may not be called inside an open transaction).
  // For SQL that does not come from this program's own code, such as report definitions.
  virtual DataPacket queryReadOnly(std::string_view sql, const Params& params = {});
  // The same, its rows read under `fields` as db::shapeResult reads them (result_shape.h): the
  // caller's field names, types and sizes. Throws ShapeError for a value that cannot be converted.
  // Drivers may read straight into the fields; by default the result is shaped after the query.
  virtual DataPacket queryInto(std::string_view sql, const Params& params,
                               const std::vector<FieldDef>& fields);
  // The rows of queryInto one at a time, as views of their cells where the driver holds them: a
  // view is valid until `onRow` returns, which may change the views (to put in cells it forms
  // itself) but keeps nothing of them. Readers that write each row on at once so copy no cell.
  // By default the result is read whole first.
  using RowHandler = std::function<void(std::span<CellView> cells)>;
  virtual void queryViews(std::string_view sql, const Params& params, const std::vector<FieldDef>& fields,
                          const RowHandler& onRow);

  // Explicit transactions; without one every statement commits on its own. begin() inside an
  // open transaction, and commit() or rollback() outside one, throw DbError.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool inTransaction() const = 0;

  // The database's message of the last failed call on this connection; empty when none failed yet.
  const std::string& lastError() const { return lastError_; }

 protected:
  void setLastError(std::string text) { lastError_ = std::move(text); }

 private:
  std::string lastError_;
};

// Begins a transaction; rolls it back on destruction unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();
  bool open() const { return open_; }

 private:
  Connection& connection_;
  bool open_ = false;
};

// Opens a connection from a target text: "postgresql://..." / "postgres://..." or libpq
// key=value pairs ("host=127.0.0.1 dbname=dlv") open PostgreSQL; anything else is the path of
// a SQLite database file (":memory:" for a private in-memory database).
std::unique_ptr<Connection> openConnection(const std::string& target);
bool isPostgresTarget(std::string_view target);

}  // namespace dlv::db
