// The delivery schema and the demo data, on SQLite and (with DLV_TEST_PG set) on PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/password.h"
#include "core/round_dec.h"
#include "db/db_backends.h"
#include "db/host_schema.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"

namespace dlv::server {
namespace {

using db::DbError;
using db::Dialect;
using db::Params;
using db::testing::BackendNames;
using db::testing::Backends;
using db::testing::DbTest;

// The hour is there on purpose: the tests compare with kToday.date(), so they also show that the
// demo rows hang on the day and not on the time handed to the loader.
const DateTime kToday = DateTime::fromParts(2026, 12, 18, 9, 45);

// Reads the first column of a one-row answer. An empty answer gives -1, which fails the callers'
// checks for zero as well as those for more than zero, and avoids reading a row that isn't there.
// The row check is an EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value.
std::int64_t count(db::Connection& c, const std::string& sql, const Params& params = {}) {
  const DataPacket packet = c.query(sql, params);
  EXPECT_EQ(packet.rows.size(), 1u) << sql;
  return packet.rows.empty() ? -1 : packet.rows[0].values[0].toInt();
}

// Looks for `part` inside each statement separately and is case-sensitive, so the text must be
// spelled just as the DDL writes it.
bool contains(const std::vector<std::string>& statements, const std::string& part) {
  return std::any_of(statements.begin(), statements.end(),
                     [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

TEST(SchemaDdl, EveryTableIsCreatedInBothDialectsWithItsRowVersion) {
  for (Dialect dialect : {Dialect::SQLite, Dialect::PostgreSQL}) {
    const std::vector<std::string> ddl = schemaDdl(dialect);
    for (const std::string& table : schemaTableNames()) {
      // The blank and bracket after the name are part of the match: without them a table whose
      // name merely starts with this one would be taken for it.
      const std::string head = "CREATE TABLE " + table + " (";
      // rfind with position 0 can match only at the start of the statement, so a table name
      // mentioned further on, as in a foreign key, doesn't count.
      const auto it =
          std::find_if(ddl.begin(), ddl.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
      ASSERT_NE(it, ddl.end()) << table << " in " << db::dialectName(dialect);
      EXPECT_NE(it->find("ROWVERSION INTEGER NOT NULL DEFAULT 1"), std::string::npos) << table;
    }
    // The version is written by the last statement, so a database carries the current number only
    // once everything before it has run.
    EXPECT_EQ(ddl.back(), "UPDATE SCHEMA_VERSION SET VERSAO = " + std::to_string(kSchemaVersion));
  }
  // Each dialect gets its own types and checks.
  EXPECT_TRUE(contains(schemaDdl(Dialect::PostgreSQL), "TXOBSDEL BYTEA"));
  EXPECT_TRUE(contains(schemaDdl(Dialect::SQLite), "TXOBSDEL BLOB"));
  // SQLite doesn't enforce a declared text width, so the limit has to be a CHECK there. PostgreSQL
  // enforces it through the column type, which is why no length check may appear in its DDL.
  EXPECT_TRUE(contains(schemaDdl(Dialect::SQLite), "CHECK (length(CDFILIAL) <= 4)"));
  EXPECT_FALSE(contains(schemaDdl(Dialect::PostgreSQL), "length("));
}

// The three named tables must be in the list, which may hold more. The second loop checks the
// other direction: a name in the list that is no table of the schema fails.
TEST(SchemaDdl, ClientChangedTablesAreTheDeliveryDataTables) {
  const std::vector<std::string> changed = clientChangedTableNames();
  for (const char* table : {"DELIVERY", "PLANOVOO", "SERVPLANO"}) {
    EXPECT_NE(std::find(changed.begin(), changed.end(), table), changed.end()) << table;
  }
  const std::vector<std::string> all = schemaTableNames();
  for (const std::string& table : changed)
    EXPECT_NE(std::find(all.begin(), all.end(), table), all.end()) << table;
}

TEST(SchemaDdl, UnknownVersionsAreRefused) {
  // 0 is also what schemaVersion answers for a database without the schema, so it must never pass
  // as a version that can be built. The last value is the first one beyond the current version and
  // moves along when kSchemaVersion is raised.
  for (int version : {0, -1, kSchemaVersion + 1}) {
    EXPECT_THROW(schemaStep(Dialect::SQLite, version), SchemaError) << version;
    EXPECT_THROW(schemaDdl(Dialect::PostgreSQL, version), SchemaError) << version;
  }
}

template <typename Backend>
class SchemaTest : public DbTest<Backend> {};
TYPED_TEST_SUITE(SchemaTest, Backends, BackendNames);

TYPED_TEST(SchemaTest, CreatesHostAndDeliveryTablesWithRowVersions) {
  db::Connection& c = this->db();
  // Asking for the version must work before the version table exists: the answer is 0, not an
  // error.
  EXPECT_EQ(schemaVersion(c), 0);
  EXPECT_EQ(createSchema(c), SchemaOutcome::Created);
  EXPECT_EQ(schemaVersion(c), kSchemaVersion);
  EXPECT_EQ(db::hostSchemaVersion(c), db::kHostSchemaVersion);
  for (const std::string& table : schemaTableNames()) {
    // The condition is never true, so no row is read. The query fails only if the table or its
    // ROWVERSION column is missing.
    EXPECT_NO_THROW(c.query("SELECT ROWVERSION FROM " + table + " WHERE 1 = 0")) << table;
  }
  // The branch goes in first because PARAMGERAL refuses a branch that FILIAL doesn't hold. The
  // parameter row then gives nothing but its key, so the values read back are the column defaults.
  c.execute("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Branch')");
  c.execute("INSERT INTO PARAMGERAL (CDFILIAL) VALUES ('0001')");
  const DataPacket row = c.query("SELECT IDALTERDELIV, IDUTSEQNUMRE, ROWVERSION FROM PARAMGERAL");
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.value(0, "IDALTERDELIV").toText(), "S");
  EXPECT_EQ(row.value(0, "IDUTSEQNUMRE").toText(), "N");
  EXPECT_EQ(row.value(0, "ROWVERSION").toInt(), 1);
}

TYPED_TEST(SchemaTest, CreatingAgainChangesNothing) {
  db::Connection& c = this->db();
  ASSERT_EQ(createSchema(c), SchemaOutcome::Created);
  // This row is the witness: it would be gone if the second call built the tables anew. The count
  // on SCHEMA_VERSION likewise shows that no second version row was added.
  c.execute("INSERT INTO CIA (CDCIA, SGCIA, NMCIA) VALUES ('0001', 'ABA', 'Airline')");
  EXPECT_EQ(createSchema(c), SchemaOutcome::AlreadyCurrent);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM CIA"), 1);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM SCHEMA_VERSION"), 1);
}

TYPED_TEST(SchemaTest, HostTablesMadeEarlierAreKept) {
  db::Connection& c = this->db();
  // Starts from a database that has the host tables but not the delivery ones. createSchema must
  // add what is lacking, still answer Created, and leave the branch stored here alone.
  db::createHostSchema(c);
  c.execute("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0009', 'Kept')");
  EXPECT_EQ(createSchema(c), SchemaOutcome::Created);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM FILIAL"), 1);
  EXPECT_EQ(schemaVersion(c), kSchemaVersion);
}

TYPED_TEST(SchemaTest, AnotherStoredVersionIsRefusedAndLeftAsItIs) {
  db::Connection& c = this->db();
  ASSERT_EQ(createSchema(c), SchemaOutcome::Created);
  // The 7 only has to differ from kSchemaVersion. Should the schema ever reach version 7, this
  // number must change, or the call would answer AlreadyCurrent.
  c.execute("UPDATE SCHEMA_VERSION SET VERSAO = 7");
  try {
    createSchema(c);
    FAIL() << "version 7 was accepted";
  } catch (const SchemaError& e) {
    EXPECT_NE(std::string(e.what()).find("version 7"), std::string::npos) << e.what();
  }
  // A refusal must neither rewrite the stored number nor leave a transaction open on the
  // connection, which the statements below go on using.
  EXPECT_EQ(schemaVersion(c), 7);
  EXPECT_FALSE(c.inTransaction());

  // A stored 0 and an empty version table are not the same as a database without the schema: the
  // tables are there, so creating them again is refused instead of being tried.
  c.execute("UPDATE SCHEMA_VERSION SET VERSAO = 0");
  EXPECT_THROW(createSchema(c), SchemaError);
  c.execute("DELETE FROM SCHEMA_VERSION");
  EXPECT_THROW(createSchema(c), SchemaError);
}

TYPED_TEST(SchemaTest, NewerHostTablesAreRefused) {
  db::Connection& c = this->db();
  db::createHostSchema(c);
  // One above the known host version stands for a database that newer code has set up. The 0
  // checked at the end shows that the delivery tables were not added beside it.
  c.execute("UPDATE HOSTSCHEMA SET VERSAO = " + std::to_string(db::kHostSchemaVersion + 1));
  EXPECT_THROW(createSchema(c), SchemaError);
  EXPECT_EQ(schemaVersion(c), 0);
}

TYPED_TEST(SchemaTest, AFailedCreationLeavesNothingBehind) {
  db::Connection& c = this->db();
  // Makes one CREATE TABLE of the schema fail on a name already taken. Both versions must read 0
  // afterwards, so the host tables belong to the same unit of work and are rolled back with the
  // delivery tables.
  c.execute("CREATE TABLE DELIVERY (X INTEGER)");  // a table of someone else in the way
  EXPECT_THROW(createSchema(c), DbError);
  EXPECT_EQ(schemaVersion(c), 0);
  EXPECT_EQ(db::hostSchemaVersion(c), 0);
  EXPECT_FALSE(c.inTransaction());
}

TYPED_TEST(SchemaTest, ColumnRulesHoldInBothDialects) {
  db::Connection& c = this->db();
  ASSERT_EQ(createSchema(c), SchemaOutcome::Created);
  // Branch 0001 must exist, or the cases below that use it would be refused for an unknown branch
  // and not for the rule they are named after.
  c.execute("INSERT INTO FILIAL (CDFILIAL) VALUES ('0001')");
  struct Case {
    const char* name;
    const char* sql;
  };
  // Each statement breaks a single rule, so that a refusal can be traced to it: '00001', for
  // example, has five characters where the column takes four, while its other value is fine.
  const Case refused[] = {
      {"code longer than its column", "INSERT INTO CIA (CDCIA, SGCIA) VALUES ('00001', 'X')"},
      {"missing required column", "INSERT INTO CIA (CDCIA) VALUES ('0001')"},
      {"one-letter code out of its set",
       "INSERT INTO PARAMGERAL (CDFILIAL, IDALTERDELIV) VALUES ('0001', 'X')"},
      {"unknown branch", "INSERT INTO PARAMGERAL (CDFILIAL) VALUES ('0002')"},
      {"unknown group", "INSERT INTO PARAMCOMIS (CDFILIAL, CDGRUPOPALTDEL) VALUES ('0001', 'ZZ')"},
  };
  for (const Case& item : refused) {
    // The loop opens no transaction around the statements. On PostgreSQL one failure would make
    // the rest of a transaction fail too, and later cases would pass for the wrong reason.
    EXPECT_THROW(c.execute(item.sql), DbError) << item.name;
  }
  // The valid row shows that the statement's form is accepted and that the refused rows with code
  // 0001 left nothing behind. The next insert has a new code, so only the repeated abbreviation
  // can stop it.
  c.execute("INSERT INTO CIA (CDCIA, SGCIA) VALUES ('0001', 'ABA')");
  EXPECT_THROW(c.execute("INSERT INTO CIA (CDCIA, SGCIA) VALUES ('0002', 'ABA')"), DbError)
      << "abbreviation twice";
}

// Starts each test from the schema and the demo data loaded for kToday. The tests that follow pin
// down what this data must contain, so a change to the demo rows has to keep these situations
// present.
template <typename Backend>
class DemoTest : public DbTest<Backend> {
 protected:
  void SetUp() override {
    DbTest<Backend>::SetUp();
    // Returns before createSchema, since a test skipped by the base class still comes back here.
    if (this->IsSkipped()) return;
    createSchema(this->db());
    loadDemoData(this->db(), kToday);
  }
  // Binds :D to midnight of the day `offset` days from today: day(0) is 18 December 2026, day(2)
  // the 20th. The queries have to name their parameter D.
  Params day(int offset) const { return Params{{"D", kToday.date().addDays(offset)}}; }
};
TYPED_TEST_SUITE(DemoTest, Backends, BackendNames);

TYPED_TEST(DemoTest, DeliveriesCoverEverySituation) {
  db::Connection& c = this->db();
  struct Case {
    const char* name;
    const char* sql;
  };
  // Each query must find at least one row. The line limit case wants a delivery whose number of
  // lines, cancelled ones included, equals the maximum of its location's emission type. A type
  // without a maximum can't match there, because NULL equals nothing, and so has a case of its
  // own.
  const Case cases[] = {
      {"open", "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '1'"},
      {"billed", "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '2'"},
      {"cancelled", "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '3'"},
      {"closed", "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '4'"},
      {"national", "SELECT COUNT(*) FROM DELIVERY WHERE IDTIPNACDEL = '1'"},
      {"international", "SELECT COUNT(*) FROM DELIVERY WHERE IDTIPNACDEL = '2'"},
      {"exported", "SELECT COUNT(*) FROM DELIVERY WHERE IDDELIEXPSAP = 'S'"},
      {"exported with its export row",
       "SELECT COUNT(*) FROM DELIVERY D, EXPSAPDEL E WHERE E.CDFILIAL = D.CDFILIAL AND E.NRDELIVERY = "
       "D.NRDELIVERY"},
      {"not exported", "SELECT COUNT(*) FROM DELIVERY WHERE IDDELIEXPSAP = 'N'"},
      {"open and exported", "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '1' AND IDDELIEXPSAP = 'S'"},
      {"discount", "SELECT COUNT(*) FROM DELIVERY WHERE VRDESCDEL > 0 OR VRDESCCOND > 0"},
      {"addition", "SELECT COUNT(*) FROM DELIVERY WHERE VRDESCFIXO < 0 OR VRDESCDEL < 0"},
      {"cancellation reason", "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '3' AND TXOBSDEL IS NOT NULL"},
      {"line pending", "SELECT COUNT(*) FROM SERVPLANO WHERE IDSITSERSP = '1'"},
      {"line attended", "SELECT COUNT(*) FROM SERVPLANO WHERE IDSITSERSP = '2'"},
      {"line cancelled", "SELECT COUNT(*) FROM SERVPLANO WHERE IDSITSERSP = '3'"},
      {"line transferred", "SELECT COUNT(*) FROM SERVPLANO WHERE IDSITSERSP = '4'"},
      {"national service on an international delivery",
       "SELECT COUNT(*) FROM SERVPLANO S, DELIVERY D WHERE S.CDFILIAL = D.CDFILIAL AND S.NRDELIVERY ="
       " D.NRDELIVERY AND D.IDTIPNACDEL = '2' AND S.IDTIPMANUALSP = '1' AND S.QTSESBYPRSP > 0"},
      {"international service on a national delivery",
       "SELECT COUNT(*) FROM SERVPLANO S, DELIVERY D WHERE S.CDFILIAL = D.CDFILIAL AND S.NRDELIVERY ="
       " D.NRDELIVERY AND D.IDTIPNACDEL = '1' AND S.IDTIPMANUALSP = '2' AND S.QTSESBYPRSP > 0"},
      {"invoiced line of an open delivery",
       "SELECT COUNT(*) FROM SERVPLANO S, DELIVERY D WHERE S.CDFILIAL = D.CDFILIAL AND S.NRDELIVERY = "
       "D.NRDELIVERY"
       " AND D.IDSITDEL = '1' AND S.CDFILIALNF IS NOT NULL"},
      {"location at its line limit",
       "SELECT COUNT(*) FROM DELIVERY D, LOCALDELIV L, TIPOEMISDEL T WHERE L.CDLOCALDELIV = D.CDLOCALDELIV"
       " AND T.CDTIPEMISDEL = L.CDTIPEMISDEL AND T.NRMAXSERVDEL = (SELECT COUNT(*) FROM SERVPLANO S"
       " WHERE S.CDFILIAL = D.CDFILIAL AND S.NRDELIVERY = D.NRDELIVERY)"},
      {"location without a maximum",
       "SELECT COUNT(*) FROM DELIVERY D, LOCALDELIV L, TIPOEMISDEL T WHERE L.CDLOCALDELIV = D.CDLOCALDELIV"
       " AND T.CDTIPEMISDEL = L.CDTIPEMISDEL AND T.NRMAXSERVDEL IS NULL"},
      {"closing reported by the integrated branch",
       "SELECT COUNT(*) FROM EVENTOINTEG E, PARAMCOMIS P WHERE P.CDFILIAL = E.CDFILIAL AND P.IDINTDLVPCP = "
       "'2'"
       " AND E.IDEVENTO = '2'"},
  };
  for (const Case& item : cases) EXPECT_GT(count(c, item.sql), 0) << item.name;
  // Here the count must be zero: the query looks for deliveries that lack a line, which a count of
  // those that have one would not reveal.
  EXPECT_EQ(count(c,
                  "SELECT COUNT(*) FROM DELIVERY D WHERE NOT EXISTS (SELECT 1 FROM SERVPLANO S"
                  " WHERE S.CDFILIAL = D.CDFILIAL AND S.NRDELIVERY = D.NRDELIVERY)"),
            0)
      << "every delivery has a service line";
}

TYPED_TEST(DemoTest, BranchesCoverEveryParameter) {
  db::Connection& c = this->db();
  // Ends in AND so that each case only adds its own condition. A condition with an OR would need
  // brackets, or it would escape the join.
  const char* join = "SELECT COUNT(*) FROM PARAMGERAL G, PARAMCOMIS P WHERE G.CDFILIAL = P.CDFILIAL AND ";
  struct Case {
    const char* name;
    const char* where;
  };
  // The first case joins its conditions with AND because one branch must meet them all at once.
  // The other cases may be met by different branches.
  const Case cases[] = {
      {"nothing blocked",
       "G.IDALTERDELIV = 'S' AND P.DTBLOQDEL IS NULL AND P.IDCALCPROPDLCOM = 'N' AND P.CDALMOXPISTA IS NOT "
       "NULL"
       " AND P.CDLOCESTPIST IS NOT NULL"},
      {"may not change", "G.IDALTERDELIV = 'N'"},
      {"blocked with an authorising group", "P.DTBLOQDEL IS NOT NULL AND P.CDGRUPOPALTDEL IS NOT NULL"},
      {"integrated", "P.IDINTDLVPCP = '2'"},
      {"proportional complement", "P.IDCALCPROPDLCOM = 'S'"},
      {"no ramp stock", "P.CDALMOXPISTA IS NULL"},
      {"report lists document numbers", "G.IDUTSEQNUMRE = 'S'"},
  };
  for (const Case& item : cases) EXPECT_GT(count(c, std::string(join) + item.where), 0) << item.name;
  // Branch codes are stored fitted to their width.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL = '0001'"), 1);
  // The block date lies just before today, so today's plans stay open and yesterday's are blocked.
  const DataPacket blocked = c.query("SELECT DTBLOQDEL FROM PARAMCOMIS WHERE DTBLOQDEL IS NOT NULL");
  // Stops the test unless exactly one branch has a block date; the next line reads row 0 without a
  // further check.
  ASSERT_EQ(blocked.rows.size(), 1u);
  EXPECT_EQ(blocked.rows[0].values[0].toDateTime(), kToday.date().addDays(-1));
}

TYPED_TEST(DemoTest, FlightPlansSurroundTodayWithOneAndThreeLegFlights) {
  db::Connection& c = this->db();
  // Each day is a half-open range: offset -2 runs from midnight on the 16th up to, but not
  // including, midnight on the 17th. A flight at midnight thus counts for the day it begins, and
  // for no other.
  for (int offset = -2; offset <= 2; ++offset) {
    EXPECT_GT(count(c, "SELECT COUNT(*) FROM PLANOVOO WHERE DTHRPLAVOOPV >= :D AND DTHRPLAVOOPV < :E",
                    Params{{"D", kToday.date().addDays(offset)}, {"E", kToday.date().addDays(offset + 1)}}),
              0)
        << "day " << offset;
  }
  // Together with the loop, these two fix the range: no plan before 16 December and none from the
  // 21st on.
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM PLANOVOO WHERE DTHRPLAVOOPV < :D", this->day(-2)), 0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM PLANOVOO WHERE DTHRPLAVOOPV >= :D", this->day(3)), 0);
  // Left open after the equals sign: the callers add the number of legs, the closing bracket and
  // the alias F. The alias is needed because PostgreSQL can demand a name for a subquery in FROM.
  const std::string legsPerFlight =
      "SELECT COUNT(*) FROM (SELECT CDCIA, NRVOO FROM VOOTRECHO GROUP BY CDCIA, NRVOO"
      " HAVING COUNT(*) = ";
  EXPECT_GT(count(c, legsPerFlight + "1) F"), 0);
  EXPECT_GT(count(c, legsPerFlight + "3) F"), 0);
  // Equipment and registration of every plan belong to the airline at the branch.
  EXPECT_EQ(count(c,
                  "SELECT COUNT(*) FROM PLANOVOO P WHERE P.SGPREFIXO IS NOT NULL AND NOT EXISTS (SELECT 1"
                  " FROM PREFIXOCIA X WHERE X.CDFILIAL = P.CDFILIAL AND X.CDCIA = P.CDCIA"
                  " AND X.SGPREFIXO = P.SGPREFIXO)"),
            0);
  // Plans without a registration are left out of the check above, and this makes sure that the
  // demo has some.
  EXPECT_GT(count(c, "SELECT COUNT(*) FROM PLANOVOO WHERE SGPREFIXO IS NULL"), 0);
  // Each leg's last item number is at least every line's number on it.
  EXPECT_EQ(count(c,
                  "SELECT COUNT(*) FROM SERVPLANO S, PLANOVOO P WHERE P.CDFILIAL = S.CDFILIAL"
                  " AND P.CDCIA = S.CDCIA AND P.NRVOO = S.NRVOO AND P.CDTRECHO = S.CDTRECHO"
                  " AND P.DTHRPLAVOOPV = S.DTHRPLAVOOPV AND S.NRITEMPLANSP > P.NRULTITEMPLANSP"),
            0);
  // The stored number must equal the highest delivery number of its branch. COALESCE turns a
  // branch without deliveries into 0; a comparison with NULL would be neither true nor false, and
  // a wrong number there would go unnoticed.
  EXPECT_EQ(count(c,
                  "SELECT COUNT(*) FROM NUMERADOR N WHERE N.CDNUMERADOR = 'DELIVERY' AND N.NRULTIMO <>"
                  " (SELECT COALESCE(MAX(NRDELIVERY), 0) FROM DELIVERY D WHERE D.CDFILIAL = N.CDFILIAL)"),
            0);
}

TYPED_TEST(DemoTest, EveryPricingRefusalHasItsData) {
  db::Connection& c = this->db();
  // A table is valid on day D when it is active, has begun and has not ended. Both end dates are
  // included and a missing end date means no end. The text stops after the equals sign, so the
  // caller adds the airline code in quotes.
  const std::string validTable =
      "SELECT COUNT(*) FROM TABPRECO WHERE IDATIVOTP = 'S' AND DTINIVIGTP <= :D"
      " AND (DTFIMVIGTP IS NULL OR DTFIMVIGTP >= :D) AND CDFILIAL = '0001' AND CDCIA = ";
  EXPECT_EQ(count(c, validTable + "'0003'", this->day(0)), 2) << "more than one active table";
  EXPECT_EQ(count(c, validTable + "'0001'", this->day(0)), 1) << "the closed table does not count";
  // Applies the same date rule to the single prices. The table code is made of 'TP', the branch
  // and the airline, so TP00010001 is the table of airline 0001 at branch 0001.
  const std::string validItems =
      "SELECT COUNT(*) FROM ITEMTABPRECO WHERE CDTABPRECO = 'TP00010001' AND DTINIVIGIT <= :D"
      " AND (DTFIMVIGIT IS NULL OR DTFIMVIGIT >= :D) AND CDSERVICO = ";
  EXPECT_EQ(count(c, validItems + "'0000109001'", this->day(0)), 2) << "two prices on one day";
  EXPECT_EQ(count(c, validItems + "'0000101001'", this->day(0)), 1);
  // No row at all is one situation; the row that exists with a price of 0, checked next, is
  // another. Both are needed, so neither may be turned into the other.
  EXPECT_EQ(count(c, validItems + "'0000109004'", this->day(0)), 0) << "no price";
  EXPECT_EQ(count(c, validItems + "'0000109005' AND VRPRECOR = 0", this->day(0)), 1) << "zero price";
  // BETWEEN includes both ends, so bands of 1 to 120 and 120 to 200 would both hold 120 and count
  // as two.
  const std::string bands =
      "SELECT COUNT(*) FROM PRECOPROP WHERE CDTABPRECO = 'TP00010001' AND 120 BETWEEN QTPAXINI AND QTPAXFIM"
      " AND CDSERVICO = ";
  EXPECT_EQ(count(c, bands + "'0000101006'"), 1);
  EXPECT_EQ(count(c, bands + "'0000109002'"), 0) << "proportional price without a band";
  EXPECT_EQ(count(c, bands + "'0000109003'"), 2) << "more than one band";
  // The dollar price must be present and the local one NULL, not 0, for a service of type 1. The
  // query after the next mirrors this for type 2 with the currencies swapped, in the table of
  // airline 0002.
  EXPECT_EQ(count(c,
                  "SELECT COUNT(*) FROM SERVICO S, ITEMTABPRECO I WHERE I.CDSERVICO = S.CDSERVICO"
                  " AND S.CDSERVICO = '0000109006' AND S.IDTIPMANUAL = '1' AND I.VRPRECOR IS NULL"
                  " AND I.VRPRECOD > 0 AND I.CDTABPRECO = 'TP00010001'"),
            1)
      << "national service priced in dollars only";
  EXPECT_EQ(count(c,
                  "SELECT COUNT(*) FROM SERVICO S, ITEMTABPRECO I WHERE I.CDSERVICO = S.CDSERVICO"
                  " AND S.CDSERVICO = '0000109007' AND S.IDTIPMANUAL = '2' AND I.VRPRECOD IS NULL"
                  " AND I.VRPRECOR > 0 AND I.CDTABPRECO = 'TP00010002'"),
            1)
      << "international service priced in local currency only";
  const std::string index = "SELECT COUNT(*) FROM INDICEFIN WHERE CDINDICE = 'USD' AND DTINDICE = :D";
  EXPECT_EQ(count(c, index, this->day(0)), 1);
  EXPECT_EQ(count(c, index, this->day(2)), 0) << "no index on the day of the open deliveries of D+2";
  // Without open deliveries issued on 20 December, the missing index of that day would never be
  // met, so the two checks belong together.
  EXPECT_GT(count(c, "SELECT COUNT(*) FROM DELIVERY WHERE IDSITDEL = '1' AND DTEMISDEL = :D", this->day(2)),
            0);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM SERVALMOX WHERE CDSERVICO = '0000109008'"), 0) << "no holding box";
  // The counterpart to the line above: an ordinary service does have its box, so the zero there
  // isn't just an empty table.
  EXPECT_GT(count(c, "SELECT COUNT(*) FROM SERVALMOX WHERE CDSERVICO = '0000101001'"), 0);
}

TYPED_TEST(DemoTest, OperatorsLogInWithTheirPasswordsAndBelongToTheirGroups) {
  db::Connection& c = this->db();
  for (const DemoOperator& op : demoOperators()) {
    const DataPacket row =
        c.query("SELECT CDSENHOPER FROM OPERADOR WHERE CDOPERADOR = :CD", Params{{"CD", op.code}});
    ASSERT_EQ(row.rows.size(), 1u) << op.code;
    const std::string stored = row.rows[0].values[0].toText();
    // The stored text must differ from the password and still be accepted by SenhaOK. The check
    // with an "x" added shows that a longer password with the same beginning is turned down.
    EXPECT_NE(stored, op.password) << "stored in clear: " << op.code;
    EXPECT_TRUE(SenhaOK(op.password, stored)) << op.code;
    EXPECT_FALSE(SenhaOK(op.password + "x", stored)) << op.code;
    // Compares numbers only: as many group rows as the operator's list has groups, so an extra or
    // missing membership shows up.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM OPERGRUPOP WHERE CDOPERADOR = :CD", Params{{"CD", op.code}}),
              static_cast<std::int64_t>(op.groups.size()))
        << op.code;
  }
  // The right comes through a group: the operator belongs to it and the group is listed for branch
  // 0001. CARLA must get at least one row and ANA none, so the demo has a user on each side. The
  // export right below is built the same way.
  const std::string mayReopen =
      "SELECT COUNT(*) FROM OPERGRUPOP O, GROPERFECHA G WHERE G.CDGRUPOPER = O.CDGRUPOPER"
      " AND G.CDFILIAL = '0001' AND O.CDOPERADOR = :CD";
  EXPECT_GT(count(c, mayReopen, Params{{"CD", "CARLA"}}), 0);
  EXPECT_EQ(count(c, mayReopen, Params{{"CD", "ANA"}}), 0);
  const std::string mayCancelExport =
      "SELECT COUNT(*) FROM OPERGRUPOP O, GOCANEXPDELSAP G WHERE G.CDGROPCANDELEXPSAP = O.CDGRUPOPER"
      " AND G.CDFILIAL = '0001' AND O.CDOPERADOR = :CD";
  EXPECT_GT(count(c, mayCancelExport, Params{{"CD", "DANIEL"}}), 0);
  EXPECT_EQ(count(c, mayCancelExport, Params{{"CD", "ANA"}}), 0);
  // Has no branch condition: it is enough that BRUNO belongs to the authorising group of some
  // branch.
  EXPECT_GT(count(c,
                  "SELECT COUNT(*) FROM OPERGRUPOP O, PARAMCOMIS P WHERE P.CDGRUPOPALTDEL = O.CDGRUPOPER"
                  " AND O.CDOPERADOR = 'BRUNO'"),
            0);
}

