// What only one of the drivers does: SQLite's file settings and stored forms, PostgreSQL's type
// conversions, and the choice of driver from a target text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "db/db_backends.h"
#include "db/sql_text.h"

namespace dlv::db {
namespace {

using ::testing::HasSubstr;

// Inside dlv::db the name testing finds dlv::db::testing, so gtest's own namespace has to be
// written ::testing. Each test has its own file, so several can create a table called T.
class SqliteDriverTest : public testing::DbTest<testing::SqliteBackend> {};

TEST_F(SqliteDriverTest, FileRunsInWalModeWithFullSyncAndForeignKeys) {
  // WAL mode is recorded in the database file, but synchronous, foreign_keys and busy_timeout
  // belong to the connection and have to be set on each one. The lookup tests count on
  // foreign_keys when they expect a dangling reference to be refused.
  EXPECT_EQ(db().query("PRAGMA journal_mode").rows.at(0).values.at(0), Variant("wal"));
  EXPECT_EQ(db().query("PRAGMA synchronous").rows.at(0).values.at(0), Variant(2));  // FULL
  EXPECT_EQ(db().query("PRAGMA foreign_keys").rows.at(0).values.at(0), Variant(1));
  EXPECT_EQ(db().query("PRAGMA busy_timeout").rows.at(0).values.at(0),
            Variant(SqliteConnection::kBusyTimeoutMs));
}

TEST_F(SqliteDriverTest, DateTimeIsStoredAsIsoText) {
  db().execute("CREATE TABLE T (DT TIMESTAMP)");
  db().execute("INSERT INTO T VALUES (:D)", {{"D", DateTime::fromParts(2026, 12, 18, 10, 30, 0, 250)}});
  // typeof() shows the storage class SQLite really used. CAST turns DT into an expression without
  // a declared type, so the stored characters come back as text instead of being read as a
  // DateTime.
  const DataPacket packet = db().query("SELECT typeof(DT) AS K, CAST(DT AS TEXT) AS S FROM T");
  EXPECT_EQ(packet.rows.at(0).values.at(0), Variant("text"));
  EXPECT_EQ(packet.rows.at(0).values.at(1), Variant("2026-12-18T10:30:00.250"));
}

TEST_F(SqliteDriverTest, HandWrittenDatesAreRead) {
  db().execute("CREATE TABLE T (ID INTEGER, DT DATETIME)");
  db().execute("INSERT INTO T VALUES (1, '2026-12-18'), (2, '2026-12-18 10:30:15'), (3, '2026-12-18 10:30')");
  const DataPacket packet = db().query("SELECT DT FROM T ORDER BY ID");
  EXPECT_EQ(packet.rows.at(0).values.at(0), Variant(DateTime::fromParts(2026, 12, 18)));
  EXPECT_EQ(packet.rows.at(1).values.at(0), Variant(DateTime::fromParts(2026, 12, 18, 10, 30, 15)));
  EXPECT_EQ(packet.rows.at(2).values.at(0), Variant(DateTime::fromParts(2026, 12, 18, 10, 30)));
}

TEST_F(SqliteDriverTest, NonDateInDateColumnIsReportedByColumn) {
  db().execute("CREATE TABLE T (DTHRX TIMESTAMP)");
  // SQLite accepts any text in a TIMESTAMP column, so the insert succeeds and the bad value comes
  // to light only when the driver converts it on reading.
  db().execute("INSERT INTO T VALUES ('tomorrow')");
  try {
    db().query("SELECT DTHRX FROM T");
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr("DTHRX"));
  }
}

TEST_F(SqliteDriverTest, ColumnsWithoutDeclaredTypeTakeTheKindOfTheirValues) {
  const DataPacket packet = db().query("SELECT 1 AS I, 1.5 AS F, 'a' AS S, x'00ff' AS B, NULL AS N");
  // Expressions have no declared type, so the kind has to come from the value. NULL has no kind to
  // offer and ends as String.
  const FieldType expected[] = {FieldType::Integer, FieldType::Float, FieldType::String, FieldType::Blob,
                                FieldType::String};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(packet.fields.at(i).type, expected[i]) << packet.fields[i].name;
  EXPECT_EQ(packet.rows.at(0).values.at(3), Variant(Blob{std::string("\0\xff", 2)}));
}

TEST_F(SqliteDriverTest, TextLongerThanDeclaredSizeWidensTheField) {
  // SQLite does not enforce the length in VARCHAR(2) and stores all five characters, so reporting
  // the declared 2 would make the field smaller than its own data.
  db().execute("CREATE TABLE T (CD VARCHAR(2))");
  db().execute("INSERT INTO T VALUES ('abcde')");
  EXPECT_EQ(db().query("SELECT CD FROM T").fields.at(0).size, 5);
}

// Statements are kept prepared per text: a kept statement must not carry over bindings, a failure
// or the shape of a table changed since it was prepared.
TEST_F(SqliteDriverTest, KeptStatementsStartCleanEachTime) {
  db().execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
  const char* insert = "INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)";
  db().execute(insert, {{"ID", Variant(1)}, {"NAME", Variant("um")}});
  // The key exists already, so this run fails. The failure must leave the kept statement reusable,
  // because the next line executes the same text with other bindings.
  EXPECT_THROW(db().execute(insert, {{"ID", Variant(1)}, {"NAME", Variant("de novo")}}), DbError);
  db().execute(insert, {{"ID", Variant(2)}, {"NAME", Variant()}});
  const char* select = "SELECT * FROM T WHERE ID >= :ID ORDER BY ID";
  EXPECT_EQ(db().query(select, {{"ID", Variant(1)}}).rows.size(), 2u);
  const DataPacket second = db().query(select, {{"ID", Variant(2)}});
  ASSERT_EQ(second.rows.size(), 1u);
  EXPECT_TRUE(second.rows[0].values[1].isNull());
  // The text of the select stays the same, but its * now covers three columns, so the kept
  // statement has to be compiled again. Rows older than the ALTER read the default, 7.
  db().execute("ALTER TABLE T ADD COLUMN EXTRA INTEGER DEFAULT 7");
  const DataPacket widened = db().query(select, {{"ID", Variant(1)}});
  ASSERT_EQ(widened.fields.size(), 3u);
  EXPECT_EQ(widened.rows[0].values[2], Variant(7));
  // A query left in the middle of a transaction does not keep the database locked.
  {
    Transaction t(db());
    db().query(select, {{"ID", Variant(1)}});
    t.rollback();
  }
  db().execute(insert, {{"ID", Variant(3)}, {"NAME", Variant("tres")}});
  EXPECT_EQ(db().query(select, {{"ID", Variant(0)}}).rows.size(), 3u);
}

// Numbers are read as numbers; one that lands in a text field reads as SQLite writes it.
TEST_F(SqliteDriverTest, NumbersInATextFieldReadAsSqliteWritesThem) {
  db().execute("CREATE TABLE T (ID INTEGER, V)");
  db().execute(
      "INSERT INTO T VALUES (1, 1), (2, 2.5), (3, 'x'), (4, 1e20), (5, 0.1), (6, -3.0), (7, 1234567890123)");
  const DataPacket p = db().query("SELECT V, CAST(V AS TEXT) AS S FROM T ORDER BY ID");
  ASSERT_EQ(p.fields[0].type, FieldType::String);
  // CAST makes SQLite write each number itself, which gives the expected text: the integer 1
  // becomes 1, while the real -3.0 keeps its decimal part.
  for (std::size_t r = 0; r < p.rows.size(); ++r) EXPECT_EQ(p.rows[r].values[0], p.rows[r].values[1]) << r;
  const DataPacket numbers = db().query("SELECT ID, ID * 1.5 AS H FROM T WHERE ID < 3 ORDER BY ID");
  EXPECT_EQ(numbers.rows[1].values[0], Variant(2));
  EXPECT_EQ(numbers.rows[1].values[1], Variant(3.0));
}

// A file made elsewhere may keep its texts as UTF-16: they still read as the UTF-8 they stand for.
TEST(SqliteDriver, TextsOfAUtf16DatabaseReadAsTheyWereWritten) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("dlv_utf16_" + std::to_string(::getpid()) + ".sqlite"))
          .string();
  std::filesystem::remove(path);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "PRAGMA encoding = 'UTF-16le'; CREATE TABLE T (ID INTEGER, TX VARCHAR(20), BL BLOB);"
                         " INSERT INTO T VALUES (1, 'Manutenção', x'00ff'), (2, '', NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  {
    SqliteConnection connection(path);
    const char* sql = "SELECT TX, BL FROM T ORDER BY ID";
    const std::vector<FieldDef> fields = {{"TX", FieldType::String, 20, false, ""},
                                          {"BL", FieldType::Blob, 0, false, ""}};
    const std::vector<Variant> expected = {"Manutenção", Variant(Blob{std::string("\0\xff", 2)}), "",
                                           Variant()};
    const DataPacket plain = connection.query(sql);
    const DataPacket into = connection.queryInto(sql, {}, fields);
    std::vector<Variant> seen;
    connection.queryViews(sql, {}, fields, [&](std::span<CellView> cells) {
      for (const CellView& cell : cells) seen.push_back(cell.toVariant());
    });
    ASSERT_EQ(plain.rows.size(), 2u);
    ASSERT_EQ(into.rows.size(), 2u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The expected list is flat, two cells to a row: i = 2 is row 1, column 0, the empty text,
      // and i = 3 is row 1, column 1, the NULL.
      EXPECT_EQ(plain.rows[i / 2].values[i % 2], expected[i]) << i;
      EXPECT_EQ(into.rows[i / 2].values[i % 2], expected[i]) << i;
      EXPECT_EQ(seen.at(i), expected[i]) << i;
    }
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
}

