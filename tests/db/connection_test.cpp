// The two drivers through the one Connection interface: the same cases on SQLite and PostgreSQL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/db_backends.h"
#include "db/result_shape.h"

namespace dlv::db {
namespace {

using testing::DbTest;
using ::testing::HasSubstr;
using ::testing::Not;

// Works byte by byte. The cast to unsigned char is required because std::tolower is undefined for
// negative values, which bytes above 127 are where char is signed. The argument is taken by value,
// so the caller's text stays unchanged.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives each test a table with one column per kind of value, in the empty database that DbTest
// opens. Since nothing is shared between tests, each can number its rows from 1. The base depends
// on the template parameter, so its members must be reached through this->.
template <typename Backend>
class ConnectionTest : public DbTest<Backend> {
 protected:
  void SetUp() override {
    DbTest<Backend>::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function only, so control comes back here
    // even when no database was opened. Without this check db() would dereference a null pointer.
    if (this->IsSkipped()) return;
    // ID is the primary key, which the tests that need a failing insert rely on; every other
    // column may be null, so a row can be inserted with just the columns a test cares about. Only
    // the blob type is spelled differently by the two databases.
    this->db().execute(std::string("CREATE TABLE VALS (ID INTEGER PRIMARY KEY, TX VARCHAR(20), NR BIGINT, ") +
                       "VR DOUBLE PRECISION, DT TIMESTAMP, BL " + this->blobType() + ")");
  }
  // A table name cannot be a bound parameter, so it is joined into the text; pass only names
  // written in the tests. The at() calls throw if the result has no row or no column.
  std::int64_t countRows(const char* table) {
    return this->db()
        .query(std::string("SELECT COUNT(*) AS N FROM ") + table)
        .rows.at(0)
        .values.at(0)
        .toInt();
  }
};
// Inside dlv::db the plain name testing means dlv::db::testing, which is why GoogleTest's own
// namespace is written ::testing in this code. Each TYPED_TEST below runs once for each type in
// Backends.
TYPED_TEST_SUITE(ConnectionTest, testing::Backends, testing::BackendNames);

// One value and the VALS column it is stored in; name only labels a failure.
struct RoundTripCase {
  const char* name;
  const char* column;
  Variant value;
};

// Equality is exact even for the floats, so a driver that passes them through a rounded decimal
// text fails here. The largest whole number likewise catches a detour through double, which cannot
// hold it exactly.
TYPED_TEST(ConnectionTest, ValuesComeBackWithTheirKindAndExactValue) {
  // The length must be given: built from the literal alone, the string would end at the first NUL
  // and hold only "a". The six bytes are a, NUL, b, NUL, 0xFF and 0x01.
  const std::string nulBytes("a\0b\0\xff\x01", 6);
  const RoundTripCase cases[] = {
      {"null text", "TX", Variant()},
      {"empty text stays empty, not null", "TX", Variant("")},
      {"accented text", "TX", Variant("Manutenção ção")},
      {"quote in text", "TX", Variant("O'Hara")},
      {"largest whole number", "NR", Variant(std::numeric_limits<std::int64_t>::max())},
      {"negative whole number", "NR", Variant(-42)},
      {"null number", "NR", Variant()},
      {"float one tenth", "VR", Variant(0.1)},
      {"float one third", "VR", Variant(1.0 / 3.0)},
      {"tiny float", "VR", Variant(1e-300)},
      {"negative float", "VR", Variant(-12345.678901234567)},
      {"date with time and milliseconds", "DT", Variant(DateTime::fromParts(2026, 12, 18, 10, 30, 5, 250))},
      {"date at midnight", "DT", Variant(DateTime::fromParts(2026, 2, 28))},
      {"blob with NUL bytes", "BL", Variant(Blob{nulBytes})},
      {"empty blob stays empty, not null", "BL", Variant(Blob{})},
      {"null blob", "BL", Variant()},
  };
  int id = 0;
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own row, so the SELECT below finds just the value written in this round,
    // and the primary key is never repeated.
    ++id;
    const std::string column = c.column;
    // The column name is joined in because identifiers cannot be bound; the value under test goes
    // through a parameter.
    this->db().execute("INSERT INTO VALS (ID, " + column + ") VALUES (:ID, :V)",
                       {{"ID", id}, {"V", c.value}});
    const DataPacket packet =
        this->db().query("SELECT " + column + " FROM VALS WHERE ID = :ID", {{"ID", id}});
    ASSERT_EQ(packet.rows.size(), 1u);
    const Variant& back = packet.rows[0].values.at(0);
    // The kind is checked apart from the value, so the test does not depend on how Variant
    // equality treats different kinds. A null must come back as Null whatever the type of its
    // column.
    EXPECT_EQ(back.kind(), c.value.isNull() ? VariantKind::Null : c.value.kind()) << back.debugString();
    EXPECT_EQ(back, c.value) << back.debugString() << " vs " << c.value.debugString();
  }
}

TYPED_TEST(ConnectionTest, ResultColumnsGiveFieldTypesAndTextSizes) {
  this->db().execute("INSERT INTO VALS (ID, TX, NR, VR, DT, BL) VALUES (1, 'x', 2, 2.5, :DT, :BL)",
                     {{"DT", DateTime::fromParts(2026, 1, 2)}, {"BL", Blob{"z"}}});
  // N is computed by the query and belongs to no table column, so its type cannot be looked up in
  // the definition of VALS; it must still be reported as Integer.
  const DataPacket packet =
      this->db().query("SELECT ID, TX, NR, VR, DT, BL, COUNT(*) OVER () AS N FROM VALS");
  // Must be an ASSERT: the loop below indexes expected by the number of fields returned, and an
  // eighth field would read past its end.
  ASSERT_EQ(packet.fields.size(), 7u);
  const std::pair<const char*, FieldType> expected[] = {
      {"ID", FieldType::Integer}, {"TX", FieldType::String},   {"NR", FieldType::Integer},
      {"VR", FieldType::Float},   {"DT", FieldType::DateTime}, {"BL", FieldType::Blob},
      {"N", FieldType::Integer},
  };
  for (std::size_t i = 0; i < packet.fields.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(packet.fields[i].name, expected[i].first);
    EXPECT_EQ(packet.fields[i].type, expected[i].second);
  }
  // Field 1 is TX, declared VARCHAR(20).
  EXPECT_EQ(packet.fields[1].size, 20);
}

TYPED_TEST(ConnectionTest, ParameterNamesIgnoreCaseAndMayRepeat) {
  this->db().execute("INSERT INTO VALS (ID, NR) VALUES (1, 10), (2, 20), (3, 30)");
  // Three spellings, :low, :LOW and Low, all mean one parameter. With 10 bound, the conditions are
  // NR = 10 and NR = 30, so rows 1 and 3 match and row 2 does not.
  const DataPacket packet =
      this->db().query("SELECT ID FROM VALS WHERE NR = :low OR NR = :LOW + 20 ORDER BY ID", {{"Low", 10}});
  ASSERT_EQ(packet.rows.size(), 2u);
  EXPECT_EQ(packet.rows[0].values[0], Variant(1));
  EXPECT_EQ(packet.rows[1].values[0], Variant(3));
}

TYPED_TEST(ConnectionTest, ColonsInLiteralsCommentsAndCastsAreNotParameters) {
  // Only REAL has a value. If one of the other three names were taken for a parameter, the call
  // would fail for want of its value. The \n ends the -- comment; without it the rest of the
  // statement would be commented out.
  const DataPacket packet = this->db().query(
      "SELECT ':NOTPARAM' AS A, -- :ALSO_NOT\n"
      " /* :NOR_THIS */ CAST(:REAL AS VARCHAR(10)) AS B",
      {{"REAL", "value"}});
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(packet.rows[0].values[0], Variant(":NOTPARAM"));
  EXPECT_EQ(packet.rows[0].values[1], Variant("value"));
}

TYPED_TEST(ConnectionTest, HostileTextBoundAsParameterChangesNothing) {
  this->db().execute("CREATE TABLE FILIAL (CDFILIAL VARCHAR(40) PRIMARY KEY, NMFILIAL VARCHAR(30))");
  this->db().execute("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Matriz')");
  // Joined into a statement, the quote would close the literal and the rest would run as SQL. At
  // 25 characters it fits both columns, so no length limit interferes.
  const std::string hostile = "x'; DROP TABLE FILIAL; --";

  EXPECT_TRUE(this->db().query("SELECT * FROM FILIAL WHERE CDFILIAL = :C", {{"C", hostile}}).rows.empty());
  this->db().execute("INSERT INTO FILIAL (CDFILIAL) VALUES (:C)", {{"C", hostile}});
  // The text is bound as the new value and as the search key at once; a result of 1 shows that the
  // key stored by the INSERT matches it exactly.
  EXPECT_EQ(this->db().execute("UPDATE FILIAL SET NMFILIAL = :C WHERE CDFILIAL = :C", {{"C", hostile}}), 1);

  // '0001' sorts before the text starting with x, so the hostile row is rows[1].
  const DataPacket packet = this->db().query("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
  ASSERT_EQ(packet.rows.size(), 2u);  // the table is still there, with both rows
  EXPECT_EQ(packet.rows[1].values[0], Variant(hostile));
  EXPECT_EQ(packet.rows[1].values[1], Variant(hostile));
}

TYPED_TEST(ConnectionTest, SecondStatementInOneCallIsRefused) {
  this->db().execute("INSERT INTO VALS (ID) VALUES (1)");
  EXPECT_THROW(this->db().execute("DELETE FROM VALS WHERE ID = 1; DROP TABLE VALS"), DbError);
  // The row is still there, so the DELETE ahead of the semicolon had no lasting effect either: the
  // call is refused as a whole, not after its first half.
  EXPECT_EQ(this->countRows("VALS"), 1);
  // A lone trailing ';' is fine.
  EXPECT_EQ(this->db().execute("DELETE FROM VALS WHERE ID = 1;"), 1);
}

TYPED_TEST(ConnectionTest, ReadOnlyQueryReadsWithBoundValuesAndRefusesEveryWrite) {
  this->db().execute("INSERT INTO VALS (ID, TX) VALUES (1, :T)", {{"T", "_4'2_"}});
  // The first comparison is false, since adding an underscore to each end of _4'2_ gives __4'2__.
  // The row is found by TX = :T. The parameter thus has to be bound in both places, next to quoted
  // literals and with a quote in its own value.
  const DataPacket read = this->db().queryReadOnly(
      "SELECT ID FROM VALS WHERE '_' || TX || '_' = :T OR TX = :T", {{"T", "_4'2_"}});
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].values[0].toInt(), 1);

