#include "db/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/text_util.h"
#include "core/utf8.h"
#include "db/result_shape.h"
#include "db/sql_text.h"

namespace dlv::db {
namespace {

// A number as SQLite itself writes it as text (for the rare number stored in a text column).
std::string numberText(const Variant& number) {
  if (number.kind() == VariantKind::Int) return std::to_string(number.toInt());
  char buffer[64];
  sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", number.toFloat());
  return buffer;
}

// A stored value as text: texts and blobs taken as they are, numbers as SQLite writes them.
std::string storedText(Variant& stored) { return stored.isNumber() ? numberText(stored) : stored.takeText(); }

// Storage classes seen in a column, as bits.
enum Seen : unsigned { kSeenInt = 1, kSeenReal = 2, kSeenText = 4, kSeenBlob = 8 };
bool onlyTextOrNull(unsigned seen) { return (seen & ~unsigned{kSeenText}) == 0; }
bool onlyBlobsOrNull(unsigned seen) { return (seen & ~unsigned{kSeenBlob}) == 0; }

struct DeclaredType {
  enum Kind { None, Integer, Float, String, DateTime, Blob } kind = None;
  int size = 0;
};

DeclaredType declaredType(const char* decl) {
  if (decl == nullptr || *decl == '\0') return {};
  // Declared types are short ASCII words; a longer one is read by its first part.
  char upper[64];
  std::size_t length = 0;
  for (; decl[length] != '\0' && length + 1 < sizeof upper; ++length) {
    upper[length] = static_cast<char>(std::toupper(static_cast<unsigned char>(decl[length])));
  }
  upper[length] = '\0';
  const std::string_view type(upper, length);
  auto has = [type](const char* part) { return type.find(part) != std::string_view::npos; };
  DeclaredType result;
  if (has("DATE") || has("TIME")) {
    result.kind = DeclaredType::DateTime;
  } else if (has("INT") || has("BOOL")) {
    result.kind = DeclaredType::Integer;
  } else if (has("CHAR") || has("CLOB") || has("TEXT")) {
    result.kind = DeclaredType::String;
    const std::size_t open = type.find('(');
    if (open != std::string_view::npos) result.size = std::atoi(upper + open + 1);
  } else if (has("BLOB")) {
    result.kind = DeclaredType::Blob;
  } else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL")) {
    result.kind = DeclaredType::Float;
  }
  return result;
}

// SQLITE_TRANSIENT (SQLite copies the bytes) without the C cast of its macro.
sqlite3_destructor_type transientCopy() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): SQLite's own sentinel, never called
  return reinterpret_cast<sqlite3_destructor_type>(static_cast<std::intptr_t>(-1));
}

std::optional<dlv::DateTime> parseStoredDateTime(std::string_view text) {
  if (auto value = dlv::DateTime::parseIso(text)) return value;
  // "2026-12-18 10:30", as people write it in hand-made rows, is taken with zero seconds.
  if (text.size() == 16) return dlv::DateTime::parseIso(std::string(text) + ":00");
  return std::nullopt;
}

// A stored value that is not of its field's type, read as query() reads it (numbers in a text
// field as SQLite writes them, ISO texts of a date column as dates) and then converted.
// The bytes of a stored text or blob, valid until the statement moves on. The cells are read
// through their value objects: the column calls would check the statement and the error state
// once per call, and this handle is used by one thread at a time, which is all an unprotected
// value asks for.
//
// In a UTF-8 database a text's bytes are taken as a blob's: sqlite3_value_text would first copy
// each text read from a page into memory of its own, only to end it with a zero byte.
std::string_view storedView(sqlite3_value* stored, bool utf8Storage) {
  const void* data = utf8Storage || sqlite3_value_type(stored) == SQLITE_BLOB ? sqlite3_value_blob(stored)
                                                                              : sqlite3_value_text(stored);
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(stored));
  return data != nullptr ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

// A value as SQLite stored it.
Variant storedValue(sqlite3_value* stored, bool utf8Storage) {
  switch (sqlite3_value_type(stored)) {
    case SQLITE_INTEGER:
      return Variant(static_cast<std::int64_t>(sqlite3_value_int64(stored)));
    case SQLITE_FLOAT:
      return Variant(sqlite3_value_double(stored));
    case SQLITE_TEXT:
      return Variant(std::string(storedView(stored, utf8Storage)));
    case SQLITE_BLOB:
      return Variant(Blob{std::string(storedView(stored, utf8Storage))});
    default:
      return Variant();
  }
}

