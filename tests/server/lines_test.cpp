// The write side of the service lines (SetServicoDel, setDelServico, RecalcDelivery) on the demo
// data, called in process through a Dispatcher with logged-in sessions, on SQLite and (when
// DLV_TEST_PG is set) PostgreSQL. Every test gets a database of its own, since the tests write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/house_routines.h"
#include "core/round_dec.h"
#include "core/server_error_text.h"
#include "db/db_backends.h"
#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/confirmation.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_data.h"
#include "server/lines/service_lines.h"
#include "server/packet_shape.h"
#include "server/pricing/pricing.h"
#include "server/schema/schema.h"
#include "server/server_fixture.h"

namespace dlv::server::testing {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;
using Changes = std::map<std::string, Variant>;

// A fixed date, so expected totals do not depend on the clock. Plan days in these tests are
// counted from it: D-1 lies in the blocked period and D+2 has no conversion index.
DateTime demoDay() { return DateTime::fromParts(2026, 12, 18); }
Variant today() { return Variant(demoDay()); }

// The catalogue texts of the server-error family the refusals below name.
std::string catalogue(const std::string& key) {
  // The %s stands for the parameter of the refusal, so Eser_PreDa with 109004 reads "O serviço
  // '109004' não possui preço.". The map is built on the first call and then only read.
  static const std::map<std::string, std::string> texts = {
      {"Eser_PreDa", "O serviço '%s' não possui preço."},
      {"Eser_Holbx", "Não há almoxarifado e localização de holding box parametrizado para o serviço '%s'."},
      {"Alm_Loc_Pr", "Não há almoxarifado e localização de pista parametrizado."},
      {"EVoo_valta", "Existe mais de uma tabela ativa no momento para a companhia '%s'."},
  };
  // A key that is not in the map gives an empty text rather than an exception, so a refusal with
  // another key shows up in the tests as a text that does not match.
  const auto it = texts.find(key);
  return it == texts.end() ? std::string() : it->second;
}

// A flight key and a delivery on it; the leg is planned on the demo day + `day`.
struct Target {
  std::string branch;
  std::int64_t delivery;
  std::string airline, flight, leg;
  // Left out of the braces it stays 0, so a Target written with five values lies on the demo day
  // itself.
  int day = 0;
};

// The offset that find was called with is kept in the Target, so later reads and saves name the
// same leg. With day 2 the plan date is 20 December.
Variant planDay(const Target& t) { return Variant(demoDay().addDays(t.day)); }

// The three packets in the order SetServicoDel answers them. An empty errors packet means the
// change was stored, and kind() is then "", which is what the tests compare with. On a refusal the
// other two packets are still filled, with the state as stored.
struct Answer {
  DataPacket errors, deliveries, lines;

  std::string kind() const { return errors.rows.empty() ? "" : errors.value(0, "CDERRO").toText(); }
  std::string message() const { return errors.rows.empty() ? "" : errors.value(0, "CDOBJETO").toText(); }
  // Looks the delivery up by number, since a flight key can hold several deliveries and the wanted
  // one need not be in row 0. A missing delivery throws, so a test stops there instead of
  // comparing with a value that does not exist.
  const Variant& delivery(std::int64_t number, const std::string& field) const {
    for (std::size_t r = 0; r < deliveries.rows.size(); ++r) {
      if (deliveries.value(r, "NRDELIVERY").toInt() == number) return deliveries.value(r, field);
    }
    throw std::out_of_range("the answer holds no delivery " + std::to_string(number));
  }
};

// Matches CDARVSERV, the short form such as 101002, not CDSERVICO, which is written with ten
// digits as in 0000101003. The exception for a missing service is also used as a check: the delete
// test expects it once the line is gone.
std::size_t rowOf(const DataPacket& lines, const std::string& tree) {
  for (std::size_t r = 0; r < lines.rows.size(); ++r) {
    if (lines.value(r, "CDARVSERV").toText() == tree) return r;
  }
  throw std::out_of_range("no line of service " + tree);
}

// Builds the packet of one changed line as a client would send it. The row has to come from a load
// that still matches the stored line, because a save compares the loaded values with the database.
DataPacket updated(const DataPacket& loaded, const std::string& tree, const Changes& changes) {
  DataPacket packet;
  packet.fields = loaded.fields;
  const PacketRow& row = loaded.rows.at(rowOf(loaded, tree));
  // The row goes in twice, first as the new values and then as the originals. The changes are
  // written into the first copy alone, so the server still sees what the client had loaded.
  PacketRow change{RowKind::Updated, row.values, row.values};
  for (const auto& [field, value] : changes) change.values[fieldAt(loaded, field)] = value;
  packet.rows.push_back(std::move(change));
  return packet;
}

// A deletion carries the loaded values in both places. The originals let the server notice that
// the line was changed or removed by another session in the meantime.
DataPacket deleted(const DataPacket& loaded, const std::string& tree) {
  DataPacket packet;
  packet.fields = loaded.fields;
  const PacketRow& row = loaded.rows.at(rowOf(loaded, tree));
  packet.rows.push_back(PacketRow{RowKind::Deleted, row.values, row.values});
  return packet;
}

// A new line as the screen fills it: service, grouping, quantities, item number.
DataPacket inserted(const std::vector<FieldDef>& fields, const Changes& values) {
  DataPacket packet;
  packet.fields = fields;
  // The row starts with one null value for each field and has no originals, as there is nothing
  // loaded to compare with. Fields set neither by the defaults below nor by the test go to the
  // server as null.
  PacketRow row{RowKind::Inserted, std::vector<Variant>(fields.size()), {}};
  Changes all = {{"IDSITSERSP", "2"}, {"IDTIPSCBOSP", "5"}, {"QTSESBYUTSP", 0.0},  {"QTSESBYNUTSP", 0.0},
                 {"IDSEREXTSP", "1"}, {"IDSTKDTSP", "1"},   {"QTANTAPRODSP", 0.0}, {"QTCORTSERVSP", 0.0}};
  // The test's values replace the defaults of the same name, so a caller can send a stand-by
  // quantity other than 0.0 without listing the remaining fields again.
  for (const auto& [field, value] : values) all[field] = value;
  for (const auto& [field, value] : all) row.values[fieldAt(packet, field)] = value;
  packet.rows.push_back(std::move(row));
  return packet;
}

double money(const Variant& value) { return value.toFloat(); }

// Fixture that runs the real server methods behind an in-process transport. The helpers that take
// a connection fall back to the ADMIN session when given none, so a test passes one only where
// another operator or a second session matters.
template <typename Backend>
class LinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    database_ = dlv::server::testing::openDemoDatabase(backend_, 6, reason);
    // A backend that cannot be opened, such as PostgreSQL without its setting, skips the test with
    // the reason. The body does not run then, but TearDown does, and finds the pointers still
    // null, which reset accepts.
    if (!database_) GTEST_SKIP() << reason;
    dispatcher_ = dlv::server::testing::makeTestDispatcher(database_);
    registerDeliveryServer(*dispatcher_, database_);
    // One Confirmations object is handed to both registrations below. ConfirmaOperador on the
    // authorization server stores its tokens there and the line methods look them up there, so
    // with two separate objects no token would be recognised.
    confirmations_ = std::make_shared<Confirmations>();
    registerLineMethods(dispatcher_->object(kDeliveryServerName), *database_, confirmations_);
    registerConfirmation(*dispatcher_, database_, confirmations_);
    admin_ = connectAs("ADMIN", "admin123");
  }

  // Taken down from the user to the used: the session first, then the dispatcher whose methods
  // work on the database, then the database, and the backend's cleanup last. Connections opened
  // inside a test body are its local variables and are already gone.
  void TearDown() override {
    admin_.reset();
    dispatcher_.reset();
    database_.reset();
    backend_.cleanup();
  }

  // Each call gives a connection with a login of its own, hence a session of its own, even for an
  // operator who is already connected. The stored lines name the operator of the session, and a
  // confirmation token is bound to it.
  std::unique_ptr<rpc::TNetConnection> connectAs(const std::string& op, const std::string& password) {
    auto net = std::make_unique<rpc::TNetConnection>(kDeliveryServerName);
    net->setTransportFactory(rpc::inProcessTransportFactory(dispatcher_));
    net->connect();
    net->login(op, password);
    return net;
  }

  // The number of the delivery of a flight key on the demo day with the given situation, the
  // first one when there are several.
  Target find(const std::string& branch, const std::string& airline, const std::string& flight,
              const std::string& leg, const std::string& situation, int day = 0) {
    const DataPacket deliveries =
        admin_->call("GetDelivery", {branch, airline, flight, leg, Variant(demoDay().addDays(day))})
            .packetRef();
    for (std::size_t r = 0; r < deliveries.rows.size(); ++r) {
      if (deliveries.value(r, "IDSITDEL").toText() == situation) {
        return {branch, deliveries.value(r, "NRDELIVERY").toInt(), airline, flight, leg, day};
      }
    }
    // This failure does not stop the test. It goes on with an empty Target whose delivery is 0, so
    // the errors that follow in the same test are consequences and this message is the one to
    // read.
    ADD_FAILURE() << "no delivery in situation " << situation << " on " << branch << "/" << flight << "/"
                  << leg;
    return {};
  }

  DataPacket lines(const Target& t, rpc::TNetConnection* net = nullptr) {
    net = net != nullptr ? net : admin_.get();
    // The delivery number travels as text here, while SetServicoDel and RecalcDelivery get it as a
    // number. The lines are the first element of the answer, copied out on return because the
    // answer itself is a local variable.
    const Variant answer = net->call(
        "GetServicoDel", {t.branch, std::to_string(t.delivery), t.airline, t.flight, t.leg, planDay(t)});
    return answer.arrayRef().at(0).packetRef();
  }

  // The packet holds the deliveries of the whole flight key, not just the one in t. Tests that
  // read row 0 rely on their delivery being the first of the flight.
  DataPacket deliveries(const Target& t) {
    return admin_->call("GetDelivery", {t.branch, t.airline, t.flight, t.leg, planDay(t)}).packetRef();
  }

  Answer save(const Target& t, const DataPacket& changes, rpc::TNetConnection* net = nullptr) {
    net = net != nullptr ? net : admin_.get();
    // The arguments are positional. These eight are the call without a confirmation; the test of
    // the blocked period builds its own list because it has to add a ninth.
    const Variant answer =
        net->call("SetServicoDel", {Variant(changes), t.branch, Variant(t.delivery), "FAT" + t.branch,
                                    t.airline, t.flight, t.leg, planDay(t)});
    const Variant::Array& parts = answer.arrayRef();
    EXPECT_EQ(parts.size(), 3u);
    // The parts are read with at(), so an answer with fewer than three ends the test with an
    // exception after the size check has reported it.
    return {parts.at(0).packetRef(), parts.at(1).packetRef(), parts.at(2).packetRef()};
  }

  // Returns the report of the recalculation: no rows when it went through, otherwise one row with
  // the kind in CDERRO and the text in CDOBJETO. The new totals are not in it and have to be read
  // again with lines and deliveries.
  DataPacket recalc(const Target& t, rpc::TNetConnection* net = nullptr) {
    net = net != nullptr ? net : admin_.get();
    return net
        ->call("RecalcDelivery",
               {t.branch, Variant(t.delivery), "", "", "", Variant(0), "", "FAT" + t.branch})
        .packetRef();
  }

  // Draws an item number for the leg, as the screen does before it adds a line. Two calls must not
  // give the same number, even from different sessions at once; the concurrency test counts on
  // that.
  std::int64_t newItem(const Target& t, rpc::TNetConnection* net = nullptr) {
    net = net != nullptr ? net : admin_.get();
    return net->call("GetGerCodigo", {t.branch, t.airline, t.flight, t.leg, planDay(t)})
        .packetRef()
        .value(0, "NRITEMPLANSP")
        .toInt();
  }

  // Saving `changes` is refused with an ERRO_ATU text holding `fragment`, and nothing changes.
  void expectRefused(const Target& t, const DataPacket& changes, const std::string& kind,
                     const std::string& fragment) {
    // Taken before the save, so the refusal is checked twice: the answer must already show the old
    // lines and deliveries, and a fresh read of the lines must agree. A change stored in spite of
    // the error row would show in one of them.
    const DataPacket before = lines(t);
    const DataPacket deliveriesBefore = deliveries(t);
    const Answer answer = save(t, changes);
    EXPECT_EQ(answer.kind(), kind);
    EXPECT_NE(answer.message().find(fragment), std::string::npos) << answer.message();
    EXPECT_EQ(answer.lines, before);
    EXPECT_EQ(answer.deliveries, deliveriesBefore);
    EXPECT_EQ(lines(t), before);
  }

  Backend backend_;
  std::shared_ptr<Database> database_;
  std::shared_ptr<rpc::Dispatcher> dispatcher_;
  std::shared_ptr<Confirmations> confirmations_;
  std::unique_ptr<rpc::TNetConnection> admin_;
};
// Instantiates each TYPED_TEST below once per type in Backends. The fixture is a base that depends
// on that type, which is why the test bodies have to reach its members through this->.
TYPED_TEST_SUITE(LinesTest, Backends, BackendNames);

