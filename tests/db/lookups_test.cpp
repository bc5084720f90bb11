// The host schema and the five lookups of the screens, on both databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/db_backends.h"
#include "db/host_schema.h"
#include "db/lookups.h"

namespace dlv::db {
namespace {

using testing::DbTest;

// All rows of a query's data set, one text per row with the given fields joined by '|'.
std::vector<std::string> rowsOf(Query& query, std::vector<const char*> fields) {
  std::vector<std::string> rows;
  ClientDataSet& data = query.dataSet();
  // A data set that was never opened gives the same empty list as an open one without rows.
  if (!data.active()) return rows;
  // Walking the rows moves the cursor, so the data set is left past its last row. Checks made
  // after this call read field properties or reopen the query first.
  for (data.first(); !data.eof(); data.next()) {
    std::string row;
    for (const char* field : fields) {
      // The bar goes between fields only: 0001 and Matriz become "0001|Matriz".
      if (!row.empty()) row += "|";
      row += data.fieldByName(field).asString();
    }
    rows.push_back(row);
  }
  return rows;
}

using Rows = std::vector<std::string>;

// The fixture adds nothing to DbTest; it only gives the typed suite its own name. The tests below
// run once per backend, and they reach the connection through this->db() because a member of a
// dependent base class is not found by its bare name.
template <typename Backend>
class HostSchemaTest : public DbTest<Backend> {};
TYPED_TEST_SUITE(HostSchemaTest, testing::Backends, testing::BackendNames);

// Version 0 is the answer for a database without the schema. createHostSchema returns the version
// it arrived at, so the first and the second call give the same number although only the first has
// work to do.
TYPED_TEST(HostSchemaTest, CreatesTheCurrentVersionOnceAndRecordsIt) {
  EXPECT_EQ(hostSchemaVersion(this->db()), 0);
  EXPECT_EQ(createHostSchema(this->db()), kHostSchemaVersion);
  EXPECT_EQ(hostSchemaVersion(this->db()), kHostSchemaVersion);
  EXPECT_EQ(createHostSchema(this->db()), kHostSchemaVersion);  // already there: nothing runs
  // Creating the schema must not leave its transaction open, or later statements on this
  // connection would run inside it.
  EXPECT_FALSE(this->db().inTransaction());
}

// The inserts name only some columns. A column added later as NOT NULL without a default would
// make its insert fail here.
TYPED_TEST(HostSchemaTest, RowsWithOnlyTheLookupColumnsCanBeInserted) {
  createHostSchema(this->db());
  // The order matters: a row comes after the rows whose codes it carries, such as EQUIPAMENTO
  // '0001' before EQUIPCIA and PREFIXOCIA, because dangling references are refused.
  const char* statements[] = {
      "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Matriz')",
      "INSERT INTO CLASSE (CDCLASSE, SGCLASSE) VALUES ('0001', 'Y')",
      "INSERT INTO CLASSECIA (CDFILIAL, CDCIA, CDCLASSE, DSCLASSECIA) VALUES ('0001', '0010', '0001', "
      "'Econ')",
      "INSERT INTO EQUIPAMENTO (CDEQUIP, SGEQUIP, DSEQUIP) VALUES ('0001', 'A320', 'Airbus')",
      "INSERT INTO EQUIPCIA (CDFILIAL, CDCIA, CDEQUIP) VALUES ('0001', '0010', '0001')",
      "INSERT INTO PREFIXOCIA (CDFILIAL, CDCIA, SGPREFIXO, CDEQUIP) VALUES ('0001', '0010', 'PR-ABC', "
      "'0001')",
      "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDSENHOPER) VALUES ('000000000001', 'Ana', 'h')",
      "INSERT INTO GRUPOPER (CDGRUPOPER) VALUES ('G1')",
      "INSERT INTO OPERGRUPOP (CDOPERADOR, CDGRUPOPER) VALUES ('000000000001', 'G1')",
  };
  // Each statement inserts one row, so execute must report 1 affected row. The SQL text is printed
  // on failure to show which table refused its row.
  for (const char* sql : statements) EXPECT_EQ(this->db().execute(sql), 1) << sql;
}

TYPED_TEST(HostSchemaTest, TooLongCodesAndDanglingReferencesAreRefused) {
  createHostSchema(this->db());
  // Five characters are one more than the code column takes. SQLite does not enforce a declared
  // VARCHAR length, so on that backend the refusal needs more than the column type.
  EXPECT_THROW(this->db().execute("INSERT INTO FILIAL (CDFILIAL) VALUES ('12345')"), DbError);
  EXPECT_THROW(
      this->db().execute("INSERT INTO EQUIPCIA (CDFILIAL, CDCIA, CDEQUIP) VALUES ('1', '1', 'NONE')"),
      DbError);
  // In an ordinary SQLite table a primary key that is not an INTEGER one still accepts NULL, so
  // the key must also be NOT NULL for both backends to refuse this row.
  EXPECT_THROW(this->db().execute("INSERT INTO FILIAL (NMFILIAL) VALUES ('no key')"), DbError);
}

// Steps are numbered from 1 to kHostSchemaVersion; the two calls try the numbers just outside that
// range. No connection is needed, so this is a plain test that runs once and names its dialects
// itself.
TEST(HostSchema, UnknownVersionIsRefused) {
  EXPECT_THROW(hostSchemaStep(Dialect::SQLite, kHostSchemaVersion + 1), std::out_of_range);
  EXPECT_THROW(hostSchemaStep(Dialect::PostgreSQL, 0), std::out_of_range);
  EXPECT_FALSE(hostSchemaDdl(Dialect::PostgreSQL).empty());
}

// Gives each lookup test a new schema filled with a small set of rows. Besides the rows a test
// expects, the set holds rows of other branches, airlines and groups, which show up in a result as
// soon as a filter is lost.
template <typename Backend>
class LookupTest : public DbTest<Backend> {
 protected:
  void SetUp() override {
    DbTest<Backend>::SetUp();
    // A skip in the base SetUp ends only that function, not this one. Without the check the schema
    // and the rows would still be set up for a test that is already skipped.
    if (this->IsSkipped()) return;
    createHostSchema(this->db());
    // Several tables are filled out of order on purpose, such as branches 0002, 0001, 0003, so a
    // sorted result shows that the query orders its rows. Class 0003 belongs to airline 0020 in
    // branch 0001 and to airline 0010 in branch 0002, so dropping either the branch or the airline
    // condition would bring it into the list for 0001 and 0010.
    const char* seed[] = {
        "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0002', 'Rio'), ('0001', 'Matriz'), ('0003', "
        "'Recife')",
        "INSERT INTO CLASSE (CDCLASSE, SGCLASSE) VALUES ('0001', 'Y'), ('0002', 'C'), ('0003', 'F')",
        "INSERT INTO CLASSECIA (CDFILIAL, CDCIA, CDCLASSE, DSCLASSECIA) VALUES "
        "('0001', '0010', '0001', 'Economica'), ('0001', '0010', '0002', 'Executiva'), "
        "('0001', '0020', '0003', 'Primeira'), ('0002', '0010', '0003', 'Primeira Rio')",
        "INSERT INTO EQUIPAMENTO (CDEQUIP, SGEQUIP, DSEQUIP) VALUES "
        "('0001', 'A320', 'Airbus A320'), ('0002', 'B737', 'Boeing 737'), ('0003', 'E190', 'Embraer 190')",
        "INSERT INTO EQUIPCIA (CDFILIAL, CDCIA, CDEQUIP) VALUES "
        "('0001', '0010', '0002'), ('0001', '0010', '0001'), ('0001', '0020', '0003'), ('0002', '0010', "
        "'0003')",
        "INSERT INTO PREFIXOCIA (CDFILIAL, CDCIA, SGPREFIXO, CDEQUIP) VALUES "
        "('0001', '0010', 'PR-BBB', '0002'), ('0001', '0010', 'PR-AAA', '0002'), ('0001', '0010', 'PR-ZZZ', "
        "'0001'), "
        "('0001', '0020', 'PR-EEE', '0003')",
        "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDSENHOPER) VALUES "
        "('000000000002', 'Bruno', 'hb'), ('000000000001', 'Ana', 'ha'), ('000000000003', 'Caio', 'hc')",
        "INSERT INTO GRUPOPER (CDGRUPOPER) VALUES ('FAT'), ('ADM')",
        "INSERT INTO OPERGRUPOP (CDOPERADOR, CDGRUPOPER) VALUES "
        "('000000000001', 'FAT'), ('000000000002', 'FAT'), ('000000000003', 'ADM')",
    };
    // Runs in array order, which puts the referenced rows first.
    for (const char* sql : seed) this->db().execute(sql);
  }
};
TYPED_TEST_SUITE(LookupTest, testing::Backends, testing::BackendNames);

TYPED_TEST(LookupTest, FilialListsAllForNullOrEmptyAndOneForACode) {
  Query query = lookups::filialQuery(&this->db());
  // Null and the empty string both mean no filter. A code that matches nothing gives an empty
  // list, not an error.
  const std::pair<Variant, Rows> cases[] = {
      {Variant(), {"0001|Matriz", "0002|Rio", "0003|Recife"}},
      {Variant(""), {"0001|Matriz", "0002|Rio", "0003|Recife"}},
      {Variant("0002"), {"0002|Rio"}},
      {Variant("2"), {"0002|Rio"}},  // fitted to the column width first
      {Variant("0009"), {}},
  };
  // One query object serves all cases, so openFilial must replace the code and the rows of the
  // case before it.
  for (const auto& [code, expected] : cases) {
    lookups::openFilial(query, code);
    EXPECT_EQ(rowsOf(query, {"CDFILIAL", "NMFILIAL"}), expected) << code.debugString();
  }
  // The last case found no row, yet the fields are still there: label and size belong to the
  // field, not to a record.
  EXPECT_EQ(query.fieldByName("CDFILIAL").label(), "Código");
  EXPECT_EQ(query.fieldByName("NMFILIAL").size(), 30);
}

// Sets the parameter directly instead of going through openFilial. The code is therefore given at
// its full width, "0003".
TYPED_TEST(LookupTest, FilialQueryAsTheScreenDrivesIt) {
  Query query = lookups::filialQuery(&this->db());
  // The query has not been opened yet; closing it first must do no harm, since close, set, open is
  // the sequence used here for the first search as well as for later ones.
  query.close();
  query.param("P_CDFILIAL") = "0003";
  query.open();
  EXPECT_FALSE(query.isEmpty());
  EXPECT_EQ(query.fieldByName("NMFILIAL").asString(), "Recife");
  query.close();
  // An empty Variant is null and removes the filter, so all three branches come back.
  query.param("P_CDFILIAL") = Variant();
  query.open();
  EXPECT_EQ(query.dataSet().recordCount(), 3);
}

TYPED_TEST(LookupTest, AgrDeDeListsTheClassesOfBranchAndAirline) {
  Query query = lookups::agrDeDeQuery(&this->db());
  // C comes before Y, so the order follows SGCLASSE: sorting upwards by code or by description
  // would put Economica first.
  const std::pair<Variant, Rows> cases[] = {
      {Variant(), {"0002|C|Executiva", "0001|Y|Economica"}},
      {Variant(""), {"0002|C|Executiva", "0001|Y|Economica"}},
      {Variant("Y"), {"0001|Y|Economica"}},
      {Variant("F"), {}},  // a class of another airline
  };
  for (const auto& [sgClasse, expected] : cases) {
    lookups::openAgrDeDe(query, "0001", "0010", sgClasse);
    EXPECT_EQ(rowsOf(query, {"CDCLASSE", "SGCLASSE", "DSCLASSECIA"}), expected) << sgClasse.debugString();
  }
  // The code column is hidden from display but stays in the data set, where the loop above read
  // it.
  EXPECT_FALSE(query.fieldByName("CDCLASSE").visible);
}

TYPED_TEST(LookupTest, EquipCiaSwitchListsAllElseMatchesIgnoringCase) {
  Query query = lookups::equipCiaQuery(&this->db());
  struct Case {
    bool all;
    const char* sgEquip;
    Rows expected;
  };
  // Here an empty text does not mean all, unlike the branch lookup: with the switch off it matches
  // no equipment. With the switch on the text is ignored.
  const Case cases[] = {
      {true, "", {"0001|A320|Airbus A320", "0002|B737|Boeing 737"}},
      {true, "E190", {"0001|A320|Airbus A320", "0002|B737|Boeing 737"}},  // the switch wins
      {false, "b737", {"0002|B737|Boeing 737"}},
      {false, "E190", {}},  // equipment of another airline
      {false, "", {}},
  };
  for (const Case& c : cases) {
    lookups::openEquipCia(query, "0001", "0010", c.all, c.sgEquip);
    EXPECT_EQ(rowsOf(query, {"CDEQUIP", "SGEQUIP", "DSEQUIP"}), c.expected) << c.all << " " << c.sgEquip;
  }
}

// Sets the parameters without openEquipCia, because only then can the switch be null. In SQL a
// comparison with null is not true, so the list-all branch must stay off and "a320" alone decides,
// matching A320 whatever its case.
TYPED_TEST(LookupTest, EquipCiaWithNullSwitchMatchesOnlyTheGivenEquipment) {
  Query query = lookups::equipCiaQuery(&this->db());
  query.param("CDFILIAL") = "0001";
  query.param("CDCIA") = "0010";
  query.param("TSGEQUIP") = Variant();
  query.param("SGEQUIP") = "a320";
  query.open();
  EXPECT_EQ(rowsOf(query, {"CDEQUIP"}), Rows{"0001"});
}

TYPED_TEST(LookupTest, PrefixoCiaOrdersByEquipmentThenRegistration) {
  Query query = lookups::prefixoCiaQuery(&this->db());
  // PR-ZZZ comes first although it is last by name, because its equipment 0001 sorts before 0002.
  // Within 0002 the registrations decide, so PR-AAA precedes PR-BBB, which were inserted the other
  // way round.
  lookups::openPrefixoCia(query, "0001", "0010", true, "");
  EXPECT_EQ(rowsOf(query, {"SGPREFIXO", "CDEQUIP", "SGEQUIP"}),
            (Rows{"PR-ZZZ|0001|A320", "PR-AAA|0002|B737", "PR-BBB|0002|B737"}));
  lookups::openPrefixoCia(query, "0001", "0010", false, "pr-aaa");
  EXPECT_EQ(rowsOf(query, {"SGPREFIXO", "DSEQUIP"}), Rows{"PR-AAA|Boeing 737"});
  // PR-EEE exists, but under airline 0020.
  lookups::openPrefixoCia(query, "0001", "0010", false, "PR-EEE");
  EXPECT_TRUE(query.isEmpty());
}

// The airline code goes into the query as given, while the branch is still padded: "1" becomes
// "0001", but "10" does not become "0010". Airlines "10" and "0010" are therefore two different
// keys with their own rows.
TYPED_TEST(LookupTest, AirlineCodesAreTakenAsTheFlightKeyGivesThem) {
  // An airline stored with two digits, as the server answers it.
  this->db().execute("INSERT INTO EQUIPCIA (CDFILIAL, CDCIA, CDEQUIP) VALUES ('0001', '10', '0003')");
  this->db().execute(
      "INSERT INTO PREFIXOCIA (CDFILIAL, CDCIA, SGPREFIXO, CDEQUIP) VALUES ('0001', '10', 'PR-TEN', '0003')");
  this->db().execute(
      "INSERT INTO CLASSECIA (CDFILIAL, CDCIA, CDCLASSE, DSCLASSECIA) VALUES ('0001', '10', '0001', 'Y10')");
  Query agr = lookups::agrDeDeQuery(&this->db());
  lookups::openAgrDeDe(agr, "1", "10", Variant());  // the branch is still fitted: "0001"
  EXPECT_EQ(rowsOf(agr, {"CDCLASSE", "DSCLASSECIA"}), Rows{"0001|Y10"});
  Query equip = lookups::equipCiaQuery(&this->db());
  lookups::openEquipCia(equip, "0001", "10", false, "E190");
  EXPECT_EQ(rowsOf(equip, {"CDEQUIP"}), Rows{"0003"});
  Query prefix = lookups::prefixoCiaQuery(&this->db());
  lookups::openPrefixoCia(prefix, "0001", "10", false, "PR-TEN");
  EXPECT_EQ(rowsOf(prefix, {"CDEQUIP"}), Rows{"0003"});
  // The four-digit airline is no longer reached by its two-digit code.
  lookups::openEquipCia(equip, "0001", "0010", false, "E190");
  // Equipment E190 was added for airline "10" above, and the seed gives "0010" only A320 and B737
  // in this branch.
  EXPECT_TRUE(equip.isEmpty());
}

TYPED_TEST(LookupTest, OperadorListsTheGroupOrOneMember) {
  Query query = lookups::operadorQuery(&this->db());
  struct Case {
    const char* group;
    bool all;
    const char* code;
    Rows expected;
  };
  // The group filters in every case; the switch only decides whether the operator code filters
  // too. A short code is padded with zeros on the left, so "2" finds 000000000002.
  const Case cases[] = {
      {"FAT", true, "", {"000000000001|Ana", "000000000002|Bruno"}},
      {"FAT", false, "000000000002", {"000000000002|Bruno"}},
      {"FAT", false, "2", {"000000000002|Bruno"}},  // fitted to 12 places
      {"FAT", false, "000000000003", {}},           // operator of another group
      {"ADM", true, "", {"000000000003|Caio"}},
      {"NONE", true, "", {}},
  };
  for (const Case& c : cases) {
    lookups::openOperador(query, c.group, c.all, c.code);
    EXPECT_EQ(rowsOf(query, {"CDOPERADOR", "NMOPERADOR"}), c.expected) << c.group << " " << c.code;
  }
  // Opens the query with one row in it, Ana, so the column check below looks at a filled data set.
  lookups::openOperador(query, "FAT", false, "1");
  // The stored password value never reaches the client.
  EXPECT_EQ(query.dataSet().findField("CDSENHOPER"), nullptr);
  // Checks the SQL text of both dialects whichever backend is running, so the column must be left
  // out of the statement itself and not just dropped from the result.
  for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL})
    EXPECT_EQ(query.sqlFor(d).find("CDSENHOPER"), std::string::npos);
  EXPECT_EQ(query.fieldByName("CDOPERADOR").size(), 12);
}

// The quote and the semicolons must arrive as part of a value to compare. The first search then
// ends as an ordinary empty list, and the second one still finds the three seeded branches.
TYPED_TEST(LookupTest, HostileCodeFindsNothingAndChangesNothing) {
  Query query = lookups::filialQuery(&this->db());
  lookups::openFilial(query, Variant("x'; DROP TABLE FILIAL; --"));
  EXPECT_TRUE(query.isEmpty());
  lookups::openFilial(query, Variant());
  EXPECT_EQ(query.dataSet().recordCount(), 3);
}

}  // namespace
}  // namespace dlv::db
