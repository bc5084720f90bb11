// The demo server in process, as the tests, the benchmarks and the scenario host run it: a
// database holding the schema and the demo data of a day, and a dispatcher with every server
// object on it whose logins check the demo operators. Reached through in-process connections
// (or a TCP rpc::Server started on its dispatcher).
#pragma once

#include <memory>
#include <string>

#include "core/date_time.h"
#include "rpc/dispatcher.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "server/database.h"
#include "server/delivery_server.h"

namespace dlv::server {

// The schema and the demo data laid out around `day` (loadDemoData), in one run on the database.
void loadDemoDatabase(Database& database, DateTime day);

// A demo database of `day` in memory (SQLite, one connection).
std::shared_ptr<Database> memoryDemoDatabase(DateTime day);

struct DemoServer {
  std::shared_ptr<Database> database;
  std::shared_ptr<rpc::Dispatcher> dispatcher;

  // A connection to `object` through an in-process transport, logged in as the operator.
  std::unique_ptr<rpc::TNetConnection> connect(const std::string& op, const std::string& password,
                                               const std::string& object = kDeliveryServerName) const;
};

// Every server object (registerServers) on a new dispatcher over `database`, whose logins check
// the operators stored there.
DemoServer startDemoServer(std::shared_ptr<Database> database, rpc::SessionOptions sessions = {});

}  // namespace dlv::server
