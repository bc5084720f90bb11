#include "rpc/net_connection.h"

#include <gtest/gtest.h>

#include "core/packet_codec.h"
#include "rpc/call_result.h"
#include "rpc/errors.h"
#include "rpc/session.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

using testing::kAuthObject;
using testing::kDeliveryObject;

enum class Link { Tcp, InProcess };

// One server for every case: TCP clients reach it on loopback, in-process clients its dispatcher.
struct NetConnectionTest : ::testing::TestWithParam<Link> {
  // Both links share this one server, so whatever a case changes in the dispatcher or its sessions
  // stays for the cases after it.
  static inline testing::RunningServer* running = nullptr;
  static void SetUpTestSuite() { running = new testing::RunningServer(); }
  static void TearDownTestSuite() {
    delete running;
    running = nullptr;
  }

  // Configured the way the screens configure theirs: the before-connect step sets host and port.
  void configure(TNetConnection& net) {
    // The port is read when the connection opens, not when it is configured. The lambda keeps a
    // pointer to the fixture, which therefore has to outlive the connection.
    net.BeforeConnect = [this](TNetConnection& c) {
      ++beforeConnectRuns;
      c.setHost("127.0.0.1");
      c.setPort(running->port());
    };
    if (GetParam() == Link::InProcess)
      net.setTransportFactory(inProcessTransportFactory(running->dispatcher));
  }
  std::unique_ptr<TNetConnection> loggedIn(const char* object = kDeliveryObject) {
    auto net = std::make_unique<TNetConnection>(object);
    configure(*net);
    net->connect();
    net->login("C", "secret");
    return net;
  }
  // Counts the openings of all connections configured in one case; GoogleTest builds a new fixture
  // for each case, so it starts at 0.
  int beforeConnectRuns = 0;
};

TEST_P(NetConnectionTest, CallsReturnTheMethodsResults) {
  auto net = loggedIn();
  const DateTime date = DateTime::fromParts(2026, 12, 18);
  const Variant packet = net->call("GetDelivery", {"01", "AB", "1234", "01", date});
  DataPacket expected = testing::deliveryPacket(20);
  // The server's GetDelivery builds the same 20 rows and overwrites the first cell using its first
  // argument, so "01" comes back as "branch 01" and the other cells must match untouched.
  expected.rows[0].values[0] = Variant("branch 01");
  ASSERT_EQ(packet.kind(), VariantKind::Packet);
  EXPECT_EQ(packet.packetRef(), expected);

  // Echo returns several arguments as one array, so a single call checks that each of these kinds
  // survives the trip. The blob is given its length of 2 because its first byte is zero and would
  // end a plain C string.
  const Variant mixed = net->call("Echo", {Variant(), true, std::int64_t{-7}, 2.5, "ç¿", date,
                                           Blob{std::string("\0\xFF", 2)}, Variant(Variant::Array{1, "x"})});
  const Variant::Array expectedMixed{Variant(),
                                     true,
                                     std::int64_t{-7},
                                     2.5,
                                     "ç¿",
                                     date,
                                     Blob{std::string("\0\xFF", 2)},
                                     Variant(Variant::Array{1, "x"})};
  EXPECT_EQ(mixed, Variant(expectedMixed));
  EXPECT_EQ(net->call("Sum", {2, 0.5}), Variant(2.5));
  EXPECT_EQ(net->sessionOperator(), "C");
  EXPECT_FALSE(net->sessionExpires().empty());
}

TEST_P(NetConnectionTest, ThrowExceptionOnThrowsTheServersTextUnchanged) {
  auto net = loggedIn();
  net->setThrowException(true);
  // The literal is split because a hex escape swallows every hex digit after it: written in one
  // piece, \xBF would run on into the D and E of DEL. The two bytes are the UTF-8 form of an
  // inverted question mark.
  const std::string text =
      "\xC2\xBF"
      "DEL_FECHAD       1001*";
  try {
    net->call("Refuse", {text});
    FAIL() << "expected ServerError";
  } catch (const ServerError& e) {
    EXPECT_EQ(std::string(e.what()), text);
    EXPECT_EQ(e.method(), "Refuse");
    EXPECT_EQ(e.objectName(), kDeliveryObject);
  }
  EXPECT_TRUE(net->connected());  // an error answer is not a broken link
}

TEST_P(NetConnectionTest, ThrowExceptionOffReturnsAnErrorResult) {
  auto net = loggedIn();
  net->setThrowException(false);
  const Variant refused = net->call("Refuse", {"ORA-00001: unique constraint"});
  EXPECT_TRUE(isErrorResult(refused));
  EXPECT_EQ(errorResultText(refused), "ORA-00001: unique constraint");
  const Variant unknown = net->call("GetNothing");
  EXPECT_EQ(errorResultText(unknown),
            "unknown method 'GetNothing' of server object 'Dlv25200.rdmManuDelivery'");
  // Data never looks like an error, not even an array of a text pair.
  EXPECT_FALSE(isErrorResult(net->call("Echo", {"error", "text"})));
  EXPECT_FALSE(isErrorResult(net->call("Echo", {"x"})));
}

