// Shared fixture of the delivery server tests: the demo database of a fixed day on each backend
// (SQLite always, PostgreSQL when DLV_TEST_PG names a server), the delivery and authorization
// server objects on a Dispatcher whose logins check OPERADOR, and client connections that call
// them in process. The database is built once per backend and shared by the suite's tests;
// tests only read it, apart from the item counter of GetGerCodigo.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "core/variant.h"
#include "db/db_backends.h"
#include "rpc/dispatcher.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_data.h"
#include "server/demo/demo_server.h"
#include "server/schema/schema.h"

namespace dlv::server::testing {

// The day the demo data is built around.
inline DateTime demoDay() { return DateTime::fromParts(2026, 12, 18); }
inline Variant day(int offset = 0) { return Variant(demoDay().addDays(offset)); }

// "NAME:S40 NAME:F NAME:D NAME:B" for string (size), float, date-time and blob fields.
inline std::string fieldsText(const DataPacket& packet) {
  std::string text;
  for (const FieldDef& f : packet.fields) {
    if (!text.empty()) text += ' ';
    text += f.name + ':';
    switch (f.type) {
      case FieldType::String:
        text += 'S';
        text += std::to_string(f.size);
        break;
      case FieldType::Float:
        text += "F";
        break;
      case FieldType::DateTime:
        text += "D";
        break;
      case FieldType::Blob:
        text += "B";
        break;
      case FieldType::Integer:
        text += "I";
        break;
    }
  }
  return text;
}

// One column of a packet, each value as text, joined by "|".
inline std::string column(const DataPacket& packet, const std::string& field) {
  std::string text;
  for (std::size_t r = 0; r < packet.rows.size(); ++r) {
    if (r > 0) text += '|';
    text += packet.value(r, field).toText();
  }
  return text;
}

// A fresh demo database of demoDay() on the backend, served through `pool` connections; null, with
// the reason, when the backend cannot be had.
template <typename Backend>
std::shared_ptr<Database> openDemoDatabase(Backend& backend, std::size_t pool, std::string& reason) {
  std::unique_ptr<db::Connection> first = backend.open(reason);
  if (!first) return nullptr;
  first.reset();
  Backend* b = &backend;
  auto database = std::make_shared<Database>(
      [b] { return b->connectAgain(); },
      std::is_same_v<Backend, db::testing::PostgresBackend> ? db::Dialect::PostgreSQL : db::Dialect::SQLite,
      pool);
  loadDemoDatabase(*database, demoDay());
  return database;
}

// A dispatcher whose logins check OPERADOR, without the slow-down of failed logins (the tests log
// in often and on purpose wrongly).
inline std::shared_ptr<rpc::Dispatcher> makeTestDispatcher(const std::shared_ptr<Database>& database) {
  rpc::SessionOptions options;
  options.failureDelayBase = std::chrono::milliseconds(1);
  options.failureDelayMax = std::chrono::milliseconds(2);
  auto sessions =
      std::make_shared<rpc::SessionManager>(std::make_shared<OperatorAuthenticator>(database), options);
  return std::make_shared<rpc::Dispatcher>(sessions);
}

template <typename Backend>
struct DemoWorld {
  Backend backend;
  std::shared_ptr<Database> database;
  std::shared_ptr<rpc::Dispatcher> dispatcher;
  std::string skipReason;
  std::unique_ptr<rpc::TNetConnection> admin;
};

template <typename Backend>
class ServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    world_ = new DemoWorld<Backend>();
    world_->database = openDemoDatabase(world_->backend, 4, world_->skipReason);
    if (!world_->database) return;
    world_->dispatcher = makeTestDispatcher(world_->database);
    registerDeliveryServer(*world_->dispatcher, world_->database);
    registerAuthorizationServer(*world_->dispatcher, world_->database);
    world_->admin = connectAs("ADMIN", "admin123");
  }

  static void TearDownTestSuite() {
    if (world_ == nullptr) return;
    world_->admin.reset();
    world_->dispatcher.reset();
    world_->database.reset();
    world_->backend.cleanup();
    delete world_;
    world_ = nullptr;
  }

  // A connection to `object`, logged in as the operator.
  static std::unique_ptr<rpc::TNetConnection> connectAs(const std::string& op, const std::string& password,
                                                        const std::string& object = kDeliveryServerName) {
    auto net = std::make_unique<rpc::TNetConnection>(object);
    net->setTransportFactory(rpc::inProcessTransportFactory(world_->dispatcher));
    net->connect();
    net->login(op, password);
    return net;
  }

 protected:
  void SetUp() override {
    if (world_ == nullptr || !world_->database) {
      GTEST_SKIP() << (world_ != nullptr ? world_->skipReason : std::string("no database"));
    }
  }

  // A call on the delivery server as ADMIN; the answer must be a data packet.
  DataPacket packet(const std::string& method, std::vector<Variant> args) {
    const Variant result = world_->admin->call(method, std::move(args));
    EXPECT_EQ(result.kind(), VariantKind::Packet) << method << " answered " << result.debugString();
    return result.kind() == VariantKind::Packet ? result.packetRef() : DataPacket{};
  }
  Variant call(const std::string& method, std::vector<Variant> args) {
    return world_->admin->call(method, std::move(args));
  }

  Database& database() { return *world_->database; }
  rpc::Dispatcher& dispatcher() { return *world_->dispatcher; }
  std::shared_ptr<rpc::Dispatcher> dispatcherPtr() { return world_->dispatcher; }
  rpc::TNetConnection& admin() { return *world_->admin; }

  static inline DemoWorld<Backend>* world_ = nullptr;
};

}  // namespace dlv::server::testing
