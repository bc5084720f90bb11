// No value a write accepts may make a later read of its leg fail: what the server could not answer
// afterwards is refused before it is stored, and the largest leg the limits allow still reads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "core/packet_codec.h"
#include "rpc/errors.h"
#include "rpc/framing.h"
#include "rpc/messages.h"
#include "rpc/net_connection.h"
#include "rpc/server.h"
#include "rpc/transport.h"
#include "server/delivery_server.h"
#include "server/packet_shape.h"
#include "server/server_fixture.h"
#include "server/servers.h"
#include "server/value_limits.h"

namespace dlv::server::testing {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;

Variant demoDate() { return Variant(DateTime::fromParts(2026, 12, 18)); }
const std::vector<Variant> kLeg = {"0001", "0001", "1001", "T1", demoDate()};  // delivery 1 is open

template <typename Backend>
class AnswerableValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    database_ = openDemoDatabase(backend_, 4, reason);
    if (!database_) GTEST_SKIP() << reason;
    dispatcher_ = makeTestDispatcher(database_);
    registerServers(*dispatcher_, database_);
    net_ = std::make_unique<rpc::TNetConnection>(kDeliveryServerName);
    net_->setTransportFactory(rpc::inProcessTransportFactory(dispatcher_));
    net_->connect();
    net_->login("ADMIN", "admin123");
  }
  void TearDown() override {
    net_.reset();
    dispatcher_.reset();
    database_.reset();
    backend_.cleanup();
  }

  DataPacket deliveries() { return net_->call("GetDelivery", kLeg).packetRef(); }
  DataPacket lines() {
    return net_->call("GetServicoDel", {"0001", "1", "0001", "1001", "T1", demoDate()})
        .arrayRef()
        .at(0)
        .packetRef();
  }
  // A change of delivery 1's row: `field` set to `value`.
  DataPacket deliveryChange(const std::string& field, Variant value) {
    const DataPacket loaded = deliveries();
    DataPacket change;
    change.fields = loaded.fields;
    for (const PacketRow& row : loaded.rows) {
      if (row.values[fieldAt(loaded, "NRDELIVERY")].toInt() != 1) continue;
      PacketRow updated{RowKind::Updated, row.values, row.values};
      updated.values[fieldAt(loaded, field)] = value;
      change.rows.push_back(updated);
    }
    return change;
  }
  // A change of the first line of delivery 1: `field` set to `value`.
  DataPacket lineChange(const std::string& field, Variant value) {
    const DataPacket loaded = lines();
    DataPacket change;
    change.fields = loaded.fields;
    const PacketRow& row = loaded.rows.at(0);
    PacketRow updated{RowKind::Updated, row.values, row.values};
    updated.values[fieldAt(loaded, field)] = std::move(value);
    change.rows.push_back(updated);
    return change;
  }
  // A new line of delivery 1 as the screen fills it, with `field` set to `value`.
  DataPacket newLine(const std::string& field, Variant value) {
    const DataPacket loaded = lines();
    DataPacket change;
    change.fields = loaded.fields;
    PacketRow row{RowKind::Inserted, std::vector<Variant>(loaded.fields.size()), {}};
    const std::map<std::string, Variant> values = {
        {"CDSERVICO", "101003"}, {"CDAGRDEDE", "0002"}, {"QTSERFATSP", 10.0},  {"QTATUAPRODSP", 10.0},
        {"IDSITSERSP", "2"},     {"IDTIPSCBOSP", "5"},  {"QTSESBYUTSP", 0.0},  {"QTSESBYNUTSP", 0.0},
        {"IDSEREXTSP", "1"},     {"IDSTKDTSP", "1"},    {"QTANTAPRODSP", 0.0}, {"QTCORTSERVSP", 0.0}};
    for (const auto& [name, v] : values) row.values[fieldAt(loaded, name)] = v;
    row.values[fieldAt(loaded, field)] = std::move(value);
    change.rows.push_back(std::move(row));
    return change;
  }
  Variant saveLines(const DataPacket& change) {
    return net_->call("SetServicoDel",
                      {Variant(change), "0001", Variant(1.0), "FAT0001", "0001", "1001", "T1", demoDate()});
  }
  // `count` more deliveries on the leg, copies of delivery 1 (numbers from 900000), each with an
  // observation of `observationBytes`, stored straight into the database as another system might.
  void addDeliveries(int count, std::size_t observationBytes) {
    database_->run([&](db::Connection& c) {
      const DataPacket one = c.query("SELECT * FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1");
      std::string columns, names;
      for (const FieldDef& f : one.fields) {
        columns += (columns.empty() ? "" : ", ") + f.name;
        names += (names.empty() ? ":" : ", :") + f.name;
      }
      for (int i = 0; i < count; ++i) {
        db::Params p;
        for (std::size_t f = 0; f < one.fields.size(); ++f) p.set(one.fields[f].name, one.rows[0].values[f]);
        p.set("NRDELIVERY", std::int64_t{900000 + i});
        p.set("TXOBSDEL", Variant(Blob{std::string(observationBytes, '\x7f')}));
        c.execute("INSERT INTO DELIVERY (" + columns + ") VALUES (" + names + ")", p);
      }
    });
  }

  // Cancelled copies of delivery 1's first line (items from 500000) until it holds `total` lines.
  void fillLines(int total) {
    database_->run([&](db::Connection& c) {
      const DataPacket lines =
          c.query("SELECT * FROM SERVPLANO WHERE CDFILIAL = '0001' AND NRDELIVERY = 1 ORDER BY NRITEMPLANSP");
      std::string columns, names;
      for (const FieldDef& f : lines.fields) {
        columns += (columns.empty() ? "" : ", ") + f.name;
        names += (names.empty() ? ":" : ", :") + f.name;
      }
      for (int i = static_cast<int>(lines.rows.size()); i < total; ++i) {
        db::Params p;
        for (std::size_t f = 0; f < lines.fields.size(); ++f)
          p.set(lines.fields[f].name, lines.rows[0].values[f]);
        p.set("NRITEMPLANSP", std::int64_t{500000 + i});
        p.set("IDSITSERSP", "3");
        c.execute("INSERT INTO SERVPLANO (" + columns + ") VALUES (" + names + ")", p);
      }
    });
  }

  // Every read of the leg still answers.
  void expectLegReads() {
    EXPECT_NO_THROW(deliveries());
    EXPECT_NO_THROW(lines());
    EXPECT_NO_THROW(net_->call("GetGerCodigo", kLeg));
  }

  Backend backend_;
  std::shared_ptr<Database> database_;
  std::shared_ptr<rpc::Dispatcher> dispatcher_;
  std::unique_ptr<rpc::TNetConnection> net_;
};
TYPED_TEST_SUITE(AnswerableValuesTest, Backends, BackendNames);

