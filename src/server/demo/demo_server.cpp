/*
 * Sets up the in-process demo server and hands out connections to it. The schema and then the demo
 * rows go into the database, and a dispatcher is built over a database the caller passes. Its
 * authenticator and its server objects share that database, and each connection logs in before it
 * is returned.
 */
#include "server/demo/demo_server.h"

#include <utility>

#include "db/connection.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "server/servers.h"

namespace dlv::server {

void loadDemoDatabase(Database& database, DateTime day) {
  database.run([&](db::Connection& c) {
    createSchema(c);
    loadDemoData(c, day);
  });
}

std::shared_ptr<Database> memoryDemoDatabase(DateTime day) {
  // One connection, because each SQLite ":memory:" connection opens a database of its own and a
  // second would find no tables.
  auto database =
      std::make_shared<Database>([] { return db::openConnection(":memory:"); }, db::Dialect::SQLite, 1);
  loadDemoDatabase(*database, day);
  return database;
}

std::unique_ptr<rpc::TNetConnection> DemoServer::connect(const std::string& op, const std::string& password,
                                                         const std::string& object) const {
  auto net = std::make_unique<rpc::TNetConnection>(object);
  net->setTransportFactory(rpc::inProcessTransportFactory(dispatcher));
  net->connect();
  net->login(op, password);
  return net;
}

DemoServer startDemoServer(std::shared_ptr<Database> database, rpc::SessionOptions sessions) {
  DemoServer demo;
  demo.database = std::move(database);
  demo.dispatcher = std::make_shared<rpc::Dispatcher>(std::make_shared<rpc::SessionManager>(
      std::make_shared<OperatorAuthenticator>(demo.database), sessions));
  registerServers(*demo.dispatcher, demo.database);
  return demo;
}

}  // namespace dlv::server