Variant convertStored(sqlite3_value* stored, bool utf8Storage, DeclaredType::Kind declared,
                      const FieldDef& field, std::size_t row, std::string_view sql) {
  Variant value = storedValue(stored, utf8Storage);
  if (value.kind() == VariantKind::Text && declared == DeclaredType::DateTime) {
    const auto parsed = parseStoredDateTime(value.textRef());
    if (!parsed) {
      throw DbError("field " + field.name + " of row " + std::to_string(row) +
                        ": the stored text is no ISO date and time",
                    sql);
    }
    value = Variant(*parsed);
  }
  try {
    if (field.type == FieldType::String && value.isNumber()) return Variant(numberText(value));
    return toFieldType(value, field.type);
  } catch (const std::exception& e) {
    throw ShapeError(shapeErrorText(field, row, e.what()));
  }
}

// A result column as the statement declares it.
struct ColumnShape {
  std::string name;
  DeclaredType declared;
};

std::vector<ColumnShape> readColumnShapes(sqlite3_stmt* stmt) {
  std::vector<ColumnShape> shapes(static_cast<std::size_t>(sqlite3_column_count(stmt)));
  for (std::size_t c = 0; c < shapes.size(); ++c) {
    shapes[c].name = sqlite3_column_name(stmt, static_cast<int>(c));
    shapes[c].declared = declaredType(sqlite3_column_decltype(stmt, static_cast<int>(c)));
  }
  return shapes;
}

}  // namespace

// The result column a declared field takes (-1: none) and the type the statement declares for it.
struct ColumnSource {
  int column = -1;
  DeclaredType::Kind declared = DeclaredType::None;
};

struct SqliteConnection::CachedStatement {
  detail::RewrittenSql rewritten;
  sqlite3_stmt* stmt = nullptr;
  bool inUse = false;
  // The result columns, read once per compilation: SQLite compiles a kept statement again by
  // itself after a schema change, and counts each time it does.
  std::vector<ColumnShape> columns;
  int columnsCompilation = -1;
  // The column each field of the last read under declared fields took, for those field names and
  // that compilation.
  std::vector<std::string> sourceNames;
  std::vector<ColumnSource> sources;
  int sourcesCompilation = -1;
};

namespace {

// The result column of each field's name (letter case ignored), -1 where none, with the type the
// statement declares for it.
std::vector<ColumnSource> columnSources(const std::vector<ColumnShape>& shapes,
                                        const std::vector<FieldDef>& fields) {
  std::vector<ColumnSource> source(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    for (std::size_t c = 0; c < shapes.size(); ++c) {
      if (shapes[c].name.size() == fields[f].name.size() &&
          equalsIgnoreCase(shapes[c].name, fields[f].name)) {
        source[f] = ColumnSource{static_cast<int>(c), shapes[c].declared.kind};
        break;
      }
    }
  }
  return source;
}

}  // namespace

// A prepared statement with its parameters bound. Statements are kept prepared per SQL text
// (preparing costs more than running most of the screens' queries); one not in use is reset and
// bound again, and a text already running (a nested call) gets a statement of its own.
class SqliteConnection::Statement {
 public:
  Statement(SqliteConnection& owner, std::string_view sql, const Params& params) : owner_(owner), sql_(sql) {
    const std::string key(sql);
    auto cached = owner_.cache_.find(key);
    if (cached != owner_.cache_.end() && !cached->second->inUse) {
      cached_ = cached->second.get();
      cached_->inUse = true;
    } else {
      prepareFresh(sql, cached == owner_.cache_.end() ? &key : nullptr);
    }
    try {
      values_ = detail::parameterValues(rewritten(), params, sql);
    } catch (const DbError& e) {
      owner_.setLastError(e.databaseText());
      throw;
    }
    for (std::size_t i = 0; i < values_.size(); ++i) {
      bind(static_cast<int>(i) + 1, *values_[i], rewritten().names[i]);
    }
  }

