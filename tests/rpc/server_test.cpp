#include "rpc/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/packet_codec.h"
#include "peer_socket.h"
#include "rpc/errors.h"
#include "rpc/framing.h"
#include "rpc/messages.h"
#include "rpc/net_connection.h"
#include "rpc/transport.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::kDeliveryObject;

// Gives the length prefix alone, so a test can announce more bytes than it goes on to send.
std::string header(std::uint32_t length) {
  const auto h = encodeFrameLength(length);
  return std::string(reinterpret_cast<const char*>(h.data()), h.size());
}

// A client that speaks frames directly, to send what a TNetConnection never would.
struct RawClient {
  TcpTransport transport;
  std::string token;

  // Opens the link at once, so a client object is connected from the start. requestTimeout is how
  // long it waits for an answer; some cases depend on it being longer or shorter than a delay in
  // the server.
  explicit RawClient(std::uint16_t port, std::chrono::milliseconds requestTimeout = 5s)
      : transport("127.0.0.1", port, TcpOptions{2s, requestTimeout}) {
    transport.open();
  }
  // Takes bare JSON text, since roundTrip() adds the frame itself; a request passed to sendRaw()
  // must already be framed with encodeFrame().
  json exchange(const std::string& text) { return json::parse(transport.roundTrip(text)); }
  void login(const char* op = "C", const char* password = "secret") {
    token = exchange(makeLoginText(1, op, password)).at("result").at("session");
  }
  // Returns unframed text with the fixed id 2 and whatever token is held at that moment, so
  // login() has to come first for a valid call.
  std::string call(const std::string& method, const std::vector<Variant>& args) {
    return makeCallText(2, kDeliveryObject, method, token, args);
  }
  // A good call, answered in full: proof that the connection still serves.
  void expectServes() {
    // Id 77 is used by no other request here, so an unread answer left from before cannot pass for
    // this one.
    const json answer = exchange(makeCallText(77, kDeliveryObject, "Echo", token, {Variant("still here")}));
    EXPECT_EQ(answer.at("id"), 77);
    EXPECT_EQ(answer.value("result", json()), "still here") << answer.dump();
  }
};

struct ServerFixture : ::testing::Test {
  testing::RunningServer running;
};

TEST_F(ServerFixture, MalformedRequestsGetAnErrorAnswerAndTheServerKeepsServing) {
  // Logs in before any bad request is sent and is asked again after each case, which shows that
  // one connection's bad input does not disturb another's.
  RawClient bystander(running.port());
  bystander.login();

  struct Case {
    const char* name;
    std::function<std::string(RawClient&)> bytes;  // what the bad client sends
    bool endSending;                               // the client closes its side after sending
    const char* error;                             // part of the error answer
    bool connectionSurvives;
  } cases[] = {
      {"truncated frame", [](RawClient&) { return header(100) + "{\"id\":1"; }, true, "truncated frame",
       false},
      {"non-JSON frame", [](RawClient&) { return encodeFrame("hello there"); }, false, "request is not JSON",
       true},
      {"zero-length frame", [](RawClient&) { return header(0); }, false, "empty frame", true},
      {"JSON without method",
       [](RawClient& c) {
         return encodeFrame(R"({"id":3,"object":"Dlv25200.rdmManuDelivery","session":")" + c.token +
                            R"(","args":[]})");
       },
       false, "member 'method' missing", true},
      {"unknown object",
       [](RawClient& c) {
         return encodeFrame(makeCallText(3, "Xyz.rdmNothing", "GetDelivery", c.token, {}));
       },
       false, "unknown server object 'Xyz.rdmNothing'", true},
      {"unknown method", [](RawClient& c) { return encodeFrame(c.call("GetNada", {})); }, false,
       "unknown method 'GetNada'", true},
      {"wrong argument count", [](RawClient& c) { return encodeFrame(c.call("Sum", {1})); }, false,
       "Sum: expects 2 arguments, got 1", true},
      {"wrong kind",
       [](RawClient& c) {
         // The text "1" is refused and not converted to a number, and the error counts arguments
         // from 1.
         return encodeFrame(c.call("Sum", {"1", 2.0}));
       },
       false, "Sum: argument 1: expected whole number, got text", true},
      {"missing session",
       [](RawClient&) {
         return encodeFrame(R"({"id":3,"object":"Dlv25200.rdmManuDelivery","method":"Echo","args":[]})");
       },
       false, "member 'session' missing", true},
      {"bad session",
       [](RawClient&) {
         return encodeFrame(makeCallText(3, kDeliveryObject, "Echo", std::string(64, 'f'), {}));
       },
       false, "session expired or unknown", true},
      {"oversized frame", [](RawClient&) { return header(0xFFFFFFFFu) + "{}"; }, false,
       "frame length 4294967295 is over the limit of 16777216 bytes", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient bad(running.port());
    bad.login();
    bad.transport.sendRaw(c.bytes(bad));
    // Ends the client's sending half only, so it can still read the answer. The header announced
    // 100 bytes and 7 came; without the end of input the server would go on waiting for the other
    // 93.
    if (c.endSending) bad.transport.shutdownSend();
    const json answer = json::parse(bad.transport.receiveFrame());
    const std::string error = answer.value("error", "(no error) " + answer.dump());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // After a complete frame, even an empty one, the server knows where the next begins. A
    // truncated frame or one with a refused length leaves no such point, so the server answers and
    // closes.
    if (c.connectionSurvives) {
      bad.expectServes();
    } else {
      EXPECT_THROW(bad.transport.receiveFrame(), ConnectionError);  // closed by the server
    }
    bystander.expectServes();
  }
}