// Where a column is wider than a screen field that shows it (one key, two widths in the data
// sets), the demo's values must still fit the narrower field.
TYPED_TEST(DemoTest, CodesFitTheNarrowestFieldThatShowsThem) {
  db::Connection& c = this->db();
  struct Case {
    const char* table;
    const char* column;
    int width;
  };
  // The widths are those of the narrowest screen fields, not of the columns, so the database
  // itself would accept longer values. A change of a field's width has to be carried over by hand.
  const Case cases[] = {
      {"DELIVERY", "CDTRECHO", 4},
      {"DELIVERY", "CDLOCALDELIV", 4},
      {"PLANOVOO", "CDTRECHO", 4},
      {"SERVPLANO", "CDTRECHO", 4},
      {"DELIVERY", "NUMERO", 14},
      {"VOOTRECHO", "SGBASEORI", 5},
      {"GOCANEXPDELSAP", "CDGROPCANDELEXPSAP", 2},
  };
  // Table and column names can't be bound as parameters, so they are joined into the text. A NULL
  // value has no length and isn't counted.
  for (const Case& item : cases) {
    EXPECT_EQ(count(c, std::string("SELECT COUNT(*) FROM ") + item.table + " WHERE LENGTH(" + item.column +
                           ") > " + std::to_string(item.width)),
              0)
        << item.table << "." << item.column;
  }
}