TYPED_TEST(AnswerableValuesTest, ValuesALaterReadCouldNotAnswerAreRefusedBeforeStoring) {
  const DataPacket linesBefore = this->lines();
  const DataPacket deliveriesBefore = this->deliveries();
  struct Case {
    const char* name;
    std::function<Variant()> save;
    const char* error;  // part of the refusal
  } cases[] = {
      {"quantity of 1e307", [&] { return this->saveLines(this->lineChange("QTATUAPRODSP", 1e307)); },
       "QTATUAPRODSP holds a number beyond"},
      {"billed quantity of 1e12", [&] { return this->saveLines(this->lineChange("QTSERFATSP", 1e12)); },
       "QTSERFATSP holds a number beyond"},
      {"item number 9.2e18", [&] { return this->saveLines(this->newLine("NRITEMPLANSP", 9.2e18)); },
       "NRITEMPLANSP must be a whole number from 0 to"},
      {"item number past the 32-bit column",
       [&] { return this->saveLines(this->newLine("NRITEMPLANSP", 2147483648.0)); },
       "NRITEMPLANSP must be a whole number from 0 to 2147483647"},
      {"fractional item number", [&] { return this->saveLines(this->newLine("NRITEMPLANSP", 7.4)); },
       "NRITEMPLANSP must be a whole number"},
      {"item number past 2^53",
       [&] { return this->saveLines(this->newLine("NRITEMPLANSP", 9007199254740993.0)); },
       "NRITEMPLANSP must be a whole number"},
      {"line date in the year 1",
       [&] { return this->saveLines(this->newLine("DTHRINCSESP", Variant(DateTime::fromParts(1, 1, 1)))); },
       "DTHRINCSESP holds a date of the year 1"},
      {"movement date in the year 1",
       [&] {
         return this->net_->call("setDelivery",
                                 {this->deliveryChange("DTEMISDEL", Variant(DateTime::fromParts(1, 1, 1)))});
       },
       "DTEMISDEL holds a date of the year 1"},
      {"movement date in 9999",
       [&] {
         return this->net_->call(
             "setDelivery", {this->deliveryChange("DTEMISDEL", Variant(DateTime::fromParts(9999, 12, 31)))});
       },
       "DTEMISDEL holds a date of the year 9999"},
      {"observation of 8 MB",
       [&] {
         return this->net_->call(
             "setDelivery", {this->deliveryChange("TXOBSDEL", Variant(Blob{std::string(8 << 20, 'o')}))});
       },
       "TXOBSDEL holds 8388608 bytes, more than the 32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const Variant answer = c.save();
      ADD_FAILURE() << "accepted: " << answer.debugString().substr(0, 200);
    } catch (const rpc::ServerError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_LT(std::string(e.what()).size(), 400u) << "the refusal quotes the value";
    }
    EXPECT_EQ(this->lines(), linesBefore);
    EXPECT_EQ(this->deliveries(), deliveriesBefore);
    this->expectLegReads();
  }
}