TEST_F(ServerFixture, PipelinedRequestsAreAnsweredInOrder) {
  RawClient client(running.port());
  client.login();
  std::string burst;
  for (int i = 0; i < 40; ++i) {  // more than the server answers in one batch
    burst += encodeFrame(makeCallText(100 + i, kDeliveryObject, "Echo", client.token, {Variant(i)}));
  }
  client.transport.sendRaw(burst);
  for (int i = 0; i < 40; ++i) {
    const json answer = json::parse(client.transport.receiveFrame());
    EXPECT_EQ(answer.at("id"), 100 + i);
    EXPECT_EQ(answer.at("result"), i);
  }
}

// Answers larger than the socket takes at once arrive whole; one over the frame limit is refused
// with an error that names the sizes, and the connection goes on serving.
TEST(ServerAnswers, LargeAnswersArriveWholeAndOnesOverTheLimitAreRefused) {
  ServerOptions options;
  // 6 * 1024 * 1024 = 6291456 bytes, above the largest accepted text of 5000000 and below the
  // refused one of 7000000.
  options.maxFrameBytes = 6u * 1024u * 1024u;
  testing::RunningServer running(options);
  running.dispatcher->object(kDeliveryObject)
      .add("Repeat", {ArgKind::Int}, [](CallContext&, const std::vector<Variant>& a) {
        std::string text(static_cast<std::size_t>(a[0].toInt()), 'x');
        // Marks every 997th byte with a letter worked out from its position, so that a chunk lost,
        // repeated or shifted is likely to show: byte 0 is 'a', byte 997 is 'j' because 997 % 26 =
        // 9.
        for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
        return Variant(std::move(text));
      });
  RawClient client(running.port());
  client.login();
  for (const int size : {0, 1, 300'000, 5'000'000}) {
    const json answer = client.exchange(client.call("Repeat", {Variant(size)}));
    ASSERT_TRUE(answer.contains("result")) << size << ": " << answer.dump().substr(0, 200);
    const std::string text = answer["result"].get<std::string>();
    ASSERT_EQ(text.size(), static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < text.size(); i += 997)
      ASSERT_EQ(text[i], static_cast<char>('a' + i % 26)) << i;
  }
  const json refused = client.exchange(client.call("Repeat", {Variant(7'000'000)}));
  EXPECT_EQ(refused.at("id"), 2);
  // The frame is the 7000000 characters plus the 20 of {"id":2,"result":""} around them; the
  // length prefix is not counted. A result of 0 from rfind(text, 0) means that the message starts
  // with the text.
  EXPECT_EQ(refused.value("error", std::string())
                .rfind("answer too large: frame of 7000020 bytes is over the limit of "
                       "6291456 bytes",
                       0),
            0u)
      << refused.dump();
  client.expectServes();
}

TEST_F(ServerFixture, LoginRightAndWrongPassword) {
  RawClient client(running.port());
  const json refused = client.exchange(makeLoginText(1, "C", "guess"));
  EXPECT_EQ(refused.at("id"), 1);
  EXPECT_EQ(refused.at("error"), "login refused: operator or password wrong");
  const json granted = client.exchange(makeLoginText(2, "C", "secret"));
  EXPECT_EQ(granted.at("id"), 2);
  EXPECT_EQ(granted.at("result").at("session").get<std::string>().size(), 64u);
  EXPECT_TRUE(granted.at("result").at("expires").is_string());
}

TEST_F(ServerFixture, TokenFromAnotherTcpConnectionIsRefused) {
  RawClient owner(running.port());
  owner.login();
  RawClient thief(running.port());
  // The token is valid but belongs to another connection. The server answers as it does for an
  // unknown token, and the owner's session goes on working.
  thief.token = owner.token;
  EXPECT_EQ(thief.exchange(thief.call("Whoami", {})).at("error"), "session expired or unknown");
  EXPECT_EQ(owner.exchange(owner.call("Whoami", {})).at("result"), "C");
}

TEST_F(ServerFixture, ClosingTheConnectionEndsItsSessions) {
  {
    RawClient client(running.port());
    client.login();
    EXPECT_EQ(running.dispatcher->sessions().activeSessions(), 1u);
  }
  // The server ends the session on its own thread some time after the client has gone, so the
  // count is polled for up to 200 * 5 ms = 1 s.
  for (int i = 0; i < 200 && running.dispatcher->sessions().activeSessions() > 0; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(running.dispatcher->sessions().activeSessions(), 0u);
}

TEST(ServerTimeouts, ConnectionWithoutLoginIsClosed) {
  ServerOptions options;
  options.loginTimeout = 150ms;
  testing::RunningServer running(options);
  RawClient lazy(running.port());
  RawClient prompt(running.port());
  prompt.login();
  EXPECT_THROW(lazy.transport.receiveFrame(), ConnectionError);
  prompt.expectServes();
}

TEST(ServerTimeouts, IdleConnectionIsClosed) {
  ServerOptions options;
  options.idleTimeout = 150ms;
  testing::RunningServer running(options);
  RawClient client(running.port());
  client.login();
  client.expectServes();
  EXPECT_THROW(client.transport.receiveFrame(), ConnectionError);
}

TEST(ServerTimeouts, FrameLeftIncompleteIsClosed) {
  ServerOptions options;
  options.frameTimeout = 150ms;
  testing::RunningServer running(options);
  RawClient client(running.port());
  client.login();
  // Announces 50 bytes and sends 5, which leaves the server in the middle of a frame, where
  // frameTimeout applies and not idleTimeout.
  client.transport.sendRaw(header(50) + "{\"id\"");
  EXPECT_THROW(client.transport.receiveFrame(), ConnectionError);
}

TEST(ServerLifecycle, ListensOnLoopbackEphemeralPortAndStopsGracefully) {
  testing::RunningServer running;
  EXPECT_NE(running.port(), 0);
  TNetConnection net(kDeliveryObject);
  net.setHost("127.0.0.1");
  net.setPort(running.port());
  net.connect();
  net.login("C", "secret");
  EXPECT_EQ(net.call("Whoami"), Variant("C"));
  // stop() also closes connections that are open, which net notices on its next call.
  running.server->stop();
  EXPECT_THROW(net.call("Whoami"), ConnectionError);
  EXPECT_FALSE(net.connected());
  running.server->stop();  // again: nothing happens
}

TEST(ServerLifecycle, StopDoesNotWaitForAPeerThatTakesNoAnswers) {
  testing::RunningServer running;
  RawClient greedy(running.port(), 120s);  // its own sends wait for the server, not a time-out
  greedy.login();
  // Megabyte answers that the peer never reads fill both socket buffers, so the server's thread
  // for this connection ends up blocked in a send; the sender blocks in turn once the server stops
  // reading, and is released when the server closes.
  const std::string request = encodeFrame(greedy.call("Echo", {Variant(std::string(1 << 20, 'x'))}));
  std::thread sender([&] {
    try {
      for (int i = 0; i < 48; ++i) greedy.transport.sendRaw(request);
    } catch (const ConnectionError&) {
      // The server closed the connection while requests were still going out.
    }
  });
  std::this_thread::sleep_for(500ms);
  // Runs stop() on another thread so that the wait can be bounded. The async policy matters: with
  // a deferred task wait_for() would return at once and stop() would not have begun.
  auto stopped = std::async(std::launch::async, [&] { running.server->stop(); });
  // Well below the minute of frameTimeout that would otherwise release the blocked send.
  EXPECT_EQ(stopped.wait_for(20s), std::future_status::ready);
  stopped.get();
  greedy.transport.close();
  // The thread uses greedy and request by reference, so it must end before they go out of scope;
  // destroying a joinable std::thread would end the program.
  sender.join();
}

TEST(ServerLifecycle, ConnectionsOverTheLimitAreClosedAtOnce) {
  ServerOptions options;
  options.maxConnections = 2;
  testing::RunningServer running(options);
  RawClient first(running.port());
  first.login();
  RawClient second(running.port());
  second.login();
  // The TCP handshake succeeds; the server says why and closes it.
  RawClient third(running.port());
  EXPECT_EQ(json::parse(third.transport.receiveFrame()).at("error"),
            "connection refused: 2 connections open, the most this server takes");
  EXPECT_THROW(third.login(), ConnectionError);
  first.expectServes();
  second.expectServes();
}

TEST(ServerLifecycle, PortInUseIsReportedWithTheAddress) {
  testing::RunningServer running;
  ServerOptions options;
  options.port = running.port();
  // Building the server does not bind the port; that happens in start(), which throws.
  Server second(running.dispatcher, options);
  try {
    second.start();
    FAIL() << "expected the port to be in use";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(running.port())), std::string::npos)
        << e.what();
  }
}