TEST(SqliteDriver, UnopenablePathNamesThePath) {
  try {
    SqliteConnection connection("/nonexistent-dir/sub/x.sqlite");
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr("/nonexistent-dir/sub/x.sqlite"));
  }
}

// Without a server the base SetUp skips, and gtest then does not run the test body, so the tests
// below use db() without checking for null.
class PostgresDriverTest : public testing::DbTest<testing::PostgresBackend> {};

TEST_F(PostgresDriverTest, ServerTypesAreConverted) {
  db().execute(
      "CREATE TABLE T (B BOOLEAN, S SMALLINT, N NUMERIC(12,4), R REAL, C CHAR(3), V VARCHAR(7), X TEXT, "
      "D DATE, Z TIMESTAMPTZ, U TIMESTAMP)");
  db().execute(
      "INSERT INTO T VALUES (true, 7, 1234.5678, 0.5, 'ab', 'v', 'x', '2026-12-18', "
      "'2026-12-18 10:30:00+00', '2026-12-18 10:30:00.123456')");
  // Only B is given, so the other nine columns are NULL. ORDER BY B DESC puts true before false,
  // which makes this row the second of the result.
  db().execute("INSERT INTO T (B) VALUES (false)");
  const DataPacket packet = db().query("SELECT * FROM T ORDER BY B DESC");
  // These follow the column order of T. 0.5 fits a REAL exactly, so it compares equal as a double;
  // of the last timestamp's .123456 seconds, 123 milliseconds remain.
  const std::vector<std::pair<FieldType, Variant>> expected = {
      {FieldType::Integer, Variant(1)},
      {FieldType::Integer, Variant(7)},
      {FieldType::Float, Variant(1234.5678)},
      {FieldType::Float, Variant(0.5)},
      {FieldType::String, Variant("ab ")},  // CHAR pads, as the database stores it
      {FieldType::String, Variant("v")},
      {FieldType::String, Variant("x")},
      {FieldType::DateTime, Variant(DateTime::fromParts(2026, 12, 18))},
      {FieldType::DateTime, Variant(DateTime::fromParts(2026, 12, 18, 10, 30))},
      {FieldType::DateTime, Variant(DateTime::fromParts(2026, 12, 18, 10, 30, 0, 123))},
  };
  ASSERT_EQ(packet.fields.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(packet.fields[i].name);
    EXPECT_EQ(packet.fields[i].type, expected[i].first);
    EXPECT_EQ(packet.rows.at(0).values.at(i), expected[i].second) << packet.rows[0].values[i].debugString();
  }
  // Sizes come from the declaration, not the data: V holds one character but reports 7. TEXT has
  // no limit, which is reported as 0.
  EXPECT_EQ(packet.fields[4].size, 3);
  EXPECT_EQ(packet.fields[5].size, 7);
  EXPECT_EQ(packet.fields[6].size, 0);
  EXPECT_EQ(packet.rows.at(1).values.at(0), Variant(0));
}