TEST_P(NetConnectionTest, CallsWithoutASessionAreRefused) {
  TNetConnection net(kDeliveryObject);
  configure(net);
  net.connect();
  net.setThrowException(false);
  EXPECT_EQ(errorResultText(net.call("Whoami")), "session expired or unknown");
  // A refused login throws even though setThrowException(false) is in force, so callers can't rely
  // on that switch to silence login().
  EXPECT_THROW(net.login("C", "nope"), ServerError);
  EXPECT_FALSE(net.hasSession());
}

TEST_P(NetConnectionTest, BeforeConnectRunsEachTimeTheConnectionOpens) {
  TNetConnection net(kDeliveryObject);
  configure(net);
  net.connect();
  net.connect();  // already open: not again
  EXPECT_EQ(beforeConnectRuns, 1);
  net.disconnect();
  EXPECT_FALSE(net.connected());
  EXPECT_THROW(net.call("Whoami"), ConnectionError);
  net.connect();
  EXPECT_EQ(beforeConnectRuns, 2);
  EXPECT_TRUE(net.connected());
  EXPECT_FALSE(net.hasSession());  // the session ended with the link it was made on
}

TEST_P(NetConnectionTest, SharedSessionTravelsOnTheOwnersLink) {
  auto main = loggedIn();
  TNetConnection autoriza(kAuthObject);
  configure(autoriza);
  autoriza.setSession(*main);
  EXPECT_FALSE(autoriza.connected());
  for (int round = 0; round < 2; ++round) {  // opened and closed around each authorization
    autoriza.connect();
    EXPECT_EQ(autoriza.call("Autoriza", {"OP_DEVE_AUTENTICADA"}), Variant(true));
    autoriza.disconnect();
  }
  // One opening by main plus two by the sharer, 1 + 2 = 3: the before-connect step runs for the
  // sharer as well, although its calls go over main's link.
  EXPECT_EQ(beforeConnectRuns, 3);
  EXPECT_EQ(main->call("Whoami"), Variant("C"));  // detaching the sharer left the owner's link alone
  main->disconnect();
  EXPECT_THROW(autoriza.connect(), ConnectionError);  // the owner's link, and the session, are gone
}

TEST_P(NetConnectionTest, SetSessionFromAConnectionWithoutOneIsRefused) {
  TNetConnection a(kDeliveryObject);
  TNetConnection b(kAuthObject);
  EXPECT_THROW(b.setSession(a), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Links, NetConnectionTest, ::testing::Values(Link::Tcp, Link::InProcess),
                         [](const ::testing::TestParamInfo<Link>& p) {
                           return p.param == Link::Tcp ? "Tcp" : "InProcess";
                         });

TEST(NetConnectionTcp, ConnectFailureNamesTheServerAndAddress) {
  std::uint16_t port = 0;
  {
    // A server that has just gone leaves a port number that could be bound and on which nobody
    // should now be listening.
    testing::RunningServer gone;
    port = gone.port();
  }
  TNetConnection net(kDeliveryObject);
  net.BeforeConnect = [port](TNetConnection& c) {
    c.setHost("127.0.0.1");
    c.setPort(port);
  };
  try {
    net.connect();
    FAIL() << "expected ConnectionError";
  } catch (const ConnectionError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(kDeliveryObject), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << text;
  }
  EXPECT_FALSE(net.connected());
}

TEST(NetConnectionTcp, RequestTimeOutClosesTheLink) {
  testing::RunningServer running;
  // The handler sleeps 400 ms, four times the 100 ms the client is given for an answer below.
  running.dispatcher->object(kDeliveryObject).add("Slow", [](CallContext&, const std::vector<Variant>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return Variant(1);
  });
  TNetConnection net(kDeliveryObject);
  net.setTransportFactory(
      tcpTransportFactory(TcpOptions{std::chrono::seconds(2), std::chrono::milliseconds(100)}));
  net.setHost("127.0.0.1");
  net.setPort(running.port());
  net.connect();
  net.login("C", "secret");
  try {
    net.call("Slow");
    FAIL() << "expected a time-out";
  } catch (const ConnectionError& e) {
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("call 'Slow'"), std::string::npos) << e.what();
  }
  // The answer sent after 400 ms finds the link gone, so it cannot be taken for the answer to a
  // later call.
  EXPECT_FALSE(net.connected());
}