TEST(ServerThreading, ASlowCallDoesNotHoldUpAnotherConnection) {
  testing::RunningServer running;
  std::promise<void> otherAnswered;
  std::shared_future<void> released = otherAnswered.get_future().share();
  running.dispatcher->object(kDeliveryObject)
      .add("WaitForOther", [released](CallContext&, const std::vector<Variant>&) {
        // Blocks until the other connection has had its answer; a server that served connections one
        // after another would never get there.
        return Variant(released.wait_for(10s) == std::future_status::ready);
      });
  RawClient slow(running.port());
  slow.login();
  // Sent raw because exchange() would wait for an answer that comes only after quick has been
  // served.
  slow.transport.sendRaw(encodeFrame(slow.call("WaitForOther", {})));
  RawClient quick(running.port());
  quick.login();
  quick.expectServes();
  otherAnswered.set_value();
  EXPECT_EQ(json::parse(slow.transport.receiveFrame()).at("result"), true);
}

TEST(ServerThreading, AFailedLoginsDelayHoldsUpNoOtherConnection) {
  SessionOptions sessionOptions;
  sessionOptions.failureDelayBase = 2s;
  testing::RunningServer running(ServerOptions{}, sessionOptions);
  // From another address: a peer's own failures do delay that peer's next check.
  testing::PeerSocket attacker(running.port(), "127.0.0.2");
  ASSERT_TRUE(attacker.sendFrame(makeLoginText(1, "D", "guess")));
  // The refused login waits 2 s before its answer; this client gives up after 1 s.
  RawClient client(running.port(), 1s);
  client.login();
  client.expectServes();
  const auto refusal = attacker.receiveFrame(10s);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(json::parse(*refusal).at("error"), "login refused: operator or password wrong");
}