  ~Statement() {
    if (cached_ == nullptr) return;
    sqlite3_reset(cached_->stmt);
    sqlite3_clear_bindings(cached_->stmt);
    cached_->inUse = false;
  }

  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
  }

  sqlite3_stmt* get() const { return cached_ != nullptr ? cached_->stmt : stmt_.get(); }

  // The result columns; read after the first step, which compiles the statement again when needed.
  const std::vector<ColumnShape>& columns() {
    if (cached_ == nullptr) {
      columns_ = readColumnShapes(get());
      return columns_;
    }
    const int compilation = sqlite3_stmt_status(cached_->stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (cached_->columnsCompilation != compilation) {
      cached_->columns = readColumnShapes(cached_->stmt);
      cached_->columnsCompilation = compilation;
    }
    return cached_->columns;
  }

  // The result column of each field (columnSources), kept with a kept statement: the screens read
  // the same text under the same fields again and again.
  const std::vector<ColumnSource>& sources(const std::vector<FieldDef>& fields) {
    const std::vector<ColumnShape>& shapes = columns();
    if (cached_ == nullptr) {
      sources_ = columnSources(shapes, fields);
      return sources_;
    }
    bool same = cached_->sourcesCompilation == cached_->columnsCompilation &&
                cached_->sourceNames.size() == fields.size();
    for (std::size_t f = 0; same && f < fields.size(); ++f) same = cached_->sourceNames[f] == fields[f].name;
    if (!same) {
      cached_->sources = columnSources(shapes, fields);
      cached_->sourceNames.clear();
      for (const FieldDef& f : fields) cached_->sourceNames.push_back(f.name);
      cached_->sourcesCompilation = cached_->columnsCompilation;
    }
    return cached_->sources;
  }

 private:
  const detail::RewrittenSql& rewritten() const {
    return cached_ != nullptr ? cached_->rewritten : rewritten_;
  }

  // Prepares the text; when `cacheKey` is given and the text proved to be one good statement, the
  // prepared statement goes into the connection's cache and this object borrows it.
  void prepareFresh(std::string_view sql, const std::string* cacheKey) {
    try {
      rewritten_ = detail::rewriteNamedParameters(sql, detail::PlaceholderStyle::QuestionNumber);
    } catch (const DbError& e) {
      owner_.setLastError(e.databaseText());
      throw;
    }
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(owner_.db_, rewritten_.text.c_str(),
                                      static_cast<int>(rewritten_.text.size()), &raw, &tail);
    stmt_.reset(raw);
    if (rc != SQLITE_OK) fail();
    if (!stmt_) owner_.failWith("the statement is empty", sql);
    if (tail != nullptr && !trim(tail).empty()) {
      owner_.failWith("only one statement may be run per call", sql);
    }
    if (cacheKey == nullptr || owner_.cache_.size() >= kStatementCacheSize) return;
    auto entry = std::make_unique<CachedStatement>();
    entry->rewritten = std::move(rewritten_);
    entry->stmt = stmt_.release();
    entry->inUse = true;
    cached_ = entry.get();
    owner_.cache_.emplace(*cacheKey, std::move(entry));
  }
  void bind(int index, const Variant& value, const std::string& name) {
    int rc = SQLITE_OK;
    switch (value.kind()) {
      case VariantKind::Null:
        rc = sqlite3_bind_null(get(), index);
        break;
      case VariantKind::Bool:
        rc = sqlite3_bind_int(get(), index, value.asBoolStrict() ? 1 : 0);
        break;
      case VariantKind::Int:
        rc = sqlite3_bind_int64(get(), index, value.toInt());
        break;
      case VariantKind::Float:
        rc = sqlite3_bind_double(get(), index, value.toFloat());
        break;
      case VariantKind::Text: {
        const std::string& text = value.textRef();
        rc = sqlite3_bind_text64(get(), index, text.data(), text.size(), transientCopy(), SQLITE_UTF8);
        break;
      }
      case VariantKind::DateTime: {
        const std::string text = value.toDateTime().toIso();
        rc = sqlite3_bind_text64(get(), index, text.data(), text.size(), transientCopy(), SQLITE_UTF8);
        break;
      }
      case VariantKind::Blob: {
        const std::string& bytes = value.blobRef().bytes;
        // A null data pointer would bind NULL; an empty blob must stay an empty blob.
        rc = bytes.empty() ? sqlite3_bind_zeroblob(get(), index, 0)
                           : sqlite3_bind_blob64(get(), index, bytes.data(), bytes.size(), transientCopy());
        break;
      }
      case VariantKind::Array:
      case VariantKind::Packet:
        owner_.failWith(std::string("parameter :") + name + " holds a value of kind " +
                            variantKindName(value.kind()) + ", which cannot be stored",
                        sql_);
    }
    if (rc != SQLITE_OK) fail();
  }

  [[noreturn]] void fail() {
    owner_.failWith(detail::withoutParameterValues(sqlite3_errmsg(owner_.db_), rewritten(), values_), sql_,
                    std::to_string(sqlite3_extended_errcode(owner_.db_)));
  }

  SqliteConnection& owner_;
  std::string_view sql_;
  detail::RewrittenSql rewritten_;
  std::vector<const Variant*> values_;
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  CachedStatement* cached_ = nullptr;
  std::vector<ColumnShape> columns_;  // of a statement not kept
  std::vector<ColumnSource> sources_;
};

