/*
 * Holds the part of a database session that does not depend on the driver: default reading calls,
 * error texts, named parameters, the transaction guard and the choice of driver. The default reads
 * form a chain, queryViews over queryInto over query, so a driver that overrides a lower one also
 * changes those above it.
 */
#include "db/connection.h"

#include <cctype>
#include <cstdio>

#include "core/text_util.h"
#include "db/postgres_connection.h"
#include "db/result_shape.h"
#include "db/sqlite_connection.h"

namespace dlv::db {

// Refuses instead of falling back on query(), which could run a statement that writes.
DataPacket Connection::queryReadOnly(std::string_view sql, const Params&) {
  throw DbError(
      std::string("read-only queries are not supported by the ") + dialectName(dialect()) + " driver", sql);
}

DataPacket Connection::queryInto(std::string_view sql, const Params& params,
                                 const std::vector<FieldDef>& fields) {
  return shapeResult(query(sql, params), fields);
}

void Connection::queryViews(std::string_view sql, const Params& params, const std::vector<FieldDef>& fields,
                            const RowHandler& onRow) {
  const DataPacket packet = queryInto(sql, params, fields);
  // One set of views serves all rows and is refilled for each, so changes made by onRow do not
  // reach the next row.
  std::vector<CellView> views(fields.size());
  for (const PacketRow& row : packet.rows) {
    for (std::size_t f = 0; f < fields.size(); ++f) views[f] = CellView::of(row.values[f]);
    onRow(views);
  }
}

const char* dialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite:
      return "SQLite";
    case Dialect::PostgreSQL:
      return "PostgreSQL";
  }
  return "unknown";
}

std::string firstLineOf(std::string_view sql) {
  constexpr std::size_t kMaxLength = 160;
  std::string text = trim(sql);
  const std::size_t eol = text.find_first_of("\r\n");
  // The first trim removed leading line breaks, so this line is not empty; the second drops blanks
  // before the break.
  if (eol != std::string::npos) text = trim(text.substr(0, eol)) + " ...";
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength) + " ...";
  return text;
}

namespace {
std::string composeMessage(const std::string& databaseText, const std::string& statementLine) {
  if (statementLine.empty()) return databaseText;
  return databaseText + " [statement: " + statementLine + "]";
}
}  // namespace

// The base is built before the members, so the message reads databaseText before it is moved away.
DbError::DbError(std::string databaseText, std::string_view statement, std::string code)
    : std::runtime_error(composeMessage(databaseText, firstLineOf(statement))),
      databaseText_(std::move(databaseText)),
      statementLine_(firstLineOf(statement)),
      code_(std::move(code)) {}

Params::Params(std::initializer_list<std::pair<std::string, Variant>> values) {
  // For a name given twice, in whatever letter case, the last value wins.
  for (const auto& [name, value] : values) set(name, value);
}

Variant& Params::operator[](std::string_view name) {
  for (auto& entry : values_) {
    if (equalsIgnoreCase(entry.first, name)) return entry.second;
  }
  // Adding a name may move the entries, so references from here and pointers from find() hold only
  // until the next new name.
  values_.emplace_back(std::string(name), Variant());
  return values_.back().second;
}

const Variant* Params::find(std::string_view name) const {
  for (const auto& entry : values_) {
    if (equalsIgnoreCase(entry.first, name)) return &entry.second;
  }
  return nullptr;
}

void Params::clearValues() {
  for (auto& entry : values_) entry.second = Variant();
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  // If begin() throws, the object was never constructed and its destructor does not run, so
  // nothing is rolled back.
  connection_.begin();
  open_ = true;
}

Transaction::~Transaction() {
  // The transaction may have been ended on the connection directly; rollback() would then throw.
  if (!open_ || !connection_.inTransaction()) return;
  try {
    connection_.rollback();
  } catch (const std::exception& e) {
    // A destructor cannot pass the failure on; the connection keeps it in lastError() too.
    std::fprintf(stderr, "dlv::db::Transaction: rollback on scope exit failed: %s\n", e.what());
  }
}

void Transaction::commit() {
  if (!open_) throw DbError("Transaction::commit: the transaction is no longer open", {});
  connection_.commit();  // on failure the transaction stays ours, and scope exit rolls it back
  open_ = false;
}

void Transaction::rollback() {
  if (!open_) throw DbError("Transaction::rollback: the transaction is no longer open", {});
  // Cleared first, unlike in commit(), so that a failed rollback is not tried again on scope exit.
  open_ = false;
  connection_.rollback();
}

bool isPostgresTarget(std::string_view target) {
  const std::string text = lowerCase(trim(target));
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) return true;
  // libpq key=value form: the first word is one of the usual connection keywords.
  static constexpr std::string_view kKeywords[] = {"host",     "hostaddr",       "port",    "dbname",
                                                   "user",     "password",       "service", "sslmode",
                                                   "passfile", "connect_timeout"};
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = trim(text.substr(0, eq));
  for (std::string_view keyword : kKeywords) {
    if (key == keyword) return true;
  }
  return false;
}

std::unique_ptr<Connection> openConnection(const std::string& target) {
  // The driver gets the target as written; the lower-case copy serves only the test, as passwords
  // and paths depend on letter case.
  if (isPostgresTarget(target)) return std::make_unique<PostgresConnection>(target);
  return std::make_unique<SqliteConnection>(target);
}

}  // namespace dlv::db