// Delivery 1 of flight 1001 leg T1 at branch 0001 holds 101001 (100 billed, stand-by 2 + 1),
// 101002 (100), 101004 (price type "2": bills 1) and 101005 (cancelled). By hand:
//   101001: 18.50 x 100 + 9.25 x 3 = 1877.75 local; 3.70 x 100 + 1.85 x 3 = 375.55 dollars
//   101002: 32.00 x 100 = 3200.00; 6.40 x 100 = 640.00      101004: 120.00; 24.00
//   sum 5197.75; tax 5 % = 259.89; discounts 10 - 5 = 5; total 5452.64.
TYPED_TEST(LinesTest, InsertPricesTheLineAndTotalsTheDelivery) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  // The sums worked out by hand in this test start from this total, so a change in the demo data
  // stops the test here instead of failing in the middle of the arithmetic.
  ASSERT_DOUBLE_EQ(money(this->deliveries(t).value(0, "VRTOTDELIV")), 5452.64);
  const DataPacket loaded = this->lines(t);
  const std::int64_t item = this->newItem(t);
  // 101003 (58.00, dollars 11.60, stand-by 29.00 / 5.80): 10 billed, 1 used stand-by. The client's
  // prices, totals and operator are ignored.
  const Answer answer = this->save(t, inserted(loaded.fields, {{"CDSERVICO", "101003"},
                                                               {"CDAGRDEDE", "0002"},
                                                               {"NRITEMPLANSP", static_cast<double>(item)},
                                                               {"QTATUAPRODSP", 10.0},
                                                               {"QTSERFATSP", 10.0},
                                                               {"QTSESBYUTSP", 1.0},
                                                               {"VRPRURESESP", 1.0},
                                                               {"VRTOTSERVR", 99999.0},
                                                               {"CDUSRRESPSP", "INTRUSO"}}));
  ASSERT_EQ(answer.kind(), "") << answer.message();
  EXPECT_TRUE(answer.errors.rows.empty());
  // Without an error the packet still carries its two columns, so a client can read the structure
  // before it looks for rows.
  EXPECT_EQ(answer.errors.fields.size(), 2u);
  const DataPacket& got = answer.lines;
  ASSERT_EQ(got.rows.size(), loaded.rows.size() + 1);
  const std::size_t r = rowOf(got, "101003");
  EXPECT_EQ(got.value(r, "NRITEMPLANSP").toInt(), item);
  EXPECT_DOUBLE_EQ(money(got.value(r, "VRPRURESESP")), 58.0);
  EXPECT_DOUBLE_EQ(money(got.value(r, "VRPRUDOLSESP")), 11.6);
  EXPECT_DOUBLE_EQ(money(got.value(r, "VRPRUSBYSP")), 29.0);
  // PRECOSBYUT and PRECOSBYNUT are amounts, not unit prices: the stand-by price times the
  // quantity, here 29.00 x 1 used and 29.00 x 0 unused.
  EXPECT_DOUBLE_EQ(money(got.value(r, "PRECOSBYUT")), 29.0);
  EXPECT_DOUBLE_EQ(money(got.value(r, "PRECOSBYNUT")), 0.0);
  EXPECT_DOUBLE_EQ(money(got.value(r, "VRTOTSERVR")), 609.0);  // 580 + 29
  EXPECT_DOUBLE_EQ(money(got.value(r, "VRTOTSERVD")), 121.8);  // 116 + 5.80
  // The packet sent neither this quantity nor QTREALPROD, so both expected values are filled in on
  // the server's side.
  EXPECT_DOUBLE_EQ(money(got.value(r, "QTSESBYPRSP")), 1.0);
  EXPECT_DOUBLE_EQ(money(got.value(r, "QTREALPROD")), 10.0);
  EXPECT_EQ(got.value(r, "CDUSRRESPSP").toText(), "ADMIN");
  EXPECT_EQ(got.value(r, "CDCLASSE").toText(), "0002");
  EXPECT_EQ(got.value(r, "CDFILIAL").toText(), "0001");
  EXPECT_EQ(got.value(r, "NRDELIVERY").toInt(), t.delivery);
  // sum 5806.75, tax 290.34 (290.3375), total 6092.09; dollars 1161.35, tax 58.07.
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTOTDELIV")), 6092.09);
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTXAEROR")), 290.34);
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTXAEROD")), 58.07);
  // VRTXAERO is the tax in the delivery's own currency. This is a national delivery, so it equals
  // the local tax in VRTXAEROR and not the 58.07 dollars.
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTXAERO")), 290.34);
  // The answer is exactly what the read side answers now.
  EXPECT_EQ(answer.lines, this->lines(t));
  EXPECT_EQ(answer.deliveries, this->deliveries(t));
  // A later GetGerCodigo never gives the stored number again.
  EXPECT_GT(this->newItem(t), item);
}