namespace {

// Whether the database keeps its texts as UTF-8 (a file made elsewhere may hold UTF-16).
bool storesUtf8(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &stmt, nullptr) != SQLITE_OK) return false;
  bool utf8 = false;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    utf8 = text != nullptr && std::string_view(text) == "UTF-8";
  }
  sqlite3_finalize(stmt);
  return utf8;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path) : path_(path) {
  // SQLite's memory statistics take a process-wide mutex on every allocation; nothing here reads
  // them. The setting only takes before SQLite's first use, so a later call changes nothing.
  static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)memoryStatistics;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open SQLite database '" + path + "': " + text, {}, std::to_string(rc));
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    runPlain("PRAGMA journal_mode=WAL");
    runPlain("PRAGMA synchronous=FULL");
    runPlain("PRAGMA foreign_keys=ON");
    utf8Storage_ = storesUtf8(db_);
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteConnection::~SqliteConnection() {
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry->stmt);
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void SqliteConnection::failWith(std::string text, std::string_view sql, std::string code) {
  DbError error(std::move(text), sql, std::move(code));
  setLastError(error.databaseText());
  throw error;
}

void SqliteConnection::runPlain(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    failWith(text, sql, std::to_string(sqlite3_extended_errcode(db_)));
  }
}

std::int64_t SqliteConnection::execute(std::string_view sql, const Params& params) {
  Statement statement(*this, sql, params);
  while (statement.step()) {
  }
  // Only statements that write count rows; sqlite3_changes keeps the last write's count otherwise.
  if (sqlite3_stmt_readonly(statement.get()) != 0) return 0;
  return sqlite3_changes64(db_);
}

DataPacket SqliteConnection::queryReadOnly(std::string_view sql, const Params& params) {
  {
    Statement statement(*this, sql, params);
    if (sqlite3_stmt_readonly(statement.get()) == 0)
      failWith("the statement could change the database, and a read-only query may only read", sql);
  }
  return query(sql, params);
}