TYPED_TEST(AnswerableValuesTest, ValuesAtTheBoundsAreStoredAndRead) {
  this->net_->call("setDelivery", {this->deliveryChange(
                                      "TXOBSDEL", Variant(Blob{std::string(kMaxObservationBytes, '\x01')}))});
  this->net_->call("setDelivery",
                   {this->deliveryChange("DTEMISDEL", Variant(DateTime::fromParts(kMaxYear, 12, 31)))});
  const Variant saved = this->saveLines(this->lineChange("QTATUAPRODSP", kMaxQuantity));
  EXPECT_TRUE(saved.arrayRef().at(0).packetRef().rows.empty()) << saved.arrayRef().at(0).debugString();
  this->expectLegReads();
}

// A value that names no row of the table it refers to is refused by the database; the client hears
// which method and what kind of failure, never the database's text nor the statement.
TYPED_TEST(AnswerableValuesTest, AForeignKeyFailureReachesTheClientWithoutSql) {
  try {
    this->saveLines(this->lineChange("CDAGRDEDE", "ZZZZ"));
    ADD_FAILURE() << "accepted";
  } catch (const rpc::ServerError& e) {
    EXPECT_EQ(std::string(e.what()), "SetServicoDel: a code names no row of the table it refers to");
  }
  this->expectLegReads();
}

// The largest leg the limits allow: kProvenLegDeliveries deliveries, each with an observation of
// the largest size; its GetDelivery answer (and SetServicoDel's, which carries it) fits a frame.
TYPED_TEST(AnswerableValuesTest, TheLargestAllowedLegReadsWithinAFrame) {
  const std::string observation(kMaxObservationBytes, '\x7f');
  this->net_->call("setDelivery", {this->deliveryChange("TXOBSDEL", Variant(Blob{observation}))});
  this->addDeliveries(kProvenLegDeliveries, kMaxObservationBytes);
  const Variant leg = this->net_->call("GetDelivery", kLeg);
  EXPECT_GE(leg.packetRef().rows.size(), static_cast<std::size_t>(kProvenLegDeliveries));
  // The answer as the server frames it.
  const std::size_t bytes = rpc::makeValueResultText(9, leg).size();
  ::testing::Test::RecordProperty("largest_leg_answer_bytes", std::to_string(bytes));
  // Half a frame at most: SetServicoDel and CancelDeliv carry it with more.
  EXPECT_LT(bytes, rpc::kMaxFrameBytes / 2) << "the largest leg takes " << bytes << " bytes";
  // With its delivery holding the most lines, a save's answer (the leg and the lines) fits a frame.
  this->fillLines(kMaxLinesPerDelivery);
  const Variant saved = this->saveLines(this->lineChange("QTATUAPRODSP", 7.0));
  EXPECT_TRUE(saved.arrayRef().at(0).packetRef().rows.empty()) << saved.arrayRef().at(0).debugString();
  EXPECT_GE(saved.arrayRef().at(1).packetRef().rows.size(), static_cast<std::size_t>(kProvenLegDeliveries));
  EXPECT_EQ(saved.arrayRef().at(2).packetRef().rows.size(), static_cast<std::size_t>(kMaxLinesPerDelivery));
  const std::size_t saveBytes = rpc::makeValueResultText(9, saved).size();
  ::testing::Test::RecordProperty("largest_save_answer_bytes", std::to_string(saveBytes));
  EXPECT_LT(saveBytes, rpc::kMaxFrameBytes - (1u << 20))
      << "the largest save answers " << saveBytes << " bytes";
  // One line more is refused.
  const Variant refused = this->saveLines(this->newLine("QTATUAPRODSP", 1.0));
  EXPECT_EQ(refused.arrayRef().at(0).packetRef().rows.size(), 1u);
  EXPECT_EQ(this->lines().rows.size(), static_cast<std::size_t>(kMaxLinesPerDelivery));
}

// A leg that holds more than the limits allow (put there by another system) answers more than a
// frame: a write on it is refused before it commits, and nothing of it is stored.
TYPED_TEST(AnswerableValuesTest, AWriteWhoseAnswerCannotBeSentIsRolledBack) {
  this->addDeliveries(420, kMaxObservationBytes);
  rpc::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = 0;
  rpc::Server server(this->dispatcher_, options);
  server.start();
  rpc::TNetConnection net(kDeliveryServerName);
  net.setHost("127.0.0.1");
  net.setPort(server.port());
  net.connect();
  net.login("ADMIN", "admin123");
  const DataPacket before = this->lines();
  const double stored = before.value(0, "QTATUAPRODSP").toFloat();
  try {
    net.call("SetServicoDel", {Variant(this->lineChange("QTATUAPRODSP", stored + 1)), "0001", Variant(1.0),
                               "FAT0001", "0001", "1001", "T1", demoDate()});
    ADD_FAILURE() << "accepted";
  } catch (const rpc::RpcError& e) {
    EXPECT_NE(std::string(e.what()).find("nothing was stored"), std::string::npos) << e.what();
  }
  EXPECT_EQ(this->lines(), before);
  EXPECT_DOUBLE_EQ(this->lines().value(0, "QTATUAPRODSP").toFloat(), stored);
}

}  // namespace
}  // namespace dlv::server::testing
