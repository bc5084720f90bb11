/*
 * Runs SQL on one libpq connection and turns text-format results into typed packets. Statements
 * pass through run, which rewrites named parameters to numbered ones, encodes the values as text
 * and turns a failure into a DbError that is also recorded as the connection's last error. The
 * session settings made in the constructor are a precondition for the parsing in query, which
 * expects ISO dates in UTC. Transaction state is not stored here but asked of libpq each time, so
 * begin, commit, rollback and queryReadOnly also see a transaction opened through execute.
 */
#include "db/postgres_connection.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/text_util.h"
#include "db/sql_text.h"

namespace dlv::db {
namespace {

// Type OIDs of the built-in types the driver converts (fixed in every PostgreSQL release).
constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700;

// Takes the place of libpq's default processor, which prints server notices and warnings to
// stderr.
void ignoreNotice(void*, const char*) {}

// libpq messages end in a newline, and an absent error field comes back as a null pointer. Null
// becomes an empty text, which run uses as the signal to try the next source of a message.
std::string trimmed(const char* text) { return text == nullptr ? std::string() : trim(text); }

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 becomes "0.1" whatever the locale. Such a text is far shorter than 64 characters, so the
// buffer cannot run out.
std::string formatFloat(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Writes PostgreSQL's hex form of bytea: a backslash and x, then two digits per byte, so the bytes
// 0A FF become \x0aff. Zero bytes thus survive in a NUL-terminated parameter. The loop variable is
// unsigned so that bytes from 0x80 up give a valid digit index.
std::string hexBytea(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\\x";
  text.reserve(2 + bytes.size() * 2);
  for (unsigned char c : bytes) {
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 0x0f]);
  }
  return text;
}

// "2026-12-18", "2026-12-18 10:30:00", "2026-12-18 10:30:00.123456", "...+00" (session zone UTC).
std::optional<DateTime> parsePgTimestamp(std::string_view text) {
  // Reads up to six fixed-width numbers and stops when the text ends or the expected separator is
  // missing. "2026-12-18" stops with a count of 3, a full timestamp with 6. A five-digit year
  // stops after its first four digits with a count of 1 and is rejected below.
  int parts[6] = {0, 0, 0, 0, 0, 0};
  const std::size_t widths[6] = {4, 2, 2, 2, 2, 2};
  const char separators[6] = {'-', '-', ' ', ':', ':', '\0'};
  std::size_t pos = 0;
  int count = 0;
  for (int i = 0; i < 6; ++i) {
    if (pos + widths[i] > text.size()) break;
    const auto r = std::from_chars(text.data() + pos, text.data() + pos + widths[i], parts[i]);
    if (r.ec != std::errc() || r.ptr != text.data() + pos + widths[i]) return std::nullopt;
    pos += widths[i];
    count = i + 1;
    // The test for the last field comes first, so the '\0' placeholder is never compared and pos
    // stays on whatever follows the seconds.
    if (i == 5 || pos >= text.size() || text[pos] != separators[i]) break;
    ++pos;
  }
  // Only a whole date or a whole date and time is accepted; a text that ends after the minutes
  // gives 5 and is refused.
  if (count != 3 && count != 6) return std::nullopt;
  // Keeps three fraction digits, drops the rest without rounding and fills up short ones:
  // ".123456" gives 123 and ".5" gives 500.
  int millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
      if (digits < 3) millis = millis * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    for (; digits < 3; ++digits) millis *= 10;
  }
  if (pos < text.size() && text[pos] != '+' && text[pos] != '-') return std::nullopt;  // "BC", "infinity"
  // fromParts rejects parts it cannot represent by throwing; the empty result lets query report
  // the column and row instead.
  try {
    return DateTime::fromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], millis);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Column names arrive folded to lower case for unquoted identifiers; the house spells them upper case.
std::string columnName(const char* name) {
  // One upper-case letter shows that the name was quoted, so it is kept as written: "cdfilial"
  // becomes "CDFILIAL", but "CdFilial" stays.
  std::string text = name;
  for (char c : text) {
    if (std::isupper(static_cast<unsigned char>(c)) != 0) return text;
  }
  return upperCase(text);
}

}  // namespace