DataPacket SqliteConnection::query(std::string_view sql, const Params& params) {
  Statement statement(*this, sql, params);
  sqlite3_stmt* stmt = statement.get();
  // The first step comes before the shape is read: a kept statement is compiled again there when
  // the schema changed since it was prepared ("SELECT *" of a widened table).
  bool more = statement.step();
  const std::vector<ColumnShape>& shapes = statement.columns();
  const int columns = static_cast<int>(shapes.size());
  const std::size_t width = shapes.size();

  // Values are read as SQLite stored them, each into its cell at once; the few that differ from
  // the type their column takes are converted afterwards.
  DataPacket packet;
  std::vector<unsigned> seen(width, 0);
  for (; more; more = statement.step()) {
    std::vector<Variant>& row = packet.rows.emplace_back().values;
    row.reserve(width);
    for (int c = 0; c < columns; ++c) {
      sqlite3_value* stored = sqlite3_column_value(stmt, c);
      switch (sqlite3_value_type(stored)) {
        case SQLITE_INTEGER:
          seen[static_cast<std::size_t>(c)] |= kSeenInt;
          break;
        case SQLITE_FLOAT:
          seen[static_cast<std::size_t>(c)] |= kSeenReal;
          break;
        case SQLITE_TEXT:
          seen[static_cast<std::size_t>(c)] |= kSeenText;
          break;
        case SQLITE_BLOB:
          seen[static_cast<std::size_t>(c)] |= kSeenBlob;
          break;
        default:
          break;
      }
      row.push_back(storedValue(stored, utf8Storage_));
    }
  }

  packet.fields.resize(width);
  for (std::size_t col = 0; col < width; ++col) {
    FieldDef& def = packet.fields[col];
    def.name = shapes[col].name;
    const DeclaredType declared = shapes[col].declared;
    const bool hasReal = (seen[col] & kSeenReal) != 0, hasText = (seen[col] & kSeenText) != 0,
               hasBlob = (seen[col] & kSeenBlob) != 0;
    const bool anyValue = seen[col] != 0;
    const bool onlyNumbers = !hasText && !hasBlob;

    switch (declared.kind) {
      case DeclaredType::DateTime:
        def.type = FieldType::DateTime;
        break;
      case DeclaredType::Blob:
        def.type = FieldType::Blob;
        break;
      case DeclaredType::String:
        def.type = hasBlob ? FieldType::Blob : FieldType::String;
        break;
      case DeclaredType::Integer:
      case DeclaredType::Float:
        if (!onlyNumbers) {
          def.type = hasBlob && !hasText ? FieldType::Blob : FieldType::String;
        } else if (hasReal || declared.kind == DeclaredType::Float) {
          def.type = FieldType::Float;
        } else {
          def.type = FieldType::Integer;
        }
        break;
      case DeclaredType::None:
        if (!anyValue || hasText) {
          def.type = FieldType::String;
        } else if (hasBlob) {
          def.type = FieldType::Blob;
        } else {
          def.type = hasReal ? FieldType::Float : FieldType::Integer;
        }
        break;
    }
    if (def.type == FieldType::String) def.size = declared.size;
    // Nothing to convert where every value already has the field's kind and no size can widen.
    const bool asStored = (def.type == FieldType::Integer) ||
                          (def.type == FieldType::Float && (seen[col] & kSeenInt) == 0) ||
                          (def.type == FieldType::Blob && onlyBlobsOrNull(seen[col])) ||
                          (def.type == FieldType::String && def.size <= 0 && onlyTextOrNull(seen[col]));
    if (!anyValue || asStored) continue;

    for (std::size_t r = 0; r < packet.rows.size(); ++r) {
      Variant& value = packet.rows[r].values[col];
      const VariantKind kind = value.kind();
      if (kind == VariantKind::Null) continue;
      switch (def.type) {
        case FieldType::Integer:
          break;  // only whole numbers were seen
        case FieldType::Float:
          if (kind == VariantKind::Int) value = Variant(static_cast<double>(value.toInt()));
          break;
        case FieldType::String: {
          if (kind != VariantKind::Text) value = Variant(storedText(value));
          // A stored text longer than its declared size widens the field rather than being cut.
          const std::string& text = value.textRef();
          if (def.size > 0 && text.size() > static_cast<std::size_t>(def.size)) {
            def.size = std::max(def.size, static_cast<int>(codePointCount(text)));
          }
          break;
        }
        case FieldType::Blob:
          if (kind != VariantKind::Blob) value = Variant(Blob{storedText(value)});
          break;
        case FieldType::DateTime: {
          std::optional<dlv::DateTime> parsed;
          if (kind == VariantKind::Text) parsed = parseStoredDateTime(value.textRef());
          if (!parsed) {
            failWith("column " + def.name + " of row " + std::to_string(r + 1) +
                         " does not hold an ISO date and time",
                     sql);
          }
          value = Variant(*parsed);
          break;
        }
      }
    }
  }
  return packet;
}

namespace {

// Where readShaped puts the cells of a row: Variants a packet keeps, or views of the statement's
// own bytes. `cell(f)` gives what receives field f's value, through null(), whole(), real(),
// text(), date(), blob() and converted() (a value read the slow way).
struct IntoPacket {
  DataPacket& packet;
  std::size_t width;
  std::vector<Variant>* row = nullptr;

  struct Cell {
    Variant& v;
    void null() { v = Variant(); }
    void whole(std::int64_t x) { v = Variant(x); }
    void real(double x) { v = Variant(x); }
    void text(std::string_view x) { v = Variant(x); }
    void date(DateTime x) { v = Variant(x); }
    void blob(std::string_view x) { v = Variant(Blob{std::string(x)}); }
    void converted(Variant&& x) { v = std::move(x); }
  };
  void begin() {
    row = &packet.rows.emplace_back().values;
    row->resize(width);
  }
  Cell cell(std::size_t f) { return Cell{(*row)[f]}; }
  void end() {}
};

struct IntoViews {
  const Connection::RowHandler& onRow;
  std::vector<CellView> views;
  // A value read the slow way needs a home for its bytes while its row is handled.
  std::vector<Variant> homes;