TYPED_TEST(DemoTest, TotalsFollowTheLines) {
  db::Connection& c = this->db();
  // Adds up each delivery's lines in both currencies and leaves the choice to the loop. Lines with
  // status 3, the cancelled ones, don't count. COALESCE gives 0 when no line is left, where SUM
  // alone would give NULL.
  const DataPacket rows = c.query(
      "SELECT D.CDFILIAL, D.NRDELIVERY, D.IDTIPNACDEL, D.VRTOTDELIV, D.VRTXAEROR, D.VRTXAEROD,"
      " D.VRDESCDEL + D.VRDESCDESV + D.VRDESCFIXO + D.VRDESCCOND AS DESCONTOS,"
      " (SELECT COALESCE(SUM(S.VRTOTSERVR), 0) FROM SERVPLANO S WHERE S.CDFILIAL = D.CDFILIAL"
      "  AND S.NRDELIVERY = D.NRDELIVERY AND S.IDSITSERSP <> '3') AS LINHASR,"
      " (SELECT COALESCE(SUM(S.VRTOTSERVD), 0) FROM SERVPLANO S WHERE S.CDFILIAL = D.CDFILIAL"
      "  AND S.NRDELIVERY = D.NRDELIVERY AND S.IDSITSERSP <> '3') AS LINHASD"
      " FROM DELIVERY D ORDER BY D.CDFILIAL, D.NRDELIVERY");
  ASSERT_FALSE(rows.rows.empty());
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    // Type 2 deliveries are totalled in dollars, so lines and tax must both come from the D
    // columns. Mixing the two currencies would compare unrelated amounts.
    const bool international = rows.value(i, "IDTIPNACDEL").toText() == "2";
    const double lines = rows.value(i, international ? "LINHASD" : "LINHASR").toFloat();
    const double tax = rows.value(i, international ? "VRTXAEROD" : "VRTXAEROR").toFloat();
    // Lines of 1000.00 with tax of 50.00 and discounts of 30.00 give 1020.00. An addition is
    // stored as a negative discount, so -30.00 would give 1080.00. The tolerance lets a difference
    // of one cent pass, with a little room for binary fractions, but not two.
    EXPECT_NEAR(rows.value(i, "VRTOTDELIV").toFloat(), lines + tax - rows.value(i, "DESCONTOS").toFloat(),
                0.011)
        << rows.value(i, "CDFILIAL").toText() << "/" << rows.value(i, "NRDELIVERY").toInt();
  }
}