// The server stops and comes back on the same port: the action that finds the link broken tells
// the user in Portuguese that the server could not be reached (no internal names); the next one
// makes the link again, logs in again through the owner's OnSessionLost, and the connection that
// shares the owner's link comes back with it.
TEST(NetConnectionTcp, ALinkThatBrokeComesBackOnTheNextActionAndLogsInAgain) {
  auto running = std::make_unique<testing::RunningServer>();
  const std::uint16_t port = running->port();
  TNetConnection owner(kDeliveryObject);
  owner.setHost("127.0.0.1");
  owner.setPort(port);
  int logins = 0;
  owner.OnSessionLost = [&logins](TNetConnection& c) {
    ++logins;
    c.login("C", "secret");
  };
  owner.connect();
  owner.login("C", "secret");
  TNetConnection screen(kDeliveryObject);
  screen.setSession(owner);
  screen.connect();
  ASSERT_NO_THROW(screen.call("Echo", {1}));

  running.reset();
  try {
    screen.call("Echo", {2});
    FAIL() << "expected the broken link to be reported";
  } catch (const ConnectionError& e) {
    const std::string shown = e.userText();
    EXPECT_EQ(shown, kServerUnreachableText);
    EXPECT_EQ(shown.find("Dlv25200"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Echo"), std::string::npos) << e.what();  // the log's detail
  }
  // Still down: the next action says so again, and no one was asked to log in.
  EXPECT_THROW(screen.call("Echo", {3}), ConnectionError);
  EXPECT_EQ(logins, 0);
  EXPECT_TRUE(owner.canShare());

  ServerOptions options;
  options.port = port;
  Server back(testing::makeDispatcher(), options);
  back.start();
  EXPECT_NO_THROW(screen.call("Echo", {4}));
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(screen.hasSession());
  EXPECT_EQ(owner.sessionOperator(), "C");
  EXPECT_NO_THROW(owner.call("Echo", {5}));
  EXPECT_EQ(logins, 1);
  back.stop();
}

// The server closes a link that waits too long for its login; the login made later (after a
// refused try and a pause, say) simply makes the link again.
TEST(NetConnectionTcp, ALoginAfterTheServersLoginTimeOutMakesTheLinkAgain) {
  ServerOptions options;
  options.loginTimeout = std::chrono::milliseconds(100);
  testing::RunningServer running(options);
  TNetConnection net(kDeliveryObject);
  net.setHost("127.0.0.1");
  net.setPort(running.port());
  net.connect();
  EXPECT_THROW(net.login("C", "wrong"), ServerError);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_NO_THROW(net.login("C", "secret"));
  EXPECT_TRUE(net.hasSession());
}

// A session that expired while the link stayed open: the owner logs in again and the call goes
// through; without anyone to log in, the refusal is the server's.
TEST(NetConnectionInProcess, ACallWhoseSessionExpiredLogsInAgainOnceAndGoesThrough) {
  auto now = std::chrono::system_clock::now();
  auto auth = std::make_shared<InMemoryAuthenticator>();
  auth->add("C", "secret");
  SessionOptions options = testing::quickSessions();
  options.lifetime = std::chrono::seconds(60);
  auto sessions = std::make_shared<SessionManager>(auth, options);
  sessions->setClock([&now] { return now; });
  auto dispatcher = std::make_shared<Dispatcher>(sessions);
  int runs = 0;
  dispatcher->object(kDeliveryObject).add("Count", [&runs](CallContext&, const std::vector<Variant>&) {
    return Variant(std::int64_t{++runs});
  });
  TNetConnection owner(kDeliveryObject);
  owner.setTransportFactory(inProcessTransportFactory(dispatcher));
  int logins = 0;
  owner.OnSessionLost = [&logins](TNetConnection& c) {
    ++logins;
    c.login("C", "secret");
  };
  owner.connect();
  owner.login("C", "secret");
  TNetConnection screen(kDeliveryObject);
  screen.setSession(owner);
  screen.connect();
  EXPECT_EQ(screen.call("Count"), Variant(std::int64_t{1}));
  now += std::chrono::minutes(2);
  EXPECT_EQ(screen.call("Count"), Variant(std::int64_t{2}));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(runs, 2);

  owner.OnSessionLost = nullptr;
  now += std::chrono::minutes(2);
  EXPECT_THROW(screen.call("Count"), ServerError);
  EXPECT_EQ(runs, 2);
}

// Without anyone to log in again, the broken link is still made again but the call says why it
// cannot go on; a connection closed on purpose logs nobody in.
TEST(NetConnectionTcp, ALinkThatLostItsSessionWithoutALoginStepFailsWithAConnectionError) {
  auto running = std::make_unique<testing::RunningServer>();
  const std::uint16_t port = running->port();
  TNetConnection net(kDeliveryObject);
  net.setHost("127.0.0.1");
  net.setPort(port);
  net.connect();
  net.login("C", "secret");
  running.reset();
  EXPECT_THROW(net.call("Echo", {1}), ConnectionError);
  ServerOptions options;
  options.port = port;
  Server back(testing::makeDispatcher(), options);
  back.start();
  EXPECT_FALSE(net.canShare());
  EXPECT_THROW(net.call("Echo", {1}), ConnectionError);
  back.stop();
}

}  // namespace
}  // namespace dlv::rpc