TYPED_TEST(LinesTest, UpdateAndDeleteRecomputeTheTotals) {
  // Each step below builds its packet from the lines of the previous answer. A packet made from
  // the first load would carry outdated originals for 101002 and be refused as changed meanwhile.
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  // 101002 to 120 billed and 2 unused stand-by: 32 x 120 + 16 x 2 = 3872 (was 3200).
  Answer answer =
      this->save(t, updated(this->lines(t), "101002",
                            {{"QTATUAPRODSP", 120.0}, {"QTSERFATSP", 120.0}, {"QTSESBYNUTSP", 2.0}}));
  ASSERT_EQ(answer.kind(), "") << answer.message();
  std::size_t r = rowOf(answer.lines, "101002");
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "VRTOTSERVR")), 3872.0);
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "VRTOTSERVD")), 774.4);  // 6.40 x 120 + 3.20 x 2
  // The unused stand-by is charged at the same unit price as the used one: 16.00 x 2.
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "PRECOSBYNUT")), 32.0);
  // sum 5869.75, tax 293.49 (293.4875), total 6158.24.
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTOTDELIV")), 6158.24);

  // Deleting 101004 (120.00): sum 5749.75, tax 287.49 (287.4875), total 6032.24.
  answer = this->save(t, deleted(answer.lines, "101004"));
  ASSERT_EQ(answer.kind(), "") << answer.message();
  EXPECT_THROW(rowOf(answer.lines, "101004"), std::out_of_range);
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTOTDELIV")), 6032.24);

  // A cancelled line stays priced but leaves the delivery's sum: cancel 101002 (3872).
  answer = this->save(t, updated(answer.lines, "101002", {{"IDSITSERSP", "3"}}));
  ASSERT_EQ(answer.kind(), "") << answer.message();
  // sum 1877.75, tax 93.89 (93.8875), total 1966.64.
  EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTOTDELIV")), 1966.64);
}

// Service 101004 has price type "2", so the 7 billed units sent are stored as 1. The stand-by of
// 1.00049 must come back as exactly 1.0; at four decimals it would be 1.0005, so quantities keep
// three decimals at most.
TYPED_TEST(LinesTest, PriceTypeTwoBillsOneAndQuantitiesAreRounded) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  const Answer answer = this->save(t, updated(this->lines(t), "101004",
                                              {{"QTATUAPRODSP", 7.0},
                                               {"QTSERFATSP", 7.0},
                                               {"QTSESBYUTSP", 1.00049},
                                               {"QTSESBYNUTSP", Variant()}}));
  ASSERT_EQ(answer.kind(), "") << answer.message();
  const std::size_t r = rowOf(answer.lines, "101004");
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "QTSERFATSP")), 1.0);
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "QTSESBYUTSP")), 1.0);
  // A null stand-by quantity is taken as 0 and not refused, unlike a null QTATUAPRODSP, which the
  // rules test expects to be an error.
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "QTSESBYNUTSP")), 0.0);
  EXPECT_DOUBLE_EQ(money(answer.lines.value(r, "VRTOTSERVR")), 180.0);  // 120 + 60 x 1
}

// Where a line is added (branch 0001, leg T1, its first open delivery) and what it holds.
struct Where {
  const char* airline;
  const char* flight;
  int day;  // of the leg's plan and of the delivery's movement
};
// One line to add, with the service in its short form. billed is sent both as the current and as
// the billed quantity; used and unused are the two parts of the stand-by, and CalculaPreco gets
// them as one sum.
struct Entry {
  const char* service;
  const char* grouping;
  double billed, used, unused;
};
// The Cta deliveries are priced in dollars and the Aba ones in local currency. The pair further
// down is the same two flights two days later, where a missing price cannot be converted.
const Where kCta{"0002", "2002", 0}, kAba{"0001", "1001", 0};                // index 5.17
const Where kCtaNoIndex{"0002", "2002", 2}, kAbaNoIndex{"0001", "1001", 2};  // no index

// For CTA 101003 loses its dollar prices; for ABA 102002 loses its local prices and 101003 is
// priced at 1.15 (0.23 dollars) with the same stand-by prices.
void changePricesForCurrencyCases(Database& database) {
  // Written straight to the price tables, past the server methods, so it has to run before a test
  // asks for a quote or saves a line. The demo lines already stored keep their prices; a later
  // save or recalculation reads the changed table.
  database.run([](db::Connection& c) {
    c.execute(
        "UPDATE ITEMTABPRECO SET VRPRECOD = NULL, VRPRECOSBYD = NULL WHERE CDTABPRECO = 'TP00010002'"
        " AND CDSERVICO = '0000101003'");
    c.execute(
        "UPDATE ITEMTABPRECO SET VRPRECOR = NULL, VRPRECOSBYR = NULL WHERE CDTABPRECO = 'TP00010001'"
        " AND CDSERVICO = '0000102002'");
    // 1.15 is chosen for its half cents: 1.15 x 0.5 = 0.575 and 0.23 x 0.5 = 0.115. The two unit
    // prices keep a ratio of 5 to 1, so both currencies meet the rounding in the same line.
    c.execute(
        "UPDATE ITEMTABPRECO SET VRPRECOR = 1.15, VRPRECOD = 0.23, VRPRECOSBYR = 1.15, VRPRECOSBYD = 0.23"
        " WHERE CDTABPRECO = 'TP00010001' AND CDSERVICO = '0000101003'");
  });
}

// CalculaPreco's arguments for a new line of `t`, as the screen sends them before it posts it.
std::vector<Variant> priceArguments(const Target& t, const Variant& movement, const Entry& e) {
  const std::string tree = e.service;
  // This is the nationality of the service, not of the delivery: the 102 family and 109007 count
  // as international. The two are crossed on purpose in the cases below, so the flag must not be
  // derived from the delivery.
  const bool international = tree.rfind("102", 0) == 0 || tree == "109007";
  return {t.branch,         t.airline, Ajusta(t.flight, 5), t.leg,    planDay(t),
          e.grouping,       movement,  Ajusta(tree, 10),    e.billed, international ? "2" : "1",
          e.used + e.unused};
}

// Sends quantities and no prices or totals, so the amounts in the answer come from the server.
DataPacket newLine(const DataPacket& loaded, const Entry& e, std::int64_t item) {
  return inserted(loaded.fields, {{"CDSERVICO", e.service},
                                  {"CDAGRDEDE", e.grouping},
                                  {"NRITEMPLANSP", static_cast<double>(item)},
                                  {"QTATUAPRODSP", e.billed},
                                  {"QTSERFATSP", e.billed},
                                  {"QTSESBYUTSP", e.used},
                                  {"QTSESBYNUTSP", e.unused}});
}