TEST_F(PostgresDriverTest, FailedStatementMakesCommitReportTheRollback) {
  db().execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
  db().begin();
  db().execute("INSERT INTO T VALUES (1)");
  // After an error PostgreSQL refuses further work in the transaction and carries out a COMMIT as
  // a ROLLBACK, without raising an error. The driver has to notice this, or the caller would
  // believe the first row was saved.
  EXPECT_THROW(db().execute("INSERT INTO T VALUES (1)"), DbError);
  try {
    db().commit();
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr("rolled back"));
  }
  // Although commit() threw, the transaction is over. The table remains because it was created
  // before begin(), but the first, valid insert is gone.
  EXPECT_FALSE(db().inTransaction());
  EXPECT_TRUE(db().query("SELECT ID FROM T").rows.empty());
}

TEST_F(PostgresDriverTest, MessageQuotingABoundValueShowsTheParameterNameInstead) {
  try {
    // The server's message for a failed cast quotes the text it could not convert, here the bound
    // value, so the driver has to replace it in the exception and in lastError().
    db().query("SELECT CAST(:CODE AS INTEGER) AS N", {{"CODE", "hunter2secret"}});
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr("integer"));  // still the server's own message
    EXPECT_THAT(e.databaseText(), HasSubstr(":CODE"));
    EXPECT_THAT(std::string(e.what()), ::testing::Not(HasSubstr("hunter2")));
    EXPECT_THAT(db().lastError(), ::testing::Not(HasSubstr("hunter2")));
  }
}