// A line's stand-by prices are its item's in the delivery's currency, whatever the service's, and
// the columns shown in that currency add up to its total.
TYPED_TEST(DemoTest, LinesArePricedInTheirDeliverysCurrency) {
  // The price comes from the table named after the line's branch and airline. The dates of the
  // price are not looked at, so a line whose service has two prices in that table would appear
  // twice and be held against both.
  const DataPacket rows = this->db().query(
      "SELECT S.CDFILIAL, S.NRDELIVERY, S.NRITEMPLANSP, D.IDTIPNACDEL, S.QTSERFATSP, S.QTSESBYUTSP,"
      " S.QTSESBYNUTSP, S.VRPRURESESP, S.VRPRUDOLSESP, S.VRPRUSBYSP, S.PRECOSBYUT, S.PRECOSBYNUT,"
      " S.VRTOTSERVR, S.VRTOTSERVD, I.VRPRECOSBYR, I.VRPRECOSBYD"
      " FROM SERVPLANO S JOIN DELIVERY D ON D.CDFILIAL = S.CDFILIAL AND D.NRDELIVERY = S.NRDELIVERY"
      " JOIN ITEMTABPRECO I ON I.CDTABPRECO = 'TP' || S.CDFILIAL || S.CDCIA AND I.CDSERVICO = S.CDSERVICO"
      " ORDER BY S.CDFILIAL, S.NRDELIVERY, S.NRITEMPLANSP");
  ASSERT_FALSE(rows.rows.empty());
  // An amount that isn't filled in counts as 0, so a missing stand-by price agrees with an item
  // that has none.
  auto money = [&](std::size_t r, const char* field) {
    const Variant& v = rows.value(r, field);
    return v.isNull() ? 0.0 : v.toFloat();
  };
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    SCOPED_TRACE(rows.value(r, "CDFILIAL").toText() + "/" + rows.value(r, "NRDELIVERY").toText() + " item " +
                 rows.value(r, "NRITEMPLANSP").toText());
    const bool dollars = rows.value(r, "IDTIPNACDEL").toText() == "2";
    const double standby = money(r, "VRPRUSBYSP");
    // The currency is chosen by the delivery, not by the service: a national service on an
    // international delivery must carry the item's dollar price.
    EXPECT_DOUBLE_EQ(standby, money(r, dollars ? "VRPRECOSBYD" : "VRPRECOSBYR"));
    EXPECT_DOUBLE_EQ(money(r, "PRECOSBYUT"), RoundDec(standby * money(r, "QTSESBYUTSP"), 2));
    EXPECT_DOUBLE_EQ(money(r, "PRECOSBYNUT"), RoundDec(standby * money(r, "QTSESBYNUTSP"), 2));
    const double unit = money(r, dollars ? "VRPRUDOLSESP" : "VRPRURESESP");
    // Each part is rounded before the sum. With a unit price of 1.004, a stand-by price of 0.504
    // and each quantity 1, the parts are 1.00, 0.50 and 0.50, so 2.00; rounding only at the end
    // would turn 2.012 into 2.01. The outer rounding just removes the binary remainder of the
    // addition.
    EXPECT_DOUBLE_EQ(money(r, dollars ? "VRTOTSERVD" : "VRTOTSERVR"),
                     RoundDec(RoundDec(unit * money(r, "QTSERFATSP"), 2) + money(r, "PRECOSBYUT") +
                                  money(r, "PRECOSBYNUT"),
                              2));
  }
}