// Every column of a line is priced in its delivery's currency, whatever the service's, converted
// by the index of the day where the price is missing in it; and the stored line and the delivery's
// totals are what CalculaPreco answers for that line.
TYPED_TEST(LinesTest, EveryColumnIsInTheDeliverysCurrencyAsCalculaPrecoAnswers) {
  changePricesForCurrencyCases(*this->database_);
  // The seven values of line stand in the order of the columns array further down, and the two
  // have to be changed together.
  struct Case {
    const char* what;
    Where where;
    Entry entry;
    // VRPRURESESP, VRPRUDOLSESP, VRPRUSBYSP, PRECOSBYUT, PRECOSBYNUT, VRTOTSERVR, VRTOTSERVD
    std::vector<double> line;
    double deliveryTotal = 0;  // VRTOTDELIV worked out by hand, 0 when not
  };
  // Converted prices are rounded before they are multiplied. In the third case 58.00 / 5.17
  // becomes 11.22, and 11.22 x 10 + 5.61 + 11.22 = 129.03; with the unrounded 11.2186 the billed
  // part would be 112.19 and the total 129.02. In the last two cases the missing price is in the
  // other currency, so no index is needed and that currency's columns stay 0.
  const std::vector<Case> cases = {
      // Dollars: 0.80 x 10 + 0.40 + 0.80; local: the stand-by follows 0.40 x 4.00 / 0.80 = 2.00.
      // Delivery: 589.00 + 990.00 + 9.20 = 1588.20, tax 3 % 47.65, discounts 1.50.
      {"national service on an international delivery: dollar stand-by prices",
       kCta,
       {"101007", "0001", 10, 1, 2},
       {4.00, 0.80, 0.40, 0.40, 0.80, 46.00, 9.20},
       1634.35},
      // Local: 95 x 2 + 47.50 + 47.50. Delivery: 5197.75 + 285 = 5482.75, tax 5 % 274.14, discounts 5.
      {"international service on a national delivery: local stand-by prices",
       kAba,
       {"102001", "0002", 2, 1, 1},
       {95.00, 19.00, 47.50, 47.50, 47.50, 285.00, 57.00},
       5751.89},
      // 58.00 / 5.17 = 11.2186, stand-by 29.00 / 5.17 = 5.6093.
      {"national service without dollar prices on an international delivery, by the index",
       kCta,
       {"101003", "0002", 10, 1, 2},
       {58.00, 11.22, 5.61, 5.61, 11.22, 667.00, 129.03}},
      // 5.50 x 5.17 = 28.435, stand-by 2.75 x 5.17 = 14.2175.
      {"international service without local prices on a national delivery, by the index",
       kAba,
       {"102002", "0001", 4, 1, 0},
       {28.44, 5.50, 14.22, 14.22, 0.0, 127.98, 24.75}},
      {"1.15 with 0.5 + 0.5 stand-by: the columns add up to the total",
       kAba,
       {"101003", "0002", 0, 0.5, 0.5},
       {1.15, 0.23, 1.15, 0.58, 0.58, 1.16, 0.24}},
      {"international service in local currency only, national delivery, no index",
       kAbaNoIndex,
       {"109007", "0002", 1, 0, 0},
       {45.00, 0.0, 22.50, 0.0, 0.0, 45.00, 0.0}},
      {"national service in dollars only, international delivery, no index",
       kCtaNoIndex,
       {"109006", "0002", 3, 0, 0},
       {0.0, 12.00, 0.0, 0.0, 0.0, 0.0, 36.00}},
  };
  const char* columns[] = {"VRPRURESESP", "VRPRUDOLSESP", "VRPRUSBYSP", "PRECOSBYUT",
                           "PRECOSBYNUT", "VRTOTSERVR",   "VRTOTSERVD"};
  std::vector<Target> touched;
  // Cases with the same flight and day work on the same delivery, and the lines of earlier cases
  // stay on it. A total worked out by hand therefore fits only the first case of its delivery;
  // moving the cases around would make 1634.35 and 5751.89 wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Entry& e = c.entry;
    const Target t = this->find("0001", c.where.airline, c.where.flight, "T1", "1", c.where.day);
    const DataPacket deliveries = this->deliveries(t);
    // The loop below has no end check of its own: it relies on find having taken the number from
    // this same list.
    std::size_t at = 0;
    while (deliveries.value(at, "NRDELIVERY").toInt() != t.delivery) ++at;
    // IDTIPNACDEL decides the currency for the rest of the case. "2" means dollars, so the unit
    // price, the line totals and the delivery's sum are then read from the dollar columns.
    const bool dollars = deliveries.value(at, "IDTIPNACDEL").toText() == "2";
    const std::vector<Variant> args = priceArguments(t, deliveries.value(at, "DTEMISDEL"), e);
    // The quote is taken before the save, by calling the pricing function directly on a
    // connection. It is the reference against which the stored line is compared below.
    const DataPacket quote = this->database_->run([&](db::Connection& db) { return calculaPreco(db, args); });

    const Answer answer = this->save(t, newLine(this->lines(t), e, this->newItem(t)));
    ASSERT_EQ(answer.kind(), "") << answer.message();
    const DataPacket& lines = answer.lines;
    const std::size_t r = rowOf(lines, e.service);
    for (std::size_t i = 0; i < c.line.size(); ++i) {
      EXPECT_DOUBLE_EQ(money(lines.value(r, columns[i])), c.line[i]) << columns[i];
    }
    // The stored unit prices are CalculaPreco's, and the columns shown add up to the total.
    for (const char* price : {"VRPRURESESP", "VRPRUDOLSESP", "VRPRUSBYSP"}) {
      EXPECT_DOUBLE_EQ(money(lines.value(r, price)), money(quote.value(0, price))) << price;
    }
    const double unit = money(quote.value(0, dollars ? "VRPRUDOLSESP" : "VRPRURESESP"));
    // There is one stand-by price column for both currencies, and it holds the price in the
    // delivery's currency. In the first case that is 0.40 dollars although the service is
    // national.
    const double standby = money(quote.value(0, "VRPRUSBYSP"));
    const double used = money(lines.value(r, "PRECOSBYUT"));
    const double unused = money(lines.value(r, "PRECOSBYNUT"));
    // Each part is rounded on its own before the total is formed. For the half-cent case that is
    // 0.58 + 0.58 = 1.16, where rounding the sum of the raw amounts would give 1.15.
    EXPECT_DOUBLE_EQ(used, RoundDec(standby * e.used, 2));
    EXPECT_DOUBLE_EQ(unused, RoundDec(standby * e.unused, 2));
    EXPECT_DOUBLE_EQ(money(lines.value(r, dollars ? "VRTOTSERVD" : "VRTOTSERVR")),
                     RoundDec(RoundDec(unit * e.billed, 2) + used + unused, 2));
    // The delivery's totals are the sum of its lines in its currency, the tax and the discounts.
    double sum = 0;
    // Cancelled lines, with situation "3", keep their amounts but do not count in the delivery's
    // sum, so they are passed over here too.
    for (std::size_t l = 0; l < lines.rows.size(); ++l) {
      if (lines.value(l, "IDSITSERSP").toText() != "3")
        sum += money(lines.value(l, dollars ? "VRTOTSERVD" : "VRTOTSERVR"));
    }
    // The tax is worked out from the sum in whole cents. For the first case 1588.20 x 3 / 100 =
    // 47.646 gives 47.65, and 1588.20 + 47.65 - 1.50 = 1634.35.
    sum = RoundDec(sum, 2);
    const double tax = RoundDec(sum * money(answer.delivery(t.delivery, "VRPETXAERO")) / 100, 2);
    EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTXAERO")), tax);
    EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTOTDELIV")),
                     RoundDec(sum + tax - money(answer.delivery(t.delivery, "VRTOTDESC")), 2));
    if (c.deliveryTotal != 0) {
      EXPECT_DOUBLE_EQ(money(answer.delivery(t.delivery, "VRTOTDELIV")), c.deliveryTotal);
    }
    // Kept until all cases are saved, so the recalculation sees the deliveries with all their
    // added lines. A delivery can be listed more than once, which only repeats the check.
    touched.push_back(t);
  }
  // The recalculation prices the lines as their save did: nothing changes.
  for (const Target& t : touched) {
    const DataPacket lines = this->lines(t);
    const DataPacket deliveries = this->deliveries(t);
    const DataPacket report = this->recalc(t);
    // The text after << is evaluated only when the check fails, so reading row 0 of an empty
    // report does not happen on success. The same holds for the other checks of this form.
    EXPECT_TRUE(report.rows.empty()) << report.value(0, "CDOBJETO").toText();
    EXPECT_EQ(this->lines(t), lines);
    EXPECT_EQ(this->deliveries(t), deliveries);
  }
}

// A line without a price in its delivery's currency that the day's index cannot convert (there is
// none on D+2) is refused by CalculaPreco and by the save alike, named by the missing conversion.
TYPED_TEST(LinesTest, APriceNotInTheDeliverysCurrencyWithoutAnIndexIsRefused) {
  changePricesForCurrencyCases(*this->database_);
  // key is compared twice, with the key of the PricingError and with the key parsed from the
  // save's error text, so that the screen learns the same reason from both paths.
  struct Case {
    const char* what;
    Where where;
    Entry entry;
    std::string_view key;
    const char* parameter;
  };
  // The key names the currency that would have been needed, which is the delivery's and not the
  // service's. 109006 has dollar prices only, so on a national delivery the refusal is about the
  // conversion to local currency.
  const std::vector<Case> cases = {
      {"national service without dollar prices, international delivery",
       kCtaNoIndex,
       {"101003", "0002", 10, 0, 0},
       kKeyNoIndexForDollar,
       "101003"},
      {"international service without local prices, national delivery",
       kAbaNoIndex,
       {"102002", "0001", 4, 0, 0},
       kKeyNoIndexForLocal,
       "102002"},
      {"national service in dollars only, national delivery",
       kAbaNoIndex,
       {"109006", "0002", 3, 0, 0},
       kKeyNoIndexForLocal,
       "109006"},
      {"international service in local currency only, international delivery",
       kCtaNoIndex,
       {"109007", "0002", 3, 0, 0},
       kKeyNoIndexForDollar,
       "109007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Target t = this->find("0001", c.where.airline, c.where.flight, "T1", "1", c.where.day);
    const DataPacket deliveries = this->deliveries(t);
    std::size_t at = 0;
    while (deliveries.value(at, "NRDELIVERY").toInt() != t.delivery) ++at;
    const std::vector<Variant> args = priceArguments(t, deliveries.value(at, "DTEMISDEL"), c.entry);
    // The failure is recorded in the try block because it is reached only if no exception came. An
    // exception of another type is not caught here and fails the test as well.
    try {
      this->database_->run([&](db::Connection& db) { return calculaPreco(db, args); });
      ADD_FAILURE() << "CalculaPreco priced the line";
    } catch (const PricingError& refusal) {
      EXPECT_EQ(refusal.key(), c.key);
      EXPECT_EQ(refusal.parameter(), c.parameter);
    }
    const DataPacket before = this->lines(t);
    const Answer answer = this->save(t, newLine(before, c.entry, this->newItem(t)));
    // Refusals by pricing come as kErroMens, with a text that holds a key and a parameter to be
    // parsed. Refusals by the line rules come as kErroAtu, with a text to be shown as it is.
    EXPECT_EQ(answer.kind(), kErroMens);
    const ServerErrorParts parts = parseServerErrorText(answer.message());
    EXPECT_EQ(parts.key, c.key) << answer.message();
    EXPECT_EQ(parts.parameter, c.parameter) << answer.message();
    EXPECT_EQ(answer.lines, before);
    EXPECT_EQ(answer.deliveries, deliveries);
  }
}

TYPED_TEST(LinesTest, PricingAndStockRefusalsAreServerErrorTexts) {
  // The refusals here have to reach the user in the wording of the catalogue. shown is the final
  // sentence, with the service already in place of the %s.
  struct Case {
    const char* branch;
    const char* service;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"0001", "109004", "O serviço '109004' não possui preço."},
      {"0001", "109008",
       "Não há almoxarifado e localização de holding box parametrizado para o serviço '109008'."},
      {"0006", "101003", "Não há almoxarifado e localização de pista parametrizado."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.branch) + " " + c.service);
    const Target t = this->find(c.branch, "0001", "1001", "T1", "1");
    const DataPacket loaded = this->lines(t);
    const DataPacket before = this->lines(t);
    const Answer answer = this->save(t, inserted(loaded.fields, {{"CDSERVICO", c.service},
                                                                 {"CDAGRDEDE", "0001"},
                                                                 {"NRITEMPLANSP", 900.0},
                                                                 {"QTATUAPRODSP", 5.0},
                                                                 {"QTSERFATSP", 5.0}}));
    EXPECT_EQ(answer.kind(), kErroMens);
    // The raw text begins with the name of the method that refused. readServerErrorText has to get
    // past that prefix to reach the key, and the sentence it returns no longer holds it.
    EXPECT_EQ(answer.message().rfind("SetServicoDel: ", 0), 0u) << answer.message();
    const ServerErrorReading shown =
        readServerErrorText(ServerErrorPlace::Saving, answer.message(), catalogue);
    EXPECT_EQ(shown.action, ServerErrorReading::Action::Show);
    EXPECT_EQ(shown.text, c.shown);
    EXPECT_EQ(answer.lines, before);
  }
  // The price refusal of a line being changed: airline NRT has two active tables at branch 0001.
  const Target nrt = this->find("0001", "0003", "3001", "T1", "1");
  const DataPacket before = this->lines(nrt);
  // Raising the quantity from the loaded line is enough to have it priced again, so two active
  // tables stop the change of an existing line and not just the adding of a new one.
  const Answer answer =
      this->save(nrt, updated(before, "101002", {{"QTATUAPRODSP", 91.0}, {"QTSERFATSP", 91.0}}));
  EXPECT_EQ(answer.kind(), kErroMens);
  EXPECT_EQ(readServerErrorText(ServerErrorPlace::Saving, answer.message(), catalogue).text,
            "Existe mais de uma tabela ativa no momento para a companhia '0003'.");
  EXPECT_EQ(this->lines(nrt), before);
}