  // The last two entries do not begin with a writing keyword: one hides its DELETE behind a WITH
  // clause, the other behind a complete SELECT. Looking at the first word alone would let them
  // through.
  for (const char* write : {"INSERT INTO VALS (ID) VALUES (2)", "UPDATE VALS SET TX = 'x'",
                            "DELETE FROM VALS", "DROP TABLE VALS", "CREATE TABLE OTHER (ID INTEGER)",
                            "WITH D AS (SELECT 1 AS ID) DELETE FROM VALS WHERE ID IN (SELECT ID FROM D)",
                            "SELECT ID FROM VALS; DELETE FROM VALS"}) {
    SCOPED_TRACE(write);
    EXPECT_THROW(this->db().queryReadOnly(write), DbError);
  }
  // The count would show an insert or delete that got through, and the text below would show an
  // update. The last check makes sure that the refused calls left no transaction open.
  EXPECT_EQ(this->countRows("VALS"), 1);
  EXPECT_EQ(this->db().query("SELECT TX FROM VALS").rows.at(0).values.at(0), Variant("_4'2_"));
  EXPECT_FALSE(this->db().inTransaction());
}

TYPED_TEST(ConnectionTest, ParameterWithoutValueIsNamedInTheError) {
  try {
    // A value is supplied, but under another name, so it must not be used by position in place of
    // the missing one.
    this->db().query("SELECT ID FROM VALS WHERE ID = :WANTED", {{"OTHER", 1}});
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr(":WANTED"));
  }
}