void PostgresConnection::ResultDeleter::operator()(pg_result* result) const { PQclear(result); }

PostgresConnection::PostgresConnection(const std::string& conninfo) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    // The connection string may hold a password, so only the server's answer is reported.
    std::string text = conn_ != nullptr ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    // PQconnectdb returns an object even when connecting fails, and it must be released. The
    // message is copied before this because it belongs to that object.
    PQfinish(conn_);
    conn_ = nullptr;
    throw DbError("cannot connect to PostgreSQL: " + text, {});
  }
  PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
  // The destructor does not run for an object whose constructor throws, so the handler has to
  // close the connection itself.
  try {
    if (PQsetClientEncoding(conn_, "UTF8") != 0)
      failWith(trimmed(PQerrorMessage(conn_)), "SET client_encoding");
    runPlain("SET DateStyle TO ISO");
    runPlain("SET TimeZone TO 'UTC'");
    // Makes the server print floats with enough digits for query to read back the same value.
    runPlain("SET extra_float_digits TO 3");
  } catch (...) {
    PQfinish(conn_);
    conn_ = nullptr;
    throw;
  }
}

// If a transaction is still open, the server rolls it back when the session ends.
PostgresConnection::~PostgresConnection() {
  if (conn_ != nullptr) PQfinish(conn_);
}

// Records the error on the connection before throwing, so the last error and the exception carry
// the same text.
void PostgresConnection::failWith(std::string text, std::string_view sql, std::string code) {
  DbError error(std::move(text), sql, std::move(code));
  setLastError(error.databaseText());
  throw error;
}

void PostgresConnection::runPlain(const char* sql) { run(sql, {}, false); }

PostgresConnection::Result PostgresConnection::run(std::string_view sql, const Params& params,
                                                   bool expectRows) {
  detail::RewrittenSql rewritten;
  // Holds pointers to the values, not copies, so the caller's parameters must live until the
  // statement has been sent.
  std::vector<const Variant*> values;
  try {
    rewritten = detail::rewriteNamedParameters(sql, detail::PlaceholderStyle::DollarNumber);
    values = detail::parameterValues(rewritten, params, sql);
  } catch (const DbError& e) {
    setLastError(e.databaseText());
    throw;
  }

  // Parallel arrays for libpq: type 0 lets the server infer the type, a null pointer means SQL
  // NULL, and texts owns the characters the pointers refer to. They get their full size up front
  // because a growing vector would move the strings and leave pointers dangling.
  const std::size_t n = values.size();
  std::vector<Oid> types(n, 0);
  std::vector<std::string> texts(n);
  std::vector<const char*> pointers(n, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    const Variant& value = *values[i];
    switch (value.kind()) {
      case VariantKind::Null:
        // Skips the pointer assignment after the switch, so the entry remains null and untyped.
        continue;
      case VariantKind::Bool:
        types[i] = kBool;
        texts[i] = value.asBoolStrict() ? "t" : "f";
        break;
      case VariantKind::Int:
        types[i] = kInt8;
        texts[i] = std::to_string(value.toInt());
        break;
      case VariantKind::Float:
        types[i] = kFloat8;
        texts[i] = formatFloat(value.toFloat());
        break;
      case VariantKind::Text:
        // The server infers a text parameter's type from where it stands, as it does for a literal.
        texts[i] = value.textRef();
        // Text-format parameters end at the first NUL, so the server would otherwise receive a
        // shortened value without any error.
        if (texts[i].find('\0') != std::string::npos) {
          failWith("parameter :" + rewritten.names[i] + " holds a NUL character, which a text cannot store",
                   sql);
        }
        break;
      case VariantKind::DateTime:
        types[i] = kTimestamp;
        texts[i] = value.toDateTime().toIso();
        break;
      case VariantKind::Blob:
        types[i] = kBytea;
        texts[i] = hexBytea(value.blobRef().bytes);
        break;
      case VariantKind::Array:
      case VariantKind::Packet:
        failWith(std::string("parameter :") + rewritten.names[i] + " holds a value of kind " +
                     variantKindName(value.kind()) + ", which cannot be stored",
                 sql);
    }
    pointers[i] = texts[i].c_str();
  }

  // The null lengths and formats mark the parameters as text, and the final 0 requests text
  // results, which the conversions in query depend on. PQexecParams accepts only one statement per
  // call.
  Result result(PQexecParams(conn_, rewritten.text.c_str(), static_cast<int>(n), types.data(),
                             pointers.data(), nullptr, nullptr, 0));
  // No result object means that libpq could not send the command or ran out of memory, so only the
  // connection has a message.
  if (!result) failWith(trimmed(PQerrorMessage(conn_)), sql);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    // The primary message is preferred; a failure raised by libpq itself, such as a lost
    // connection, may lack that field, so the fuller texts serve as fallbacks.
    std::string text = trimmed(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
    if (text.empty()) text = trimmed(PQresultErrorMessage(result.get()));
    if (text.empty()) text = trimmed(PQerrorMessage(conn_));
    failWith(detail::withoutParameterValues(std::move(text), rewritten, values), sql,
             trimmed(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)));
  }
  if (expectRows && status != PGRES_TUPLES_OK) failWith("the statement returns no rows", sql);
  return result;
}