TYPED_TEST(LinesTest, RulesTheServerChecksAgain) {
  const Target open = this->find("0001", "0001", "1001", "T1", "1");
  // Loaded once and used by all cases on the open delivery. That works because each case is
  // refused: the stored lines stay as they were and these originals remain current.
  const DataPacket lines = this->lines(open);
  const Changes quantity = {{"QTATUAPRODSP", 101.0}, {"QTSERFATSP", 101.0}};
  struct Case {
    const char* what;
    Target target;
    // Gets the freshly loaded lines of the case's target and returns the packet to send. Cases on
    // the open delivery ignore the argument and use the lines captured above, which outlive the
    // loop.
    std::function<DataPacket(const DataPacket&)> change;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      {"billed", this->find("0001", "0001", "1001", "T1", "2"),
       [](const DataPacket& l) {
         return updated(l, "101003", {{"QTATUAPRODSP", 13.0}});
       },
       "faturado"},
      {"cancelled", this->find("0001", "0001", "1001", "T1", "3"),
       [&](const DataPacket& l) { return updated(l, "101002", quantity); }, "cancelado"},
      {"closed", this->find("0001", "0001", "1001", "T1", "4"),
       [](const DataPacket& l) {
         return updated(l, "101007", {{"QTATUAPRODSP", 21.0}});
       },
       "fechado"},
      {"branch may not change", this->find("0002", "0001", "1001", "T1", "1"),
       [&](const DataPacket& l) { return updated(l, "101001", quantity); }, "Alteração não permitida."},
      {"proportional complement", this->find("0005", "0001", "1001", "T1", "1"),
       [&](const DataPacket& l) { return updated(l, "101001", quantity); }, "Calcula Proporcionalidade"},
      {"three lines at most", this->find("0001", "0001", "1002", "T1", "1"),
       [](const DataPacket& l) {
         return inserted(
             l.fields,
             {{"CDSERVICO", "101003"}, {"CDAGRDEDE", "0002"}, {"QTATUAPRODSP", 1.0}, {"QTSERFATSP", 1.0}});
       },
       "não pode exceder o número parametrizado"},
      {"no maximum counts as 0", this->find("0001", "0001", "1002", "T2", "1"),
       [](const DataPacket& l) {
         return inserted(
             l.fields,
             {{"CDSERVICO", "101003"}, {"CDAGRDEDE", "0002"}, {"QTATUAPRODSP", 1.0}, {"QTSERFATSP", 1.0}});
       },
       "não pode exceder o número parametrizado"},
      {"invoiced line", this->find("0001", "0002", "2001", "T1", "1"),
       [](const DataPacket& l) {
         return updated(l, "101001", {{"QTATUAPRODSP", 131.0}});
       },
       "já faturada"},
      {"nothing to bill", open,
       [&](const DataPacket&) {
         // All three quantities are 0. Zero billed alone is allowed when there is stand-by, as in
         // the currency test with 0 billed and 0.5 + 0.5, so the rule looks at the quantities
         // together.
         return updated(lines, "101002", {{"QTSERFATSP", 0.0}, {"QTSESBYUTSP", 0.0}, {"QTSESBYNUTSP", 0.0}});
       },
       "Quantidade deve ser maior que zero."},
      {"negative stand-by", open,
       [&](const DataPacket&) {
         return updated(lines, "101002", {{"QTSESBYUTSP", -1.0}});
       },
       "Quantidade deve ser igual ou maior que zero."},
      {"no quantity", open,
       [&](const DataPacket&) {
         // Null and zero are told apart: a missing quantity has its own message, different from
         // the one for a line with nothing to bill.
         return updated(lines, "101002", {{"QTATUAPRODSP", Variant()}});
       },
       "Quantidade deve ser informada."},
      {"no grouping", open,
       [&](const DataPacket&) {
         return updated(lines, "101002", {{"CDAGRDEDE", ""}});
       },
       "Agrupamento de classe deve ser informado."},
      {"cancelled line", open,
       [&](const DataPacket&) {
         // 101005 is the line already cancelled in the demo data. Its quantities are valid in
         // themselves, so the refusal comes from its situation alone.
         return updated(lines, "101005", {{"QTATUAPRODSP", 4.0}, {"QTSERFATSP", 4.0}});
       },
       "o serviço está cancelado"},
      {"service exchanged", open,
       [&](const DataPacket&) {
         return updated(lines, "101002", {{"CDSERVICO", "0000101003"}});
       },
       "não pode ser trocado"},
      {"new line without a service", open,
       [&](const DataPacket&) {
         return inserted(lines.fields, {{"CDAGRDEDE", "0001"}, {"QTATUAPRODSP", 1.0}, {"QTSERFATSP", 1.0}});
       },
       "Código do serviço deve ser informado."},
      {"unknown service", open,
       [&](const DataPacket&) {
         return inserted(
             lines.fields,
             {{"CDSERVICO", "999999"}, {"CDAGRDEDE", "0001"}, {"QTATUAPRODSP", 1.0}, {"QTSERFATSP", 1.0}});
       },
       "Serviço não cadastrado ou já existente neste delivey."},
      {"service already on the delivery", open,
       [&](const DataPacket&) {
         // The service is already on the delivery as 101001. The expected fragment is the tail of
         // the message for an unknown service, as both cases share that text.
         return inserted(
             lines.fields,
             {{"CDSERVICO", "101001"}, {"CDAGRDEDE", "0001"}, {"QTATUAPRODSP", 1.0}, {"QTSERFATSP", 1.0}});
       },
       "já existente neste delivey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The packet is built right before the save from the current lines, so a refusal cannot come
    // from outdated originals and hide the rule under test.
    this->expectRefused(c.target, c.change(this->lines(c.target)), kErroAtu, c.fragment);
  }
  // The last line of a delivery cannot go: the exported open delivery has one.
  const DataPacket deliveries = this->deliveries(open);
  for (std::size_t r = 0; r < deliveries.rows.size(); ++r) {
    if (deliveries.value(r, "IDSITDEL").toText() != "1" ||
        deliveries.value(r, "IDDELIEXPSAP").toText() != "S")
      continue;
    const Target single{"0001", deliveries.value(r, "NRDELIVERY").toInt(), "0001", "1001", "T1"};
    const DataPacket one = this->lines(single);
    // With more than one line the deletion could be legitimate and the refusal below would prove
    // nothing, so the count is required first.
    ASSERT_EQ(one.rows.size(), 1u);
    this->expectRefused(single, deleted(one, one.value(0, "CDARVSERV").toText()), kErroAtu,
                        "no mínimo um serviço");
  }
}

// Delivery 1 of branch 0003 lies in the blocked period (planned on D-1): its lines change only with
// the confirmation token of the session as the ninth argument; the recalculation carries none.
TYPED_TEST(LinesTest, TheBlockedPeriodNeedsTheConfirmationToken) {
  const Variant yesterday(demoDay().addDays(-1));
  auto ana = this->connectAs("ANA", "ana123");
  auto bruno = this->connectAs("BRUNO", "bruno123");
  // Reads with Ana's session and the day before the demo day, which the fixture's helper would
  // otherwise need a Target for. The name hides that helper inside this test.
  auto lines = [&] {
    return ana->call("GetServicoDel", {"0003", "1", "0001", "1001", "T1", yesterday})
        .arrayRef()
        .at(0)
        .packetRef();
  };
  const DataPacket loaded = lines();
  ASSERT_FALSE(loaded.rows.empty());
  const std::string tree = loaded.value(0, "CDARVSERV").toText();
  const double quantity = loaded.value(0, "QTATUAPRODSP").toFloat() + 1;
  // Built once and sent in each attempt below. The refused attempts store nothing, so its
  // originals still match when the confirmed save finally comes.
  const DataPacket change = updated(loaded, tree, {{"QTATUAPRODSP", quantity}, {"QTSERFATSP", quantity}});
  // Without a token the ninth argument is left out altogether and not sent empty. Only the error
  // packet is returned, so an empty one means the change was stored.
  auto save = [&](rpc::TNetConnection& net, std::optional<std::string> token) {
    std::vector<Variant> args = {
        Variant(change), "0003", Variant(std::int64_t{1}), "FAT0003", "0001", "1001", "T1", yesterday};
    if (token) args.push_back(*token);
    return net.call("SetServicoDel", args).arrayRef().at(0).packetRef();
  };
  // The ASSERT leaves just this lambda when it fails. The rest of the test goes on, and the
  // failure is reported with it.
  auto expectBlocked = [](const DataPacket& errors) {
    ASSERT_EQ(errors.rows.size(), 1u);
    EXPECT_EQ(errors.value(0, "CDERRO").toText(), kErroAtu);
    EXPECT_EQ(errors.value(0, "CDOBJETO").toText(), kBlockedPeriodText);
  };
  expectBlocked(save(*ana, std::nullopt));
  expectBlocked(save(*bruno, std::nullopt));  // the group of the session's operator is not enough
  // A text of the right length is not enough: the token has to be one that ConfirmaOperador handed
  // out.
  expectBlocked(save(*ana, std::string(64, '0')));
  EXPECT_EQ(lines(), loaded);

  rpc::TNetConnection autoriza(kAuthorizationServerName);
  // A second connection, to the authorization server, takes over Ana's session before it connects.
  // The token is therefore issued to her session, although the operator who confirms is Bruno.
  autoriza.setSession(*ana);
  autoriza.connect();
  // A wrong password is answered with an empty text and not with an exception, so a caller has to
  // test for the empty token.
  EXPECT_EQ(autoriza.call("ConfirmaOperador", {"0003", "BRUNO", "errada"}).toText(), "");
  const std::string token = autoriza.call("ConfirmaOperador", {"0003", "BRUNO", "bruno123"}).toText();
  ASSERT_EQ(token.size(), 64u);
  expectBlocked(save(*bruno, token));  // bound to the session that asked for it
  // Ana's save comes after Bruno's refused one and still passes, so an attempt from another
  // session does not use up the token.
  EXPECT_TRUE(save(*ana, token).rows.empty());
  EXPECT_EQ(lines().value(rowOf(lines(), tree), "QTATUAPRODSP").toFloat(), quantity);

  const DataPacket recalc =
      ana->call("RecalcDelivery", {"0003", Variant(std::int64_t{1}), "", "", "", Variant(0), "", "FAT0003"})
          .packetRef();
  // Still blocked although Ana has just saved with a confirmation: the token counts for the call
  // that carries it and does not open the period for her session.
  expectBlocked(recalc);
}

TYPED_TEST(LinesTest, ABatchIsStoredWholeOrNotAtAll) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  const DataPacket loaded = this->lines(t);
  // A good change and a refused one in one packet: neither is stored.
  DataPacket packet = updated(loaded, "101002", {{"QTATUAPRODSP", 150.0}, {"QTSERFATSP", 150.0}});
  // The good change comes first in the packet and the service without a price second. If the rows
  // were stored one by one, 101002 would keep its 150 after the refusal, and the comparison of the
  // lines below would show it.
  packet.rows.push_back(
      inserted(loaded.fields,
               {{"CDSERVICO", "109004"}, {"CDAGRDEDE", "0001"}, {"QTATUAPRODSP", 1.0}, {"QTSERFATSP", 1.0}})
          .rows[0]);
  const Answer answer = this->save(t, packet);
  EXPECT_EQ(answer.kind(), kErroMens);
  EXPECT_EQ(answer.lines, loaded);
}