TYPED_TEST(ConnectionTest, ExecuteCountsTheRowsItChanged) {
  EXPECT_EQ(this->db().execute("INSERT INTO VALS (ID, NR) VALUES (1, 1), (2, 1), (3, 2)"), 3);
  // Rows 1 and 2 have NR = 1, hence 2.
  EXPECT_EQ(this->db().execute("UPDATE VALS SET NR = 5 WHERE NR = :N", {{"N", 1}}), 2);
  EXPECT_EQ(this->db().execute("DELETE FROM VALS WHERE NR = 99"), 0);
  // The table holds three rows here, yet the result is 0: rows that are read do not count as
  // changed.
  EXPECT_EQ(this->db().execute("SELECT * FROM VALS"), 0);
}

TYPED_TEST(ConnectionTest, DatabaseOwnErrorTextReachesTheCaller) {
  try {
    this->db().query("SELECT * FROM NO_SUCH_TABLE\nWHERE 1 = 1");
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    // PostgreSQL folds unquoted names to lower case while SQLite reports them as written, so the
    // text is lowered before comparing.
    EXPECT_THAT(lower(e.databaseText()), HasSubstr("no_such_table"));
    // The statement has a second line, so only its first is kept and " ..." marks the cut.
    EXPECT_EQ(e.statementLine(), "SELECT * FROM NO_SUCH_TABLE ...");
    EXPECT_THAT(std::string(e.what()), HasSubstr(e.databaseText()));
    EXPECT_THAT(std::string(e.what()), HasSubstr("SELECT * FROM NO_SUCH_TABLE"));
    EXPECT_EQ(this->db().lastError(), e.databaseText());
  }
}