TEST(ServerThreading, ConcurrentClientsAllAnsweredCorrectly) {
  constexpr int kClients = 20;
  ServerOptions options;
  options.maxWaitingPerPeer = kClients;  // all log in from one address at once
  testing::RunningServer running(options);
  constexpr int kCalls = 50;
  std::atomic<int> good{0};
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      try {
        TNetConnection net(kDeliveryObject);
        net.setHost("127.0.0.1");
        net.setPort(running.port());
        net.connect();
        net.login(c % 2 ? "C" : "D", c % 2 ? "secret" : "other");
        for (int i = 0; i < kCalls; ++i) {
          const Variant r = net.call("Sum", {c * 1000, static_cast<double>(i)});
          const Variant who = net.call("Whoami");
          if (r == Variant(c * 1000.0 + i) && who == Variant(c % 2 ? "C" : "D")) ++good;
        }
      } catch (const std::exception& e) {
        failures[static_cast<std::size_t>(c)] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(good.load(), kClients * kCalls);
}

// Whether a connection's thread looks for the next request after an answer, sleeps at once, or
// finds every slot for looking taken, each request is answered, in order, and a request that comes
// in pieces while its thread looks is put together.
class ServerLooking : public ::testing::TestWithParam<std::pair<std::chrono::microseconds, std::size_t>> {};

TEST_P(ServerLooking, EveryRequestOfSeveralClientsIsAnswered) {
  ServerOptions options;
  // The pair holds how long a thread looks for the next request and how many may look at once.
  options.answerSpin = GetParam().first;
  options.maxSpinning = GetParam().second;
  testing::RunningServer running(options);
  constexpr int kClients = 6;
  constexpr int kCalls = 30;
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      try {
        RawClient client(running.port());
        client.login();
        for (int i = 0; i < kCalls; ++i) {
          const std::string frame =
              encodeFrame(makeCallText(i, kDeliveryObject, "Echo", client.token, {c * 100 + i}));
          if (i % 5 == 0) {
            // Split mid-request, with a pause that outlasts a short look.
            client.transport.sendRaw(frame.substr(0, 7));
            // 2 ms is longer than the 0 and 200 us looks but shorter than the 50000 us one, where
            // the rest of the frame can arrive while the thread still looks.
            std::this_thread::sleep_for(2ms);
            client.transport.sendRaw(frame.substr(7));
          } else {
            client.transport.sendRaw(frame);
          }
          const json answer = json::parse(client.transport.receiveFrame());
          // With 30 calls a client, c * 100 + i is different for each pair: client 2, call 17
          // expects 217.
          if (answer.at("id") != i || answer.value("result", json()) != c * 100 + i)
            throw std::runtime_error("call " + std::to_string(i) + " answered " + answer.dump());
        }
      } catch (const std::exception& e) {
        failures[static_cast<std::size_t>(c)] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

// The four settings are no look, a look with no slot for it, one slot for six clients, and two
// slots with a look of 50 ms.
INSTANTIATE_TEST_SUITE_P(AfterAnswers, ServerLooking,
                         ::testing::Values(std::pair{0us, std::size_t{0}}, std::pair{200us, std::size_t{0}},
                                           std::pair{200us, std::size_t{1}},
                                           std::pair{50000us, std::size_t{2}}));

// Looking is for a deployment to choose: by default a thread sleeps at once, since a screen's next
// call rarely comes within the look and each answer would burn the look's time of a core.
TEST(ServerLookingDefault, IsOff) { EXPECT_EQ(ServerOptions{}.answerSpin.count(), 0); }

// A thread looking for a next request for long still sees its peer leave and the server stop.
TEST(ServerLookingLong, PeerLeavingAndStopEndTheLook) {
  ServerOptions options;
  // Thirty seconds is longer than both waits below, 500 * 5 ms = 2.5 s and 10 s, so the test
  // passes only if the look is cut short.
  options.answerSpin = std::chrono::seconds(30);
  testing::RunningServer running(options);
  {
    RawClient leaving(running.port());
    leaving.login();
    leaving.expectServes();
  }
  for (int i = 0; i < 500 && running.dispatcher->sessions().activeSessions() > 0; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(running.dispatcher->sessions().activeSessions(), 0u);

  RawClient staying(running.port());
  staying.login();
  staying.expectServes();
  auto stopped = std::async(std::launch::async, [&] { running.server->stop(); });
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
  stopped.get();
}

}  // namespace
}  // namespace dlv::rpc