// These calls break the contract of the method and are answered with an exception. A broken
// business rule, by contrast, comes back as a row in the errors packet of a normal answer.
TYPED_TEST(LinesTest, MalformedCallsAreErrors) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  const DataPacket loaded = this->lines(t);
  // An update without its loaded values cannot even be encoded by the client; a crafted one
  // reaching the method is refused.
  DataPacket noOriginal = updated(loaded, "101002", {{"QTATUAPRODSP", 1.0}});
  noOriginal.rows[0].original.clear();
  // Fetches the method from the dispatcher to call it directly, past the client's encoding. That
  // is also why the exception expected here is CallError, while the calls made through a
  // connection see ServerError.
  const rpc::ServerObject::Entry* method =
      this->dispatcher_->object(kDeliveryServerName).find("SetServicoDel");
  ASSERT_NE(method, nullptr);
  rpc::CallContext context("ADMIN", 0, kDeliveryServerName, "SetServicoDel");
  EXPECT_THROW(method->fn(context, {Variant(noOriginal), "0001", Variant(static_cast<double>(t.delivery)), "",
                                    "0001", "1001", "T1", today()}),
               rpc::CallError);
  EXPECT_THROW(this->save(t, updated(loaded, "101002", {{"IDSITSERSP", "9"}})), rpc::ServerError);
  // The grouping has six characters where the ones used elsewhere have four.
  EXPECT_THROW(this->save(t, updated(loaded, "101002", {{"CDAGRDEDE", "123456"}})), rpc::ServerError);
  // A delivery that is not on the flight named.
  Target elsewhere = t;
  // The delivery number exists, but on flight 1001. The number alone must not be enough to reach a
  // delivery whose key does not match.
  elsewhere.flight = "2001";
  EXPECT_THROW(this->save(elsewhere, updated(loaded, "101002", {{"QTATUAPRODSP", 1.0}})), rpc::ServerError);
  Target missing = t;
  missing.delivery = 99999;
  EXPECT_THROW(this->save(missing, updated(loaded, "101002", {{"QTATUAPRODSP", 1.0}})), rpc::ServerError);
  // A delivery number with a fraction is rejected and not cut down to 1, which would be an
  // existing delivery.
  EXPECT_THROW(this->admin_->call("SetServicoDel",
                                  {Variant(loaded), "0001", Variant(1.5), "", "0001", "1001", "T1", today()}),
               rpc::ServerError);
  // One comparison at the end covers all the calls above: had any of them stored something, the
  // lines would differ.
  EXPECT_EQ(this->lines(t), loaded);
}

TYPED_TEST(LinesTest, ALineChangedSinceItWasLoadedIsRefused) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  auto ana = this->connectAs("ANA", "ana123");
  const DataPacket seenByAdmin = this->lines(t);
  // Both sessions load before either saves, so Ana's packets below carry originals that the
  // administrator's save has made outdated.
  const DataPacket seenByAna = this->lines(t, ana.get());
  const Answer first =
      this->save(t, updated(seenByAdmin, "101002", {{"QTATUAPRODSP", 110.0}, {"QTSERFATSP", 110.0}}));
  ASSERT_EQ(first.kind(), "") << first.message();
  // Ana's packet also holds a change of another line: nothing of it is stored.
  DataPacket late = updated(seenByAna, "101002", {{"QTATUAPRODSP", 130.0}, {"QTSERFATSP", 130.0}});
  // The change of 101001 has no conflict of its own. It is sent along to show that the conflict on
  // 101002 holds back the whole packet, so 101001 must still have 100 billed.
  late.rows.push_back(updated(seenByAna, "101001", {{"QTATUAPRODSP", 99.0}, {"QTSERFATSP", 99.0}}).rows[0]);
  const Answer second = this->save(t, late, ana.get());
  EXPECT_EQ(second.kind(), kErroAtu);
  EXPECT_NE(second.message().find("alterado por outro usuário"), std::string::npos) << second.message();
  // The refused save answers with the administrator's lines, which gives the late client the
  // current state to start again from.
  EXPECT_EQ(second.lines, first.lines);
  const DataPacket now = this->lines(t);
  EXPECT_DOUBLE_EQ(money(now.value(rowOf(now, "101002"), "QTSERFATSP")), 110.0);
  EXPECT_DOUBLE_EQ(money(now.value(rowOf(now, "101001"), "QTSERFATSP")), 100.0);
  EXPECT_EQ(now.value(rowOf(now, "101002"), "CDUSRRESPSP").toText(), "ADMIN");
  // A line deleted meanwhile.
  ASSERT_EQ(this->save(t, deleted(now, "101004")).kind(), "");
  // Uses the lines Ana loaded before the deletion. The update finds no stored row, which has a
  // text of its own, different from that of a changed row.
  const Answer gone = this->save(t, updated(seenByAna, "101004", {{"QTATUAPRODSP", 3.0}}), ana.get());
  EXPECT_EQ(gone.kind(), kErroAtu);
  EXPECT_NE(gone.message().find("excluído por outro usuário"), std::string::npos) << gone.message();
  // Reloaded, Ana's change goes through.
  const Answer retried = this->save(
      t, updated(this->lines(t, ana.get()), "101002", {{"QTATUAPRODSP", 130.0}, {"QTSERFATSP", 130.0}}),
      ana.get());
  EXPECT_EQ(retried.kind(), "") << retried.message();
}

// A packet that carries ROWVERSION is matched by it, even where the values are the same.
TYPED_TEST(LinesTest, APacketRowVersionIsMatchedByTheVersion) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  DataPacket loaded = this->lines(t);
  loaded.fields.push_back(floatField("ROWVERSION"));
  // The value is appended at the same position as the field added above. A row without it would no
  // longer line up with the packet's field list.
  for (PacketRow& row : loaded.rows) row.values.emplace_back(1.0);  // every demo row is at its first version
  const DataPacket stale = loaded;
  ASSERT_EQ(this->save(t, updated(loaded, "101002", {{"QTANTAPRODSP", 7.0}})).kind(), "");
  // The first save has moved the stored version from 1 to 2, so this packet, whose original still
  // says 1, is refused.
  const Answer second = this->save(t, updated(stale, "101002", {{"QTANTAPRODSP", 0.0}, {"ROWVERSION", 1.0}}));
  EXPECT_EQ(second.kind(), kErroAtu);
  EXPECT_NE(second.message().find("alterado por outro usuário"), std::string::npos) << second.message();
  DataPacket current = stale;
  // Brings the stale copy by hand to what the first save left, quantity 7 and version 2. The save
  // that follows is accepted, so the version counts one up per change.
  current.rows[rowOf(current, "101002")].values[fieldAt(current, "QTANTAPRODSP")] = 7.0;
  current.rows[rowOf(current, "101002")].values[fieldAt(current, "ROWVERSION")] = 2.0;
  EXPECT_EQ(this->save(t, updated(current, "101002", {{"QTANTAPRODSP", 8.0}})).kind(), "");
}