std::int64_t PostgresConnection::execute(std::string_view sql, const Params& params) {
  Result result = run(sql, params, false);
  // A SELECT reports the rows it returned; only writes count, as in the SQLite driver.
  if (std::string_view(PQcmdStatus(result.get())).starts_with("SELECT")) return 0;
  // For an UPDATE of three rows this is "3"; for statements without a row count, such as CREATE
  // TABLE, it is empty and 0 is returned. The text belongs to the result and must be read before
  // that is released.
  const char* count = PQcmdTuples(result.get());
  return count == nullptr || *count == '\0' ? 0 : std::strtoll(count, nullptr, 10);
}

// Works column by column: the column's type OID fixes the field type once, and that field type
// then selects the conversion for its cells.
DataPacket PostgresConnection::query(std::string_view sql, const Params& params) {
  Result result = run(sql, params, true);
  pg_result* res = result.get();
  const int columns = PQnfields(res);
  const int rows = PQntuples(res);

  DataPacket packet;
  packet.fields.resize(static_cast<std::size_t>(columns));
  packet.rows.resize(static_cast<std::size_t>(rows));
  for (auto& row : packet.rows) row.values.resize(static_cast<std::size_t>(columns));

  for (int c = 0; c < columns; ++c) {
    FieldDef& def = packet.fields[static_cast<std::size_t>(c)];
    def.name = columnName(PQfname(res, c));
    const Oid type = PQftype(res, c);
    switch (type) {
      case kBool:
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid:
        def.type = FieldType::Integer;
        break;
      case kFloat4:
      case kFloat8:
      // A numeric becomes a double, so digits beyond a double's precision are rounded.
      case kNumeric:
        def.type = FieldType::Float;
        break;
      case kDate:
      case kTimestamp:
      case kTimestamptz:
        def.type = FieldType::DateTime;
        break;
      case kBytea:
        def.type = FieldType::Blob;
        break;
      case kVarchar:
      case kBpchar: {
        def.type = FieldType::String;
        // A varchar(30) column reports 34, giving size 30; a varchar without a length reports -1,
        // giving 0.
        const int modifier = PQfmod(res, c);
        def.size = modifier >= 4 ? modifier - 4 : 0;  // the declared length travels as length + 4
        break;
      }
      // This is PostgreSQL's internal one-byte type; char(n) columns arrive as kBpchar.
      case kChar:
        def.type = FieldType::String;
        def.size = 1;
        break;
      case kName:
      case kText:
      default:
        def.type = FieldType::String;
        break;
    }

    for (int r = 0; r < rows; ++r) {
      // Must come before reading the value, because PQgetvalue returns an empty text for a null.
      // The skipped cell keeps its default Variant.
      if (PQgetisnull(res, r, c) != 0) continue;
      const char* text = PQgetvalue(res, r, c);
      const std::size_t length = static_cast<std::size_t>(PQgetlength(res, r, c));
      Variant& out = packet.rows[static_cast<std::size_t>(r)].values[static_cast<std::size_t>(c)];
      // Always throws, so the code after a call can rely on the value being valid. The message
      // gives the column and the row counted from 1, but not the cell's content.
      auto badValue = [&](const char* what) {
        failWith("column " + def.name + " of row " + std::to_string(r + 1) + " does not hold " + what, sql);
      };
      switch (def.type) {
        case FieldType::Integer: {
          if (type == kBool) {
            out = Variant(std::int64_t{text[0] == 't' ? 1 : 0});
            break;
          }
          std::int64_t value = 0;
          const auto parsed = std::from_chars(text, text + length, value);
          if (parsed.ec != std::errc() || parsed.ptr != text + length) badValue("a whole number");
          out = Variant(value);
          break;
        }
        case FieldType::Float: {
          double value = 0;
          const auto parsed = std::from_chars(text, text + length, value);
          // The whole text must be consumed, and a numeric too large for a double is reported here
          // as an error.
          if (parsed.ec != std::errc() || parsed.ptr != text + length) badValue("a number");
          out = Variant(value);
          break;
        }
        case FieldType::DateTime: {
          const std::optional<DateTime> value = parsePgTimestamp(std::string_view(text, length));
          if (!value) badValue("a date and time this system can represent");
          out = Variant(*value);
          break;
        }
        case FieldType::Blob: {
          std::size_t size = 0;
          // libpq allocates this buffer, so it is copied into the Blob and then released with
          // PQfreemem. The size is passed along because the bytes may contain zeros.
          unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
          if (bytes == nullptr) badValue("bytes");
          out = Variant(Blob{std::string(reinterpret_cast<const char*>(bytes), size)});
          PQfreemem(bytes);
          break;
        }
        case FieldType::String:
          out = Variant(std::string(text, length));
          break;
      }
    }
  }
  return packet;
}