TEST_F(PostgresDriverTest, UnquotedColumnNamesComeBackUpperCase) {
  // PostgreSQL folds unquoted names to lower case, so even CDFILIAL would arrive as cdfilial; the
  // driver raises it to upper case. The quoted name with mixed case is left alone.
  const DataPacket packet = db().query("SELECT 1 AS cdfilial, 2 AS \"MixedCase\"");
  EXPECT_EQ(packet.fields.at(0).name, "CDFILIAL");
  EXPECT_EQ(packet.fields.at(1).name, "MixedCase");
}

TEST(PostgresDriver, UnreachableServerGivesTheServerAnswerWithoutThePassword) {
  try {
    // No server is needed, so this runs without DLV_TEST_PG: port 1 is expected to refuse the
    // connection, and connect_timeout limits the wait if nothing answers.
    PostgresConnection connection(
        "host=127.0.0.1 port=1 dbname=x user=x password=topsecret connect_timeout=2");
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr("cannot connect to PostgreSQL"));
    EXPECT_THAT(std::string(e.what()), ::testing::Not(HasSubstr("topsecret")));
  }
}

TEST(OpenConnection, TargetTextChoosesTheDriver) {
  // Neither the word host nor an = sign is enough by itself: /var/lib/dlv/host.sqlite and
  // data/a=b.sqlite are files. A dbname= setting counts even after leading blanks.
  const std::pair<const char*, bool> cases[] = {
      {"postgresql://u@127.0.0.1/db", true},
      {"postgres://127.0.0.1:5432/db", true},
      {"host=127.0.0.1 dbname=dlv", true},
      {"  dbname=dlv", true},
      {"/var/lib/dlv/host.sqlite", false},
      {":memory:", false},
      {"data/a=b.sqlite", false},
      {"host.db", false},
  };
  for (const auto& [target, postgres] : cases) EXPECT_EQ(isPostgresTarget(target), postgres) << target;
  auto memory = openConnection(":memory:");
  EXPECT_EQ(memory->dialect(), Dialect::SQLite);
  EXPECT_EQ(memory->query("SELECT 40 + 2 AS N").rows.at(0).values.at(0), Variant(42));
}

