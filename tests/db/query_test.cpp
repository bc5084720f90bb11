// The dual-dialect query: texts per dialect, parameters by name, the read-only data set it opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "db/db_backends.h"
#include "db/query.h"

namespace dlv::db {
namespace {

using testing::DbTest;

// Each typed test runs once per backend in testing::Backends, on a FILIAL table of three rows. The
// row counts and names below depend on exactly these rows, so a fourth row would break the checks
// for 3.
template <typename Backend>
class QueryTest : public DbTest<Backend> {
 protected:
  void SetUp() override {
    DbTest<Backend>::SetUp();
    // A skip in the base SetUp returns only from that function; without this line the statements
    // below would still run for a skipped backend.
    if (this->IsSkipped()) return;
    this->db().execute("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))");
    this->db().execute("INSERT INTO FILIAL VALUES ('0001', 'Matriz'), ('0002', 'Rio'), ('0003', 'Recife')");
  }
};
TYPED_TEST_SUITE(QueryTest, testing::Backends, testing::BackendNames);

TYPED_TEST(QueryTest, RunsTheTextOfTheConnectionsDialect) {
  Query query("qryDialect", &this->db());
  // The generic text is set beside both dialect texts, so the result shows that a dialect's own
  // text wins over it.
  query.setSql("SELECT 'generic' AS K");
  query.setSql(Dialect::SQLite, "SELECT 'sqlite' AS K");
  query.setSql(Dialect::PostgreSQL, "SELECT 'postgres' AS K");
  query.open();
  EXPECT_EQ(query.fieldByName("K").asString(), this->dialect() == Dialect::SQLite ? "sqlite" : "postgres");

  Query fallback("qryGeneric", &this->db());
  fallback.setSql("SELECT 'generic' AS K");
  fallback.open();
  EXPECT_EQ(fallback.fieldByName("K").asString(), "generic");
}

TYPED_TEST(QueryTest, ParametersByNameIgnoreCaseAndReopenReplacesRows) {
  Query query("qryfilial", &this->db());
  query.setSql("SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL");
  // The text spells the name P_CDFILIAL; this lower-case spelling and the upper-case one further
  // down must both reach that one parameter.
  query.param("p_cdfilial") = "0002";
  query.open();
  ASSERT_EQ(query.dataSet().recordCount(), 1);
  EXPECT_EQ(query.fieldByName("NMFILIAL").asString(), "Rio");

  query.close();
  EXPECT_TRUE(query.isEmpty());
  query.param("P_CDFILIAL") = "0003";
  query.open();
  EXPECT_EQ(query.dataSet().recordCount(), 1);
  EXPECT_EQ(query.fieldByName("NMFILIAL").asString(), "Recife");

  // The query is still open on Recife here. An empty result differs from a closed query: active()
  // stays true while isEmpty() is true as well.
  query.param("P_CDFILIAL") = "9999";
  query.open();  // open on an open query reopens it
  EXPECT_TRUE(query.active());
  EXPECT_TRUE(query.isEmpty());
}

TYPED_TEST(QueryTest, OwnedDataSetRefusesEveryChange) {
  Query query("qryfilial", &this->db());
  query.setSql("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
  query.open();
  // This is the set the query owns. After four refusals it must still be in Browse state with
  // three rows and no pending change, so a refused call leaves nothing half done.
  ClientDataSet& data = query.dataSet();
  EXPECT_THROW(data.edit(), DataSetError);
  EXPECT_THROW(data.append(), DataSetError);
  EXPECT_THROW(data.insert(), DataSetError);
  EXPECT_THROW(data.remove(), DataSetError);
  EXPECT_EQ(data.state(), DataSetState::Browse);
  EXPECT_EQ(data.recordCount(), 3);
  EXPECT_FALSE(data.hasChanges());
  for (int i = 0; i < data.fieldCount(); ++i) EXPECT_TRUE(data.field(i).readOnly) << data.field(i).name();
  // The message must carry the query's name, so that a failure can be traced to its query.
  try {
    data.edit();
  } catch (const DataSetError& e) {
    EXPECT_THAT(std::string(e.what()), ::testing::HasSubstr("qryfilial"));
  }
}

TYPED_TEST(QueryTest, DeclaredFieldsKeepTheirLabelsSizesAndTypes) {
  Query query("qryfilial", &this->db());
  query.setSql("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
  // The fields are declared before open(), which must keep their labels, sizes and visibility
  // while filling in the rows.
  query.declareField(FieldDef{"CDFILIAL", FieldType::String, 4, false, {}}, "Código");
  query.declareField(FieldDef{"NMFILIAL", FieldType::String, 30, false, {}}, "Nome", false);
  query.open();
  EXPECT_EQ(query.dataSet().recordCount(), 3);
  EXPECT_EQ(query.fieldByName("CDFILIAL").label(), "Código");
  EXPECT_EQ(query.fieldByName("CDFILIAL").size(), 4);
  EXPECT_FALSE(query.fieldByName("NMFILIAL").visible);
  EXPECT_EQ(query.fieldByName("CDFILIAL").asString(), "0001");
  // Read-only does not stop navigation: fieldByName on the query follows the current record, from
  // 0001 to the last row, Recife.
  query.dataSet().last();
  EXPECT_EQ(query.fieldByName("NMFILIAL").asString(), "Recife");
}

TYPED_TEST(QueryTest, OpenIntoAGivenDataSetLeavesTheOwnedOneClosed) {
  Query query("qryfilial", &this->db());
  query.setSql("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL");
  ClientDataSet target("cdsFilial");
  // The rows go to the caller's data set only, which is why active(), speaking for the owned one,
  // stays false.
  query.open(target);
  EXPECT_FALSE(query.active());
  EXPECT_EQ(target.recordCount(), 3);
  EXPECT_EQ(target.fieldByName("CDFILIAL").asString(), "0001");
}

TYPED_TEST(QueryTest, ParameterNeverSetIsRefusedAndTheDataSetStaysClosed) {
  Query query("qryfilial", &this->db());
  query.setSql("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL");
  // A parameter without a value makes open() throw rather than run and match no row.
  EXPECT_THROW(query.open(), DbError);
  EXPECT_FALSE(query.active());
  EXPECT_TRUE(query.isEmpty());
}

TYPED_TEST(QueryTest, FailingTextPassesTheDatabaseErrorOn) {
  Query query("qryBroken", &this->db());
  query.setSql("SELECT NOCOLUMN FROM FILIAL");
  try {
    query.open();
    FAIL() << "expected DbError";
  } catch (const DbError& e) {
    // PostgreSQL folds unquoted names to lower case while SQLite reports them as written, so the
    // text is lowered before the search. The cast matters because tolower is undefined for
    // negative char values.
    std::string text = e.databaseText();
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_THAT(text, ::testing::HasSubstr("nocolumn"));
  }
  EXPECT_FALSE(query.active());
}

// Needs no database, hence no fixture. A text for one dialect never serves the other: with only
// the PostgreSQL text set, asking for SQLite still throws.
TEST(Query, WithoutTextOrConnectionIsRefused) {
  Query noText("qryEmpty");
  EXPECT_THROW(noText.sqlFor(Dialect::SQLite), DbError);
  noText.setSql(Dialect::PostgreSQL, "SELECT 1");
  EXPECT_THROW(noText.sqlFor(Dialect::SQLite), DbError);
  EXPECT_EQ(noText.sqlFor(Dialect::PostgreSQL), "SELECT 1");
  EXPECT_THROW(noText.open(), DbError);  // no connection
}

}  // namespace
}  // namespace dlv::db
