// The connection deadlines as a busy connection sees them: requests push the idle deadline on
// without the connection ever being cut while it is in use, a call may outlast the idle time, and
// a frame begun late still gets only the frame time.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/framing.h"
#include "rpc/messages.h"
#include "rpc/server.h"
#include "rpc/transport.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct Served {
  std::shared_ptr<Dispatcher> dispatcher = testing::makeDispatcher();
  std::unique_ptr<Server> server;
  TcpTransport client;
  std::string token;

  explicit Served(ServerOptions options)
      : server([&] {
          dispatcher->object("Test.Slow").add("Sleep", [](CallContext&, const std::vector<Variant>& args) {
            std::this_thread::sleep_for(std::chrono::milliseconds(args.at(0).toInt()));
            return Variant("awake");
          });
          options.address = "127.0.0.1";
          options.port = 0;
          auto s = std::make_unique<Server>(dispatcher, options);
          s->start();
          return s;
        }()),
        client("127.0.0.1", server->port(), TcpOptions{2s, 5s}) {
    client.open();
    token = json::parse(client.roundTrip(makeLoginText(1, "C", "secret"))).at("result").at("session");
  }
  json call(const char* object, const char* method, const std::vector<Variant>& args) {
    return json::parse(client.roundTrip(makeCallText(2, object, method, token, args)));
  }
  // The server closed the connection (not the client's own wait running out).
  void expectClosedByServer() {
    try {
      client.receiveFrame();
      ADD_FAILURE() << "the connection is still open";
    } catch (const ConnectionError& e) {
      EXPECT_NE(std::string(e.what()).find("closed by the server"), std::string::npos) << e.what();
    }
  }
};

TEST(ServerDeadlines, RequestsKeepAConnectionOpenPastItsIdleTime) {
  ServerOptions options;
  options.idleTimeout = 300ms;
  Served s(options);
  for (int i = 0; i < 20; ++i) {  // about three idle times in all
    EXPECT_EQ(s.call(testing::kDeliveryObject, "Echo", {i}).value("result", json()), i) << "call " << i;
    std::this_thread::sleep_for(40ms);
  }
  s.expectClosedByServer();  // once left alone
}

TEST(ServerDeadlines, ACallMayOutlastTheIdleTime) {
  ServerOptions options;
  options.idleTimeout = 150ms;
  Served s(options);
  EXPECT_EQ(s.call("Test.Slow", "Sleep", {500}).value("result", json()), "awake");
  s.expectClosedByServer();
}

TEST(ServerDeadlines, AFrameBegunAfterCallsGetsOnlyTheFrameTime) {
  ServerOptions options;
  options.idleTimeout = 60s;
  options.frameTimeout = 150ms;
  Served s(options);
  EXPECT_EQ(s.call(testing::kDeliveryObject, "Echo", {"x"}).value("result", json()), "x");
  const auto h = encodeFrameLength(50);
  s.client.sendRaw(std::string(reinterpret_cast<const char*>(h.data()), h.size()) + "{\"id\"");
  s.expectClosedByServer();
}

}  // namespace
}  // namespace dlv::rpc