TYPED_TEST(DemoTest, LoadingTwiceIsRefusedAndChangesNothing) {
  db::Connection& c = this->db();
  // SetUp has already loaded the data, so the call below is the second one. The count is taken
  // first to show that the refused call added no delivery.
  const std::int64_t before = count(c, "SELECT COUNT(*) FROM DELIVERY");
  EXPECT_THROW(loadDemoData(c, kToday), std::runtime_error);
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM DELIVERY"), before);
  EXPECT_FALSE(c.inTransaction());
}

TYPED_TEST(DemoTest, SameDayGivesTheSameRows) {
  // A second database loaded for the same day (at another hour) holds the same deliveries and lines.
  auto other = db::openConnection(":memory:");
  // The second database is in memory and therefore SQLite, whichever backend the test runs on. In
  // the PostgreSQL run this also compares the two databases with each other.
  createSchema(*other);
  loadDemoData(*other, DateTime::fromParts(2026, 12, 18, 23, 59));
  // The fixed order is needed because the rows are compared position by position, and SQL promises
  // no order without it.
  const char* deliveries =
      "SELECT CDFILIAL, NRDELIVERY, NUMERO, IDSITDEL, DTEMISDEL, VRTOTDELIV, CDCIA, NRVOO, CDTRECHO, "
      "DTHRPLAVOOPV"
      " FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY";
  const char* lines =
      "SELECT CDFILIAL, NRDELIVERY, NRITEMPLANSP, CDSERVICO, QTSERFATSP, VRTOTSERVR, VRTOTSERVD, IDSITSERSP"
      " FROM SERVPLANO ORDER BY CDFILIAL, NRDELIVERY, NRITEMPLANSP";
  const DataPacket mine = this->db().query(deliveries);
  const DataPacket theirs = other->query(deliveries);
  // Has to stop the test on a difference, since the loop uses the same index for both packets. The
  // check on the number of fields does the same for the inner loop.
  ASSERT_EQ(mine.rows.size(), theirs.rows.size());
  for (std::size_t i = 0; i < mine.rows.size(); ++i) {
    ASSERT_EQ(mine.rows[i].values.size(), theirs.rows[i].values.size());
    for (std::size_t f = 0; f < mine.rows[i].values.size(); ++f) {
      // Compared as text, so that a value the two databases hand back in different types still
      // counts as equal when it reads the same.
      EXPECT_EQ(mine.rows[i].values[f].toText(), theirs.rows[i].values[f].toText())
          << "row " << i << " field " << mine.fields[f].name;
    }
  }
  EXPECT_EQ(count(this->db(), std::string("SELECT COUNT(*) FROM (") + lines + ") L"),
            count(*other, std::string("SELECT COUNT(*) FROM (") + lines + ") L"));
  // Row 0 is the lowest delivery number of the lowest branch code, and its flight must leave
  // today. Demo rows added in front of it would have to keep to that.
  EXPECT_EQ(mine.value(0, "DTHRPLAVOOPV").toDateTime().date(), kToday.date());
}

// Tries two incomplete databases: one that is empty, then one with the host tables only. The
// second must be refused as well, so the loader can't be content with finding the host tables.
TEST(DemoData, NeedsTheSchemaFirst) {
  auto c = db::openConnection(":memory:");
  EXPECT_THROW(loadDemoData(*c, kToday), std::runtime_error);
  db::createHostSchema(*c);
  EXPECT_THROW(loadDemoData(*c, kToday), std::runtime_error);
}

}  // namespace
}  // namespace dlv::server