TYPED_TEST(LinesTest, RecalcDeliveryKeepsConsistentTotalsAndRefuses) {
  // The demo's prices and totals follow the same rules, so recomputing them changes nothing: national
  // and international deliveries, a proportional service, services of the other nationality (D+2).
  const Where open[] = {kAba, kCta, {"0001", "1002", 0}, kAbaNoIndex, kCtaNoIndex};
  for (const Where& where : open) {
    SCOPED_TRACE(std::string(where.flight) + " on D+" + std::to_string(where.day));
    const Target t = this->find("0001", where.airline, where.flight, "T1", "1", where.day);
    const DataPacket before = this->deliveries(t);
    const DataPacket beforeLines = this->lines(t);
    const DataPacket answer = this->recalc(t);
    EXPECT_TRUE(answer.rows.empty()) << answer.value(0, "CDOBJETO").toText();
    const DataPacket after = this->deliveries(t);
    const DataPacket afterLines = this->lines(t);
    // The totals are compared one by one first, so that a difference is reported with the name of
    // its column. The comparison of the whole line packets further down then covers the columns
    // not named here.
    for (const char* field : {"VRTOTDELIV", "VRTXAEROR", "VRTXAEROD"}) {
      EXPECT_DOUBLE_EQ(money(after.value(0, field)), money(before.value(0, field))) << field;
    }
    for (std::size_t r = 0; r < afterLines.rows.size(); ++r) {
      EXPECT_DOUBLE_EQ(money(afterLines.value(r, "VRTOTSERVR")), money(beforeLines.value(r, "VRTOTSERVR")));
      EXPECT_DOUBLE_EQ(money(afterLines.value(r, "VRTOTSERVD")), money(beforeLines.value(r, "VRTOTSERVD")));
    }
    EXPECT_EQ(afterLines, beforeLines);
  }
  // A price table changed since: the line and the delivery follow it.
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  this->database_->run([](db::Connection& c) {
    c.execute(
        "UPDATE ITEMTABPRECO SET VRPRECOR = 33.0 WHERE CDTABPRECO = 'TP00010001' AND CDSERVICO = "
        "'0000101002'");
  });
  // An empty report also stands for a recalculation that changed something. The new price of 33.0
  // is seen by reading the line again: 33.0 x 100 = 3300.
  EXPECT_TRUE(this->recalc(t).rows.empty());
  const DataPacket lines = this->lines(t);
  EXPECT_DOUBLE_EQ(money(lines.value(rowOf(lines, "101002"), "VRTOTSERVR")), 3300.0);
  // sum 5297.75, tax 264.89 (264.8875), total 5557.64.
  EXPECT_DOUBLE_EQ(money(this->deliveries(t).value(0, "VRTOTDELIV")), 5557.64);

  // Refusals: a closed delivery (ERRO_ATU) and a price refusal (Erro_Mens), nothing stored.
  const DataPacket closed = this->recalc(this->find("0001", "0001", "1001", "T1", "4"));
  ASSERT_EQ(closed.rows.size(), 1u);
  EXPECT_EQ(closed.value(0, "CDERRO").toText(), kErroAtu);
  EXPECT_EQ(closed.value(0, "CDOBJETO").toText(), "O delivery está fechado e não poderá ser alterado.");
  this->database_->run([](db::Connection& c) {
    c.execute("DELETE FROM ITEMTABPRECO WHERE CDTABPRECO = 'TP00010001' AND CDSERVICO = '0000101001'");
  });
  // Read after the price row was deleted: the stored line of 101001 keeps its price, because the
  // table is consulted only when a line is priced.
  const DataPacket unchanged = this->lines(t);
  // Gives the refused recalculation something it would have written: 101002 would go from 3300 to
  // 4000. Without this change, equal lines at the end would not show that nothing was stored.
  this->database_->run([](db::Connection& c) {
    c.execute(
        "UPDATE ITEMTABPRECO SET VRPRECOR = 40.0 WHERE CDTABPRECO = 'TP00010001' AND CDSERVICO = "
        "'0000101002'");
  });
  const DataPacket refused = this->recalc(t);
  ASSERT_EQ(refused.rows.size(), 1u);
  EXPECT_EQ(refused.value(0, "CDERRO").toText(), kErroMens);
  EXPECT_EQ(
      readServerErrorText(ServerErrorPlace::Recalculation, refused.value(0, "CDOBJETO").toText(), catalogue)
          .text,
      "O serviço '101001' não possui preço.");
  EXPECT_EQ(this->lines(t), unchanged);
}