  struct Cell {
    CellView& v;
    Variant& home;
    void null() { v = CellView(); }
    void whole(std::int64_t x) { v = CellView::ofInt(x); }
    void real(double x) { v = CellView::ofFloat(x); }
    void text(std::string_view x) { v = CellView::ofText(x); }
    void date(DateTime x) { v = CellView::ofDate(x); }
    void blob(std::string_view x) { v = CellView::ofBlob(x); }
    void converted(Variant&& x) {
      home = std::move(x);
      v = CellView::of(home);
    }
  };
  void begin() {}
  Cell cell(std::size_t f) { return Cell{views[f], homes[f]}; }
  void end() { onRow(views); }
};

}  // namespace

// Reads the rows of `sql` under `fields` into `rows` (IntoPacket, IntoViews).
template <class Rows>
void SqliteConnection::readShaped(std::string_view sql, const Params& params,
                                  const std::vector<FieldDef>& fields, Rows& rows) {
  Statement statement(*this, sql, params);
  sqlite3_stmt* stmt = statement.get();
  bool more = statement.step();
  const std::vector<ColumnSource>& source = statement.sources(fields);

  for (std::size_t rowNumber = 1; more; more = statement.step(), ++rowNumber) {
    rows.begin();
    for (std::size_t f = 0; f < fields.size(); ++f) {
      auto cell = rows.cell(f);
      if (source[f].column < 0) {
        cell.null();
        continue;
      }
      sqlite3_value* stored = sqlite3_column_value(stmt, source[f].column);
      const int type = sqlite3_value_type(stored);
      const FieldType wanted = fields[f].type;
      const DeclaredType::Kind declared = source[f].declared;
      // The cells stored as their field's type, which are nearly all of them.
      if (type == SQLITE_NULL) {
        cell.null();
        continue;
      }
      if (type == SQLITE_TEXT && wanted == FieldType::String && declared != DeclaredType::DateTime) {
        cell.text(storedView(stored, utf8Storage_));
        continue;
      }
      if (wanted == FieldType::Float && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
        cell.real(sqlite3_value_double(stored));
        continue;
      }
      if (wanted == FieldType::Integer && type == SQLITE_INTEGER) {
        cell.whole(static_cast<std::int64_t>(sqlite3_value_int64(stored)));
        continue;
      }
      if (wanted == FieldType::DateTime && type == SQLITE_TEXT) {
        if (auto value = parseStoredDateTime(storedView(stored, utf8Storage_))) {
          cell.date(*value);
          continue;
        }
      }
      if (wanted == FieldType::Blob && type == SQLITE_BLOB) {
        cell.blob(storedView(stored, utf8Storage_));
        continue;
      }
      // Anything else is read as query() reads it, then converted as a shaped result is.
      cell.converted(convertStored(stored, utf8Storage_, declared, fields[f], rowNumber, sql));
    }
    rows.end();
  }
}

DataPacket SqliteConnection::queryInto(std::string_view sql, const Params& params,
                                       const std::vector<FieldDef>& fields) {
  DataPacket packet;
  packet.fields = fields;
  IntoPacket rows{packet, fields.size()};
  readShaped(sql, params, fields, rows);
  return packet;
}

void SqliteConnection::queryViews(std::string_view sql, const Params& params,
                                  const std::vector<FieldDef>& fields, const RowHandler& onRow) {
  IntoViews rows{onRow, std::vector<CellView>(fields.size()), std::vector<Variant>(fields.size())};
  readShaped(sql, params, fields, rows);
}

void SqliteConnection::begin() {
  if (inTransaction()) failWith("begin: a transaction is already open", "BEGIN");
  // IMMEDIATE takes the write lock now, so a writer never fails half-way on a lock upgrade.
  runPlain("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() {
  if (!inTransaction()) failWith("commit: no transaction is open", "COMMIT");
  runPlain("COMMIT");
}

void SqliteConnection::rollback() {
  if (!inTransaction()) failWith("rollback: no transaction is open", "ROLLBACK");
  runPlain("ROLLBACK");
}

bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace dlv::db