DataPacket PostgresConnection::queryReadOnly(std::string_view sql, const Params& params) {
  // Inside an open transaction BEGIN would only raise a warning, and the ROLLBACK below would then
  // discard the caller's own work.
  if (inTransaction())
    failWith("a read-only query needs a transaction of its own, and one is already open", sql);
  runPlain("BEGIN READ ONLY");
  try {
    DataPacket packet = query(sql, params);
    runPlain("ROLLBACK");
    return packet;
  } catch (...) {
    // A failed statement leaves the transaction open in its error state, so it must be ended
    // before the connection can be used again. After a lost connection inTransaction is false, no
    // ROLLBACK is sent and the original error goes on to the caller.
    if (inTransaction()) runPlain("ROLLBACK");
    throw;
  }
}

void PostgresConnection::begin() {
  // The server answers a nested BEGIN with just a warning, which ignoreNotice drops, so the check
  // has to be made here.
  if (inTransaction()) failWith("begin: a transaction is already open", "BEGIN");
  runPlain("BEGIN");
}

// Reads the status directly because inTransaction does not tell a failed transaction from a
// healthy one.
void PostgresConnection::commit() {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  if (status == PQTRANS_IDLE) failWith("commit: no transaction is open", "COMMIT");
  if (status == PQTRANS_INERROR) {
    // The server would answer COMMIT with a silent rollback; say so instead.
    runPlain("ROLLBACK");
    failWith("commit: a statement of the transaction failed, so the transaction was rolled back", "COMMIT");
  }
  runPlain("COMMIT");
}

// Also accepts a transaction in its error state, which ROLLBACK ends.
void PostgresConnection::rollback() {
  if (!inTransaction()) failWith("rollback: no transaction is open", "ROLLBACK");
  runPlain("ROLLBACK");
}

// A failed transaction still counts as open, since it needs a ROLLBACK. A broken connection has an
// unknown status and counts as none. libpq tracks the status locally, so asking costs no round
// trip.
bool PostgresConnection::inTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

}  // namespace dlv::db