TYPED_TEST(ConnectionTest, ErrorNeverShowsParameterValues) {
  this->db().execute("INSERT INTO VALS (ID, TX) VALUES (1, 'a')");
  try {
    // ID 1 is taken, so the insert fails on the primary key while the secret text is bound, which
    // is when a careless message could include it.
    this->db().execute("INSERT INTO VALS (ID, TX) VALUES (:ID, :SECRET)",
                       {{"ID", 1}, {"SECRET", "hunter2-secret"}});
    FAIL() << "expected DbError for the duplicate key";
  } catch (const DbError& e) {
    EXPECT_THAT(std::string(e.what()), Not(HasSubstr("hunter2")));
    EXPECT_FALSE(e.code().empty());
  }
}

TYPED_TEST(ConnectionTest, TransactionGuardRollsBackUnlessCommitted) {
  {
    // The inner block matters: the guard's destructor runs at its closing brace, and without a
    // commit that is what rolls back.
    Transaction transaction(this->db());
    EXPECT_TRUE(this->db().inTransaction());
    this->db().execute("INSERT INTO VALS (ID) VALUES (1)");
  }
  EXPECT_FALSE(this->db().inTransaction());
  EXPECT_EQ(this->countRows("VALS"), 0);

  {
    Transaction transaction(this->db());
    this->db().execute("INSERT INTO VALS (ID) VALUES (2)");
    transaction.commit();
  }
  // One row, not two: the insert of the first block is gone and only the committed one remains.
  EXPECT_EQ(this->countRows("VALS"), 1);
  // Committed rows are seen by another session.
  auto other = this->backend_.connectAgain();
  EXPECT_EQ(other->query("SELECT ID FROM VALS").rows.size(), 1u);
}

TYPED_TEST(ConnectionTest, UncommittedRowsAreInvisibleToAnotherSession) {
  // Opened before the transaction begins, as a separate session on the same database, so it shares
  // no transaction with db().
  auto other = this->backend_.connectAgain();
  this->db().begin();
  this->db().execute("INSERT INTO VALS (ID) VALUES (1)");
  EXPECT_TRUE(other->query("SELECT ID FROM VALS").rows.empty());
  this->db().rollback();
  EXPECT_EQ(this->countRows("VALS"), 0);
}

TYPED_TEST(ConnectionTest, ExceptionInsideGuardRollsBackEverything) {
  // The second insert throws, so commit() is never reached and the guard is destroyed while the
  // exception leaves the lambda.
  auto insertTwiceAndFail = [this] {
    Transaction transaction(this->db());
    this->db().execute("INSERT INTO VALS (ID) VALUES (1)");
    this->db().execute("INSERT INTO VALS (ID) VALUES (1)");  // duplicate key
    transaction.commit();
  };
  EXPECT_THROW(insertTwiceAndFail(), DbError);
  EXPECT_FALSE(this->db().inTransaction());
  // The first insert succeeded by itself, but must be undone with the failed one. On PostgreSQL
  // this query also proves that the rollback took place, as a failed transaction refuses further
  // statements until it ends.
  EXPECT_EQ(this->countRows("VALS"), 0);
}

