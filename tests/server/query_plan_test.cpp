// The plans of the statements the server's reads really run, as the database would execute them:
// each read is called on the demo data through a Database whose connections record every query,
// and each recorded query is explained. SQLite's plans are what it runs whatever the row counts
// (it keeps no statistics here). PostgreSQL's planner picks sequential scans and sorts for tables
// of a few rows, so there the plans are taken with both discouraged: that shows an index can give
// the rows and their order, not that the planner takes it on the demo's tiny tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/db_backends.h"
#include "server/confirmation.h"
#include "server/lines/service_lines.h"
#include "server/packet_shape.h"
#include "server/server_fixture.h"

namespace dlv::server::testing {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;

struct Statement {
  std::string sql;
  db::Params params;
};

// Forwards every call to the connection it wraps and notes each query while `recording` is on.
class RecordingConnection final : public db::Connection {
 public:
  struct Log {
    std::mutex mutex;
    bool recording = false;
    std::vector<Statement> statements;
  };

  RecordingConnection(std::unique_ptr<db::Connection> inner, std::shared_ptr<Log> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}

  db::Dialect dialect() const override { return inner_->dialect(); }
  std::int64_t execute(std::string_view sql, const db::Params& params) override {
    return inner_->execute(sql, params);
  }
  DataPacket query(std::string_view sql, const db::Params& params) override {
    note(sql, params);
    return inner_->query(sql, params);
  }
  DataPacket queryReadOnly(std::string_view sql, const db::Params& params) override {
    note(sql, params);
    return inner_->queryReadOnly(sql, params);
  }
  DataPacket queryInto(std::string_view sql, const db::Params& params,
                       const std::vector<FieldDef>& fields) override {
    note(sql, params);
    return inner_->queryInto(sql, params, fields);
  }
  void queryViews(std::string_view sql, const db::Params& params, const std::vector<FieldDef>& fields,
                  const RowHandler& onRow) override {
    note(sql, params);
    inner_->queryViews(sql, params, fields, onRow);
  }
  void begin() override { inner_->begin(); }
  void commit() override { inner_->commit(); }
  void rollback() override { inner_->rollback(); }
  bool inTransaction() const override { return inner_->inTransaction(); }

 private:
  void note(std::string_view sql, const db::Params& params) {
    std::lock_guard lock(log_->mutex);
    if (log_->recording) log_->statements.push_back({std::string(sql), params});
  }