TYPED_TEST(LinesTest, SetDelServicoChecksOperatorAndLeg) {
  // The planned time is taken from a loaded line, as the screen has it.
  const Variant planned = this->lines(this->find("0001", "0001", "1001", "T1", "1")).value(0, "DTHRPLAVOOPV");
  // A null answer means that the deletion may go on; a refusal arrives as an exception. The last
  // argument has to be the operator of the session, so the same call with ANA on the
  // administrator's session fails.
  EXPECT_TRUE(this->admin_->call("setDelServico", {"0001", "0001", "1001", "T1", planned, "ADMIN"}).isNull());
  EXPECT_THROW(this->admin_->call("setDelServico", {"0001", "0001", "1001", "T1", planned, "ANA"}),
               rpc::ServerError);
  // The screen abandons the deletion and shows the text.
  struct Case {
    const char* branch;
    const char* flight;
    const char* leg;
    const char* fragment;
  };
  const std::vector<Case> cases = {
      {"0002", "1001", "T1", "Alteração não permitida."},
      {"0005", "1001", "T1", "Calcula Proporcionalidade"},
      {"0001", "1002", "T3",
       "Exclusão não permitida! Nenhum delivery deste trecho está aberto."},  // closed only
  };
  for (const Case& c : cases) {
    try {
      this->admin_->call("setDelServico", {c.branch, "0001", c.flight, c.leg, today(), "ADMIN"});
      ADD_FAILURE() << c.fragment << ": the deletion was allowed";
    } catch (const rpc::ServerError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  // There is no such leg thirty days ahead, and a leg that cannot be found is an error, not a
  // permission.
  EXPECT_THROW(this->admin_->call("setDelServico",
                                  {"0001", "0001", "1001", "T1", Variant(demoDay().addDays(30)), "ADMIN"}),
               rpc::ServerError);
}

// 20 clients at once, each its own session, on one delivery for a bounded time: ten count up a
// quantity (read, add one, save; a conflict is retried on the reloaded line), five add and remove
// a service of their own, five recalculate and draw item numbers. No change is lost, nothing but a
// row-version conflict is refused, and no item number is given twice.
TYPED_TEST(LinesTest, ConcurrentClientsLoseNoChange) {
  const Target t = this->find("0001", "0001", "1001", "T1", "1");
  // With five operators each one gets four sessions, so conflicts also arise between sessions of
  // the same operator. The loops below split the clients by index: 0 to 9 count, 10 to 14 insert
  // and delete, 15 to 19 recalculate.
  constexpr int kClients = 20;
  std::vector<std::unique_ptr<rpc::TNetConnection>> clients;
  const std::vector<std::pair<std::string, std::string>> operators = {{"ADMIN", "admin123"},
                                                                      {"ANA", "ana123"},
                                                                      {"BRUNO", "bruno123"},
                                                                      {"CARLA", "carla123"},
                                                                      {"DANIEL", "daniel123"}};
  for (int i = 0; i < kClients; ++i) {
    const auto& [op, password] = operators[static_cast<std::size_t>(i) % operators.size()];
    clients.push_back(this->connectAs(op, password));
  }
  // One service for each inserting client, and none of them on the delivery at the start. Two
  // clients with the same service would be refused as duplicates, which the test would count as
  // unexpected.
  const std::vector<std::string> ownServices = {"101003", "101006", "101007", "102001", "102002"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<int> increments{0}, conflicts{0}, insertsDone{0};
  // Guards unexpected and items, which several threads write. The counters are atomic and need no
  // lock.
  std::mutex mutex;
  std::vector<std::string> unexpected;
  std::multiset<std::int64_t> items;
  // Collects the text and lets the thread go on, so that all unexpected answers are reported
  // together after the join.
  auto fail = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    unexpected.push_back(what);
  };
  // The fragment fits both conflict texts, the line changed and the line deleted by another user.
  // Any other kErroAtu counts as a failure.
  auto isConflict = [](const Answer& a) {
    return a.kind() == kErroAtu && (a.message().find("por outro usuário") != std::string::npos);
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // The index is captured by value, because the loop variable moves on while the thread runs.
    // The other captures are references to locals that live until the threads are joined.
    threads.emplace_back([&, i] {
      rpc::TNetConnection* net = clients[static_cast<std::size_t>(i)].get();
      try {
        while (std::chrono::steady_clock::now() < deadline) {
          if (i < 10) {
            const DataPacket loaded = this->lines(t, net);
            // Read, add one and save without a lock in the client. If two clients read 5 and both
            // were allowed to store 6, there would be two increments for one step, and the final
            // comparison would fail.
            const double count = money(loaded.value(rowOf(loaded, "101002"), "QTANTAPRODSP"));
            const Answer a = this->save(t, updated(loaded, "101002", {{"QTANTAPRODSP", count + 1}}), net);
            if (a.kind().empty()) {
              ++increments;
            } else if (isConflict(a)) {
              ++conflicts;
            } else {
              fail("increment: " + a.kind() + " " + a.message());
            }
          } else if (i < 15) {
            const std::string& service = ownServices[static_cast<std::size_t>(i - 10)];
            const std::int64_t item = this->newItem(t, net);
            {
              // The lock is held for this insertion alone. Keeping it during the save would line
              // up the inserting clients and take the contention out of the test.
              std::lock_guard lock(mutex);
              items.insert(item);
            }
            Answer a =
                this->save(t,
                           inserted(this->lines(t, net).fields, {{"CDSERVICO", service},
                                                                 {"CDAGRDEDE", "0001"},
                                                                 {"NRITEMPLANSP", static_cast<double>(item)},
                                                                 {"QTATUAPRODSP", 2.0},
                                                                 {"QTSERFATSP", 2.0}}),
                           net);
            // A new line has no loaded values that could be outdated, so an insert has no excuse
            // for a conflict and any refusal is recorded.
            if (!a.kind().empty()) {
              fail("insert " + service + ": " + a.message());
              continue;
            }
            ++insertsDone;
            // Deleting is retried until it passes a conflict with the recalculations.
            for (;;) {
              // Loads the lines again for each try, as the old originals would fail again. The
              // loop does not look at the deadline: the service has to be gone before the thread
              // ends, or the final count of lines would be too high.
              a = this->save(t, deleted(this->lines(t, net), service), net);
              if (a.kind().empty()) break;
              if (!isConflict(a)) {
                fail("delete " + service + ": " + a.message());
                break;
              }
              ++conflicts;
            }
          } else {
            // The recalculation takes no loaded values from the client, so it must wait for or
            // work past the other writers; an error row here is unexpected.
            const DataPacket report = this->recalc(t, net);
            if (!report.rows.empty()) fail("recalc: " + report.value(0, "CDOBJETO").toText());
            const std::int64_t item = this->newItem(t, net);
            std::lock_guard lock(mutex);
            items.insert(item);
          }
        }
      } catch (const std::exception& e) {
        // An exception that left the thread function would end the whole test program, so it is
        // turned into a recorded failure and this client stops.
        fail(std::string("client ") + std::to_string(i) + ": " + e.what());
      }
    });
  }
  // After the join no thread is left, so the counters, unexpected and items are read below without
  // the mutex.
  for (std::thread& thread : threads) thread.join();

  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected, first: " << unexpected.front();
  std::printf("[ lines    ] %d increments, %d inserts, %d conflicts retried\n", increments.load(),
              insertsDone.load(), conflicts.load());
  // Without at least one increment and one insert, the checks below would pass without having
  // tested anything.
  EXPECT_GT(increments.load(), 0);
  EXPECT_GT(insertsDone.load(), 0);
  const DataPacket after = this->lines(t);
  // The column starts at 0 in the demo data, so the stored number has to equal the count of
  // accepted saves.
  EXPECT_DOUBLE_EQ(money(after.value(rowOf(after, "101002"), "QTANTAPRODSP")), increments.load());
  EXPECT_EQ(after.rows.size(), 4u);  // every added service was removed again
  // items is a multiset and keeps repeated numbers; the set drops them, so the sizes are equal
  // only if no number came twice.
  EXPECT_EQ(std::set<std::int64_t>(items.begin(), items.end()).size(), items.size())
      << "an item number was given twice";
  // The totals stored are those of the lines stored.
  const double total = money(this->deliveries(t).value(0, "VRTOTDELIV"));
  EXPECT_TRUE(this->recalc(t).rows.empty());
  EXPECT_DOUBLE_EQ(money(this->deliveries(t).value(0, "VRTOTDELIV")), total);
  // The total is back at the value before the run: the added services are gone again, and the
  // column that was counted up has no part in the price.
  EXPECT_DOUBLE_EQ(total, 5452.64);
}

TEST(LineTotals, FollowTheDocumentedRule) {
  // National: the dollar stand-by price follows the ratio of the unit prices (9.25 x 3.70 / 18.50).
  LineTotals n = lineTotals({18.5, 3.7, 9.25, false}, {100, 2, 1});
  // The braces hold the local and dollar unit price, the stand-by price and whether the delivery
  // is in dollars, then billed, used and unused: 1850.00 + 18.50 + 9.25 = 1877.75.
  EXPECT_DOUBLE_EQ(n.local, 1877.75);
  EXPECT_DOUBLE_EQ(n.dollar, 375.55);
  EXPECT_DOUBLE_EQ(n.standbyUsedPrice, 18.5);
  EXPECT_DOUBLE_EQ(n.standbyUnusedPrice, 9.25);
  // International: the stand-by price is in dollars, the local one follows (9.50 x 95 / 19).
  LineTotals i = lineTotals({95.0, 19.0, 9.5, true}, {30, 1, 1});
  EXPECT_DOUBLE_EQ(i.dollar, 589.0);  // 570 + 19
  EXPECT_DOUBLE_EQ(i.local, 2945.0);  // 2850 + 95
  // No unit price in the delivery's currency: no stand-by in the other currency.
  EXPECT_DOUBLE_EQ(lineTotals({0.0, 5.0, 2.0, false}, {1, 1, 0}).dollar, 5.0);
  // Delivery: tax on the sum, discounts (positive) and additions (negative) off the total.
  const DeliveryTotals d = deliveryTotals({{0, 0, 1000.005, 10}, {0, 0, 0.005, 0}}, 5.0, -2.5, false);
  EXPECT_DOUBLE_EQ(d.taxLocal, 50.0);  // 5 % of 1000.01
  EXPECT_DOUBLE_EQ(d.taxDollar, 0.5);
  // The lines are added first and rounded afterwards: 1000.005 + 0.005 = 1000.01. Rounding each
  // line before would give 1000.02 and a total of 1052.52.
  EXPECT_DOUBLE_EQ(d.total, 1052.51);                                               // 1000.01 + 50.00 + 2.50
  EXPECT_DOUBLE_EQ(deliveryTotals({{0, 0, 100, 20}}, 3.0, 1.0, true).total, 19.6);  // 20 + 0.60 - 1
}

// The stand-by price columns are rounded to the cent each, and a line's total is the sum of its
// rounded parts, so that what the grid and the document show adds up. Half a cent rounds away from
// zero (1.15 x 0.5 = 0.575 gives 0.58).
TEST(LineTotals, TheColumnsShownAddUpToTheTotal) {
  struct Case {
    const char* what;
    LinePrices prices;
    LineQuantities quantities;
    LineTotals expected;
  };
  // The expected values are used stand-by, unused stand-by, local and dollar total. With 2 billed:
  // 2.30 + 0.58 + 0.58 = 3.46 and 0.46 + 0.12 + 0.12 = 0.70. In the last case 0.10 x 0.333 =
  // 0.0333 gives 0.03 three times, so the total is 0.09 and not the 0.10 of the unrounded sum.
  const std::vector<Case> cases = {
      {"1.15 with 0.5 + 0.5 stand-by, nothing billed",
       {1.15, 0.23, 1.15, false},
       {0, 0.5, 0.5},
       {0.58, 0.58, 1.16, 0.24}},  // dollars: 0.23 x 0.5 = 0.115 gives 0.12, twice
      {"the same with 2 billed", {1.15, 0.23, 1.15, false}, {2, 0.5, 0.5}, {0.58, 0.58, 3.46, 0.70}},
      {"billed part rounded too: 1.15 x 0.5 = 0.575",
       {1.15, 0.23, 1.15, false},
       {0.5, 0.5, 0},
       {0.58, 0.0, 1.16, 0.24}},
      {"an international delivery: the dollar columns add up",
       {5.75, 1.15, 1.15, true},
       {0, 0.5, 0.5},
       {0.58, 0.58, 2.88 + 2.88, 1.16}},  // local stand-by 1.15 x 5.75 / 1.15 = 5.75; 2.875 gives 2.88
      {"thirds of a cent", {0.10, 0.02, 0.10, false}, {0.333, 0.333, 0.333}, {0.03, 0.03, 0.09, 0.03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LineTotals got = lineTotals(c.prices, c.quantities);
    EXPECT_DOUBLE_EQ(got.standbyUsedPrice, c.expected.standbyUsedPrice);
    EXPECT_DOUBLE_EQ(got.standbyUnusedPrice, c.expected.standbyUnusedPrice);
    EXPECT_DOUBLE_EQ(got.local, c.expected.local);
    EXPECT_DOUBLE_EQ(got.dollar, c.expected.dollar);
    // What a reader of the columns checks: the billed part, rounded, and the two stand-by prices.
    const double unit = c.prices.dollars ? c.prices.dollar : c.prices.local;
    // The columns add up in the delivery's currency, so the total compared is the dollar one for
    // the international case and the local one for the others.
    const double total = c.prices.dollars ? got.dollar : got.local;
    EXPECT_DOUBLE_EQ(
        RoundDec(RoundDec(unit * c.quantities.billed, 2) + got.standbyUsedPrice + got.standbyUnusedPrice, 2),
        total);
  }
}

}  // namespace
}  // namespace dlv::server::testing