TYPED_TEST(ConnectionTest, TransactionMisuseIsRefused) {
  EXPECT_THROW(this->db().commit(), DbError);
  EXPECT_THROW(this->db().rollback(), DbError);
  this->db().begin();
  // The refused begin() must leave the first transaction open; otherwise the rollback() below
  // would throw, as it did above with none open.
  EXPECT_THROW(this->db().begin(), DbError);
  this->db().rollback();
}

TYPED_TEST(ConnectionTest, DateTimeParameterComparesWithStoredDates) {
  this->db().execute(
      "INSERT INTO VALS (ID, DT) VALUES (1, :A), (2, :B)",
      {{"A", DateTime::fromParts(2026, 12, 18, 10, 0)}, {"B", DateTime::fromParts(2026, 12, 19)}});
  // The limit is 23:00 on the 18th. Row 1, at 10:00 that day, is below it only if the time of day
  // is compared too; row 2, at midnight on the 19th, is above it.
  const DataPacket packet = this->db().query("SELECT ID FROM VALS WHERE DT < :LIMIT",
                                             {{"LIMIT", DateTime::fromParts(2026, 12, 18, 23)}});
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(packet.rows[0].values[0], Variant(1));
}

TYPED_TEST(ConnectionTest, ArrayParameterIsRefusedByName) {
  try {
    // Even an array with a single element is refused rather than bound as that element.
    this->db().query("SELECT ID FROM VALS WHERE ID = :LIST", {{"LIST", Variant(Variant::Array{Variant(1)})}});
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    EXPECT_THAT(e.databaseText(), HasSubstr(":LIST"));
  }
}

// Builds a field as a screen would declare it. The origin is filled in for every field, even one
// with no matching column, so that the tests can check that it is carried through.
FieldDef declared(const char* name, FieldType type, int size = 0) {
  FieldDef f;
  f.name = name;
  f.type = type;
  f.size = size;
  f.origin = std::string("VALS.") + name;
  return f;
}

// Reading into declared fields gives cell for cell what reading the result and shaping it gives,
// on every pairing of stored kind and field type the screens use, and the declared shape itself.
TYPED_TEST(ConnectionTest, ReadingIntoFieldsMatchesShapingTheResult) {
  this->db().execute(
      "INSERT INTO VALS (ID, TX, NR, VR, DT, BL) VALUES (1, 'Manutenção', 7, 2.25, :DT, :BL)",
      {{"DT", DateTime::fromParts(2026, 12, 18, 7, 30)}, {"BL", Blob{std::string("\0\xff", 2)}}});
  this->db().execute("INSERT INTO VALS (ID, TX, NR, VR, DT, BL) VALUES (2, '12.5', -3, 0.1, :DT, :BL)",
                     {{"DT", DateTime::fromParts(2026, 12, 19)}, {"BL", Blob{}}});
  // Every column but ID is null here, so each conversion below also meets a null.
  this->db().execute("INSERT INTO VALS (ID) VALUES (3)");
  const std::vector<FieldDef> fields = {
      declared("TX", FieldType::String, 30),  // text as text
      declared("NR", FieldType::Float),       // whole number into a float
      declared("VR", FieldType::Float),
      declared("DT", FieldType::DateTime),
      declared("BL", FieldType::Blob),
      declared("ID", FieldType::String, 4),       // a number into a text
      declared("MISSING", FieldType::String, 5),  // no such column: null
      declared("nr", FieldType::Integer),         // names match in any letter case; a column read twice
  };
  // No declared field asks for UNUSED, so it must not appear in either result.
  const char* sql = "SELECT ID, TX, NR, VR, DT, BL, 'extra' AS UNUSED FROM VALS ORDER BY ID";
  const DataPacket into = this->db().queryInto(sql, {}, fields);
  // The slower route in two steps, used as the reference for queryInto.
  const DataPacket shaped = shapeResult(this->db().query(sql), fields);
  ASSERT_EQ(into.fields.size(), fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    EXPECT_EQ(into.fields[f].name, fields[f].name);
    EXPECT_EQ(into.fields[f].type, fields[f].type);
    EXPECT_EQ(into.fields[f].size, fields[f].size);
    EXPECT_EQ(into.fields[f].origin, fields[f].origin);
  }
  ASSERT_EQ(into.rows.size(), 3u);
  ASSERT_EQ(shaped.rows.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const Variant& a = into.rows[r].values.at(f);
      const Variant& b = shaped.rows[r].values.at(f);
      EXPECT_EQ(a.kind(), b.kind()) << "row " << r << " field " << fields[f].name;
      EXPECT_EQ(a, b) << "row " << r << " field " << fields[f].name << ": " << a.debugString() << " vs "
                      << b.debugString();
    }
  }
  // Fixed values, because the loop above would pass if both routes were wrong in the same way.
  // Stored 7 becomes 7.0 in the Float field, and ID 1 becomes the text "1".
  EXPECT_EQ(into.rows[0].values[0], Variant("Manutenção"));
  EXPECT_EQ(into.rows[0].values[1], Variant(7.0));
  EXPECT_EQ(into.rows[0].values[5], Variant("1"));
  EXPECT_TRUE(into.rows[0].values[6].isNull());
  EXPECT_EQ(into.rows[2].values[3], Variant());
}