  std::unique_ptr<db::Connection> inner_;
  std::shared_ptr<Log> log_;
};

template <typename Backend>
class QueryPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!backend_.open(reason)) GTEST_SKIP() << reason;
    Backend* b = &backend_;
    auto log = log_;
    database_ = std::make_shared<Database>(
        [b, log] { return std::make_unique<RecordingConnection>(b->connectAgain(), log); },
        std::is_same_v<Backend, db::testing::PostgresBackend> ? db::Dialect::PostgreSQL : db::Dialect::SQLite,
        2);
    loadDemoDatabase(*database_, demoDay());
    dispatcher_ = makeTestDispatcher(database_);
    registerDeliveryServer(*dispatcher_, database_);
    registerLineMethods(dispatcher_->object(kDeliveryServerName), *database_,
                        std::make_shared<Confirmations>());
    admin_ = std::make_unique<rpc::TNetConnection>(kDeliveryServerName);
    admin_->setTransportFactory(rpc::inProcessTransportFactory(dispatcher_));
    admin_->connect();
    admin_->login("ADMIN", "admin123");
    plain_ = backend_.connectAgain();
    if (plain_->dialect() == db::Dialect::PostgreSQL) {
      plain_->execute("SET enable_seqscan = off");
      plain_->execute("SET enable_sort = off");
    }
  }

  void TearDown() override {
    admin_.reset();
    dispatcher_.reset();
    database_.reset();
    plain_.reset();
    backend_.cleanup();
  }

  // The queries one call ran.
  std::vector<Statement> queriesOf(const std::string& method, std::vector<Variant> args) {
    {
      std::lock_guard lock(log_->mutex);
      log_->statements.clear();
      log_->recording = true;
    }
    const Variant answer = admin_->call(method, args);
    std::lock_guard lock(log_->mutex);
    log_->recording = false;
    EXPECT_FALSE(log_->statements.empty()) << method << " ran no query";
    return log_->statements;
  }

  // The plan of a statement, one line per step.
  std::string planOf(const Statement& s) {
    const bool sqlite = plain_->dialect() == db::Dialect::SQLite;
    const DataPacket plan =
        plain_->query((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN (COSTS OFF) ") + s.sql, s.params);
    std::string text;
    for (const PacketRow& row : plan.rows) text += row.values.back().toText() + "\n";
    return text;
  }

  // The plans of a call's queries, each after its statement.
  std::string plansOf(const std::string& method, std::vector<Variant> args) {
    std::string text;
    for (const Statement& s : queriesOf(method, std::move(args))) text += s.sql + "\n" + planOf(s) + "\n";
    return text;
  }

  // No query of the call sorts its rows or reads a whole table of the growing ones, and the
  // indexes named are used. An index that only finds the rows, and gives no order, is not
  // required of PostgreSQL: without statistics its planner takes any index that filters about as
  // well on a few rows (GetDelivery's leg columns lie in DELIVERY_VOO too).
  void expectServedByIndexes(const std::string& method, std::vector<Variant> args,
                             const std::vector<std::string>& ordering,
                             const std::vector<std::string>& finding = {}) {
    const std::string plans = plansOf(method, std::move(args));
    const bool sqlite = plain_->dialect() == db::Dialect::SQLite;
    if (sqlite) {
      EXPECT_EQ(plans.find("USE TEMP B-TREE"), std::string::npos) << method << ":\n" << plans;
      for (const char* table :
           {"SCAN DELIVERY", "SCAN D ", "SCAN D\n", "SCAN SERVPLANO", "SCAN S ", "SCAN S\n"})
        EXPECT_EQ(plans.find(table), std::string::npos) << method << " reads a whole table:\n" << plans;
    } else {
      EXPECT_EQ(plans.find("Sort"), std::string::npos) << method << ":\n" << plans;
      EXPECT_EQ(plans.find("Seq Scan on delivery "), std::string::npos) << method << ":\n" << plans;
      EXPECT_EQ(plans.find("Seq Scan on servplano "), std::string::npos) << method << ":\n" << plans;
    }
    std::vector<std::string> indexes = ordering;
    if (sqlite) indexes.insert(indexes.end(), finding.begin(), finding.end());
    for (const std::string& index : indexes) {
      std::string name = index;
      if (!sqlite) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      EXPECT_NE(plans.find(name), std::string::npos) << method << " does not use " << name << ":\n" << plans;
    }
  }

  // No query of a write sorts, and each read of a delivery's lines takes their index; the texts
  // of those reads, for the caller to see that the ones it expects ran.
  std::string expectWritesReadsIndexed(const std::vector<Statement>& queries) {
    const bool sqlite = plain_->dialect() == db::Dialect::SQLite;
    std::string lineReads;
    for (const Statement& s : queries) {
      const std::string plan = planOf(s);
      EXPECT_EQ(plan.find(sqlite ? "USE TEMP B-TREE" : "Sort"), std::string::npos) << s.sql << "\n" << plan;
      if (s.sql.find("FROM SERVPLANO WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY") ==
          std::string::npos)
        continue;
      EXPECT_NE(plan.find(sqlite ? "SERVPLANO_DELIVERY_ITEM" : "servplano_delivery_item"), std::string::npos)
          << s.sql << "\n"
          << plan;
      lineReads += s.sql + "\n";
    }
    return lineReads;
  }

  // Stores a copy of the one row `where` selects, with `column` set to `value`.
  void copyRow(const std::string& table, const std::string& where, const std::string& column, int value) {
    const DataPacket row = plain_->query("SELECT * FROM " + table + " WHERE " + where);
    ASSERT_EQ(row.rows.size(), 1u) << table << " " << where;
    std::string columns, names;
    db::Params params;
    for (std::size_t f = 0; f < row.fields.size(); ++f) {
      const std::string& name = row.fields[f].name;
      columns += (f ? ", " : "") + name;
      names += (f ? ", :" : ":") + name;
      params.set(name, row.rows[0].values[f]);
    }
    params.set(column, value);
    plain_->execute("INSERT INTO " + table + " (" + columns + ") VALUES (" + names + ")", params);
  }

  Backend backend_;
  std::shared_ptr<RecordingConnection::Log> log_ = std::make_shared<RecordingConnection::Log>();
  std::shared_ptr<Database> database_;
  std::shared_ptr<rpc::Dispatcher> dispatcher_;
  std::unique_ptr<rpc::TNetConnection> admin_;
  std::unique_ptr<db::Connection> plain_;
};
TYPED_TEST_SUITE(QueryPlanTest, Backends, BackendNames);

TYPED_TEST(QueryPlanTest, ADeliverysLinesComeInItemOrderFromTheirIndex) {
  this->expectServedByIndexes("GetServicoDel", {"0001", "1", "0001", "1001", "T1", day()},
                              {"SERVPLANO_DELIVERY_ITEM"});
}

TYPED_TEST(QueryPlanTest, ALegsDeliveriesComeFromTheLegsIndex) {
  this->expectServedByIndexes("GetDelivery", {"0001", "0001", "1001", "T1", day()}, {}, {"DELIVERY_TRECHO"});
}

TYPED_TEST(QueryPlanTest, TheFlightsServicesAreReadWithoutASort) {
  this->expectServedByIndexes("GetServPlano", {"0001", "0001", "1001", "T1", day()}, {});
}

TYPED_TEST(QueryPlanTest, AnAirlinesObservationsComeNewestFirstFromTheirIndex) {
  this->expectServedByIndexes("GetPesqObsDel", {"0001", "0001", "1"}, {"DELIVERY_EMISSAO"});
}

TYPED_TEST(QueryPlanTest, TheReportsDeliveriesComeFromTheFlightsIndex) {
  this->expectServedByIndexes("GetDeliveryRel", {day(), "0001", "1001", "T1"}, {}, {"DELIVERY_VOO"});
}

// A saved line: the save's reads (the stored line it names, the totals' columns of every line,
// the prices) and the deliveries and lines it answers with.
TYPED_TEST(QueryPlanTest, ASavesReadsAreServedByIndexes) {
  const DataPacket loaded = this->admin_->call("GetServicoDel", {"0001", "1", "0001", "1001", "T1", day()})
                                .arrayRef()
                                .at(0)
                                .packetRef();
  ASSERT_FALSE(loaded.rows.empty());
  DataPacket changes;
  changes.fields = loaded.fields;
  PacketRow change{RowKind::Updated, loaded.rows[0].values, loaded.rows[0].values};
  change.values[fieldAt(loaded, "QTANTAPRODSP")] = Variant(7.0);
  changes.rows.push_back(std::move(change));
  const std::vector<Statement> queries = this->queriesOf(
      "SetServicoDel",
      {Variant(changes), "0001", Variant(std::int64_t{1}), "FAT0001", "0001", "1001", "T1", day()});
  // The change was stored, so every read of the save ran.
  EXPECT_EQ(this->admin_->call("GetServicoDel", {"0001", "1", "0001", "1001", "T1", day()})
                .arrayRef()
                .at(0)
                .packetRef()
                .value(0, "QTANTAPRODSP")
                .toFloat(),
            7.0);
  const std::string lineReads = this->expectWritesReadsIndexed(queries);
  EXPECT_NE(lineReads.find("AND NRITEMPLANSP = :NRITEMPLANSP"), std::string::npos) << lineReads;
}

// A recalculation reads every line of its delivery in item order.
TYPED_TEST(QueryPlanTest, ARecalculationsReadsAreServedByIndexes) {
  const std::vector<Statement> queries = this->queriesOf(
      "RecalcDelivery", {"0001", Variant(std::int64_t{5}), "", "", "", Variant(0), "", "FAT0001"});
  const std::string lineReads = this->expectWritesReadsIndexed(queries);
  EXPECT_NE(lineReads.find("ORDER BY NRITEMPLANSP"), std::string::npos) << lineReads;
}

// GetServPlano and GetDeliveryRel order their rows themselves; rows stored out of that order
// (a line of delivery 1 numbered after delivery 5's, a delivery of branch 0001 stored after the
// other branches') still come in it.
TYPED_TEST(QueryPlanTest, ReadsOrderedByTheServerComeInTheirOrder) {
  this->copyRow("SERVPLANO", "CDFILIAL = '0001' AND NRDELIVERY = 1 AND NRITEMPLANSP = 1", "NRITEMPLANSP", 50);
  this->copyRow("DELIVERY", "CDFILIAL = '0001' AND NRDELIVERY = 1", "NRDELIVERY", 100);
  EXPECT_EQ(column(this->admin_->call("GetServPlano", {"0001", "0001", "1001", "T1", day()}).packetRef(),
                   "NRDELIVERY"),
            "1|1|1|1|1|2|2|3|4|4|5");
  EXPECT_EQ(
      column(this->admin_->call("GetDeliveryRel", {day(), "0001", "1001", "T1"}).packetRef(), "NRDELIVERY")
          .substr(0, 13),
      "1|2|3|4|5|100");
}

// The indexes are in the schema itself, whatever a planner makes of them.
TYPED_TEST(QueryPlanTest, TheReadsIndexesExist) {
  const bool sqlite = this->plain_->dialect() == db::Dialect::SQLite;
  for (std::string name :
       {"SERVPLANO_DELIVERY_ITEM", "DELIVERY_TRECHO", "DELIVERY_EMISSAO", "DELIVERY_VOO"}) {
    if (!sqlite) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    const DataPacket found =
        this->plain_->query(sqlite ? "SELECT name FROM sqlite_master WHERE type = 'index' AND name = :NAME"
                                   : "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"
                                     " AND indexname = :NAME",
                            {{"NAME", name}});
    EXPECT_EQ(found.rows.size(), 1u) << name;
  }
}

}  // namespace
}  // namespace dlv::server::testing