struct RewriteCase {
  const char* name;
  const char* sql;
  const char* sqlite;
  const char* postgres;
  // The name at index i belongs to placeholder i + 1, in upper case whatever the text used.
  std::vector<std::string> names;
};

TEST(NamedParameters, RewrittenOutsideLiteralsCommentsAndCasts) {
  // In the repeat case :a takes number 1, :B takes 2, and :A finds A already listed and reuses 1.
  // In the escape string the backslash keeps the next quote from closing the literal, so :NO stays
  // text. The trailing semicolon goes together with the comment after it, while the blank before
  // it stays.
  const RewriteCase cases[] = {
      {"plain", "a = :X and b = :y", "a = ?1 and b = ?2", "a = $1 and b = $2", {"X", "Y"}},
      {"repeat reuses the number", ":a + :B + :A", "?1 + ?2 + ?1", "$1 + $2 + $1", {"A", "B"}},
      {"string literal",
       "':X' || 'it''s :Y' || :Z",
       "':X' || 'it''s :Y' || ?1",
       "':X' || 'it''s :Y' || $1",
       {"Z"}},
      {"quoted identifier", "\"a:B\" = :C", "\"a:B\" = ?1", "\"a:B\" = $1", {"C"}},
      {"line comment", "x -- :NO\n= :YES", "x -- :NO\n= ?1", "x -- :NO\n= $1", {"YES"}},
      {"block comment",
       "/* :NO /* nested :NO */ */ :YES",
       "/* :NO /* nested :NO */ */ ?1",
       "/* :NO /* nested :NO */ */ $1",
       {"YES"}},
      {"cast", "x::text = :V", "x::text = ?1", "x::text = $1", {"V"}},
      {"escape string", "E'\\' :NO' = :YES", "E'\\' :NO' = ?1", "E'\\' :NO' = $1", {"YES"}},
      {"dollar quote", "$q$ :NO $q$ || :YES", "$q$ :NO $q$ || ?1", "$q$ :NO $q$ || $1", {"YES"}},
      {"colon before digit is text", "a:1 :B", "a:1 ?1", "a:1 $1", {"B"}},
      {"trailing semicolon dropped", "select :A ; -- done", "select ?1 ", "select $1 ", {"A"}},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lite = detail::rewriteNamedParameters(c.sql, detail::PlaceholderStyle::QuestionNumber);
    const auto pg = detail::rewriteNamedParameters(c.sql, detail::PlaceholderStyle::DollarNumber);
    EXPECT_EQ(lite.text, c.sqlite);
    EXPECT_EQ(pg.text, c.postgres);
    EXPECT_EQ(lite.names, c.names);
  }
}

TEST(NamedParameters, MalformedTextsAreRefused) {
  // Four texts end inside an open literal, quoted name, comment or dollar quote. The fifth has
  // another statement after its semicolon, unlike the trailing one accepted above.
  const char* cases[] = {"select 'open", "select \"open", "select /* open", "select $a$ open",
                         "select 1; select 2"};
  for (const char* sql : cases) {
    EXPECT_THROW(detail::rewriteNamedParameters(sql, detail::PlaceholderStyle::DollarNumber), DbError) << sql;
  }
}

}  // namespace
}  // namespace dlv::db