// Rows seen one at a time where the driver holds them are the rows queryInto reads, whatever
// the handler did to the views of the row before (a text after a null, a longer text after a
// shorter one, views put in by the handler), and a value converted the slow way (a number into a
// text field) is seen as well.
TYPED_TEST(ConnectionTest, RowsSeenOneAtATimeAreTheRowsReadWhole) {
  this->db().execute(
      "INSERT INTO VALS (ID, TX, NR, DT, BL) VALUES (1, 'longer than the next', 7, :DT, :BL)",
      {{"DT", DateTime::fromParts(2026, 12, 18, 7, 30)}, {"BL", Blob{std::string("\0\xff", 2)}}});
  this->db().execute("INSERT INTO VALS (ID, TX, NR) VALUES (2, 'b', 8)");
  this->db().execute("INSERT INTO VALS (ID) VALUES (3)");
  this->db().execute("INSERT INTO VALS (ID, TX, BL) VALUES (4, 'Manutenção', :BL)", {{"BL", Blob{"xyz"}}});
  // The fields stand in another order than the columns of the SELECT, and NR is read twice, as a
  // float and as a whole number, so cells cannot be matched by position.
  const std::vector<FieldDef> fields = {
      declared("TX", FieldType::String, 40),     declared("NR", FieldType::Float),
      declared("DT", FieldType::DateTime),       declared("BL", FieldType::Blob),
      declared("MISSING", FieldType::String, 5), declared("ID", FieldType::String, 4),
      declared("nr", FieldType::Integer)};
  const char* sql = "SELECT ID, TX, NR, DT, BL FROM VALS ORDER BY ID";
  const DataPacket whole = this->db().queryInto(sql, {}, fields);
  ASSERT_EQ(whole.rows.size(), 4u);
  // Declared outside the handler, so it is still alive when the driver gets the replaced cells
  // back.
  const std::string own = "the handler's own text";
  struct Case {
    const char* name;
    std::function<void(std::span<CellView>)> after;  // what the handler does once it has the row
  };
  const Case cases[] = {
      {"views left as read", [](std::span<CellView>) {}},
      {"views replaced",
       [&](std::span<CellView> cells) {
         // Number, date and blob cells are overwritten with text as well. If the driver kept
         // anything from the previous row's cells, it would show up as a wrong kind or value in
         // the next row.
         for (CellView& c : cells) c = CellView::ofText(own);
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<Variant>> seen;
    this->db().queryViews(sql, {}, fields, [&](std::span<CellView> cells) {
      std::vector<Variant> values;
      // The values must be copied out before c.after runs, since that call may overwrite the very
      // cells being read.
      for (const CellView& cell : cells) values.push_back(cell.toVariant());
      seen.push_back(std::move(values));
      c.after(cells);
    });
    ASSERT_EQ(seen.size(), whole.rows.size()) << c.name;
    for (std::size_t r = 0; r < seen.size(); ++r) {
      for (std::size_t f = 0; f < fields.size(); ++f) {
        EXPECT_EQ(seen[r].at(f).kind(), whole.rows[r].values[f].kind()) << c.name << " row " << r << " " << f;
        EXPECT_EQ(seen[r].at(f), whole.rows[r].values[f]) << c.name << " row " << r << " " << f;
      }
    }
  }
  EXPECT_EQ(whole.rows[0].values[5], Variant("1"));
}

// One text read under other fields in turn: each read takes the columns of its own fields.
TYPED_TEST(ConnectionTest, TheSameTextReadUnderOtherFieldsTakesTheirColumns) {
  this->db().execute("INSERT INTO VALS (ID, TX, NR) VALUES (1, 'a', 7)");
  const char* sql = "SELECT ID, TX, NR FROM VALS";
  const std::vector<FieldDef> first = {declared("TX", FieldType::String, 1),
                                       declared("NR", FieldType::Float)};
  const std::vector<FieldDef> second = {declared("NR", FieldType::Float),
                                        declared("TX", FieldType::String, 1)};
  // Takes its first value from ID, so the same statement now yields 1.0 where the other lists
  // yield "a" or 7.0.
  const std::vector<FieldDef> renamed = {declared("ID", FieldType::Float), declared("NR", FieldType::Float)};
  // In the second round each field list returns after the others have used the same SQL text, so a
  // column mapping kept from an earlier read must not be applied to the wrong list.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(this->db().queryInto(sql, {}, first).rows.at(0).values, (std::vector<Variant>{"a", 7.0}));
    EXPECT_EQ(this->db().queryInto(sql, {}, second).rows.at(0).values, (std::vector<Variant>{7.0, "a"}));
    EXPECT_EQ(this->db().queryInto(sql, {}, renamed).rows.at(0).values, (std::vector<Variant>{1.0, 7.0}));
  }
}

// A handler that throws ends the read; the connection then reads as before.
TYPED_TEST(ConnectionTest, AHandlerThatThrowsLeavesTheConnectionUsable) {
  this->db().execute("INSERT INTO VALS (ID, TX) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  const char* sql = "SELECT TX FROM VALS ORDER BY ID";
  const std::vector<FieldDef> fields = {declared("TX", FieldType::String, 1)};
  int rows = 0;
  EXPECT_THROW(this->db().queryViews(sql, {}, fields,
                                     [&](std::span<CellView>) {
                                       // Throws on the second of three rows, so a row is still
                                       // unread when the exception leaves. It must reach the
                                       // caller with its own type, not wrapped in a DbError.
                                       if (++rows == 2) throw std::runtime_error("stop");
                                     }),
               std::runtime_error);
  EXPECT_EQ(rows, 2);
  std::vector<std::string> texts;
  // The same statement has to start again from its first row, not go on from where the broken read
  // stopped. Each text is copied into a string of its own, as the cells change from row to row.
  this->db().queryViews(sql, {}, fields,
                        [&](std::span<CellView> cells) { texts.emplace_back(cells[0].text()); });
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
  // A write followed by a fresh read shows that the abandoned read neither blocks changes nor
  // leaves old rows behind.
  this->db().execute("UPDATE VALS SET TX = 'z' WHERE ID = 1");
  EXPECT_EQ(this->db().queryInto(sql, {}, fields).rows[0].values[0], Variant("z"));
}

TYPED_TEST(ConnectionTest, AValueThatCannotBeReadIntoItsFieldNamesFieldAndRow) {
  this->db().execute("INSERT INTO VALS (ID, TX) VALUES (1, '2026-12-18'), (2, 'not a date')");
  try {
    // Row 1 holds a readable date, so the failure comes only at the second row. The message counts
    // rows from 1 in result order, and the error is a ShapeError because the statement itself is
    // valid.
    this->db().queryInto("SELECT TX FROM VALS ORDER BY ID", {}, {declared("TX", FieldType::DateTime)});
    FAIL() << "a text that is no date was read as one";
  } catch (const ShapeError& e) {
    EXPECT_THAT(e.what(), HasSubstr("field TX of row 2 cannot be read as datetime"));
  }
}

}  // namespace
}  // namespace dlv::db
