// The server against clients that mean harm: what a connection may do before its login, how many
// connections one address may hold, and how long an answer nobody reads is kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "peer_socket.h"
#include "rpc/framing.h"
#include "rpc/messages.h"
#include "rpc/server.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::PeerSocket;

std::string header(std::uint32_t length) {
  const auto bytes = encodeFrameLength(length);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string errorOf(const std::optional<std::string>& frame) {
  if (!frame) return "(no answer)";
  return json::parse(*frame).value("error", "(no error)");
}

std::string loginOn(PeerSocket& socket, const char* op = "C", const char* password = "secret") {
  if (!socket.sendFrame(makeLoginText(1, op, password))) return {};
  const auto answer = socket.receiveFrame();
  if (!answer) return {};
  const json j = json::parse(*answer);
  return j.contains("result") ? j["result"]["session"].get<std::string>() : std::string();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

// Resident memory of this process (the server runs in it), in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(HostileClients, BeforeItsLoginAConnectionMaySendOnlySmallFrames) {
  testing::RunningServer running;
  PeerSocket stranger(running.port());
  // A 16 MiB frame is refused as soon as its header is in, before any of its body.
  ASSERT_TRUE(stranger.sendBytes(header(16u << 20)));
  EXPECT_EQ(errorOf(stranger.receiveFrame()),
            "frame refused: frame length 16777216 is over the limit of 4096 bytes");
  EXPECT_TRUE(stranger.closedByServer(5s));

  PeerSocket client(running.port());
  const std::string token = loginOn(client);
  ASSERT_FALSE(token.empty());
  // Logged in, the frame may be as large as any.
  const std::string big(200000, 'x');
  ASSERT_TRUE(client.sendFrame(makeCallText(2, testing::kDeliveryObject, "Echo", token, {Variant(big)})));
  const auto answer = client.receiveFrame();
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(*answer).at("result").get<std::string>().size(), big.size());
}

TEST(HostileClients, ACutFrameIsDescribedByItsBodyBytes) {
  testing::RunningServer running;
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {header(100) + "{\"id\":1",
       "truncated frame: the connection was closed after 7 of the 100 bytes the frame announced"},
      {std::string("\0\0", 2), "truncated frame: the connection was closed after 2 of the 4 header bytes"},
  };
  for (const auto& c : cases) {
    PeerSocket client(running.port());
    ASSERT_TRUE(client.sendBytes(c.bytes));
    ::shutdown(client.fd(), SHUT_WR);
    EXPECT_EQ(errorOf(client.receiveFrame()), c.error);
  }
}

// One address holding its most connections that wait for a login keeps no other address out; its
// next connection is told why it is refused.
TEST(HostileClients, ALoginFromANewPeerSucceedsWhileAnotherHoldsItsMostIdleConnections) {
  testing::RunningServer running;  // the shipped limits
  const ServerOptions limits;
  std::vector<std::unique_ptr<PeerSocket>> idle;
  for (std::size_t i = 0; i < limits.maxWaitingPerPeer; ++i)
    idle.push_back(std::make_unique<PeerSocket>(running.port(), "127.0.0.2"));
  // The accepting is done in order: the next connection from that address is the one refused.
  PeerSocket oneTooMany(running.port(), "127.0.0.2");
  EXPECT_EQ(errorOf(oneTooMany.receiveFrame()),
            "connection refused: this address holds 16 connections not yet logged in");
  PeerSocket newcomer(running.port(), "127.0.0.3");
  EXPECT_FALSE(loginOn(newcomer).empty());
}

TEST(HostileClients, LoggedInConnectionsOfOneAddressAreBoundedAndTheLastSlotsKeptForOthers) {
  ServerOptions options;
  options.maxConnections = 12;
  options.maxConnectionsPerPeer = 6;
  options.loginReserve = 2;
  testing::RunningServer running(options);
  std::vector<std::unique_ptr<PeerSocket>> held;
  for (int i = 0; i < 10; ++i) {
    held.push_back(std::make_unique<PeerSocket>(running.port(), i < 6 ? "127.0.0.2" : "127.0.0.3"));
    ASSERT_FALSE(loginOn(*held.back()).empty()) << i;
  }
  PeerSocket seventh(running.port(), "127.0.0.2");
  EXPECT_EQ(errorOf(seventh.receiveFrame()),
            "connection refused: this address holds 6 connections, the most one address may");
  // Two slots left: .3 may have one connection waiting for its login there, not two.
  PeerSocket waiting(running.port(), "127.0.0.3");
  PeerSocket secondWaiting(running.port(), "127.0.0.3");
  EXPECT_EQ(
      errorOf(secondWaiting.receiveFrame()),
      "connection refused: the server is nearly full; the last connections are kept for other addresses");
  // The last slot goes to an address with none waiting.
  PeerSocket newcomer(running.port(), "127.0.0.4");
  EXPECT_FALSE(loginOn(newcomer).empty());
  EXPECT_FALSE(loginOn(waiting).empty());
}

// 64 clients that never log in, each sending the largest frames it may and holding one more begun,
// from as many addresses as the limits ask: the server's memory stays small.
TEST(HostileClients, SixtyFourUnauthenticatedClientsSendingTheirLargestFramesCostLittleMemory) {
  testing::RunningServer running;
  const std::size_t before = residentBytes();
  std::vector<std::unique_ptr<PeerSocket>> clients;
  for (int i = 0; i < 64; ++i) {
    const std::string address = "127.0.1." + std::to_string(1 + i / 16);
    clients.push_back(std::make_unique<PeerSocket>(running.port(), address.c_str()));
  }
  for (auto& c : clients) {
    // A call of a made-up session, the size of the limit, and an array of numbers in it.
    std::string text =
        R"({"id":1,"object":"Dlv25200.rdmManuDelivery","method":"Echo","session":"x","args":[[)";
    while (text.size() < 4096 - 10) text += "1,";
    text += "1]]}";
    ASSERT_LE(text.size(), 4096u);
    ASSERT_TRUE(c->sendFrame(text));
    EXPECT_EQ(errorOf(c->receiveFrame()), "session expired or unknown");
    ASSERT_TRUE(c->sendBytes(header(4096) + std::string(4095, ' ')));
  }
  const std::size_t during = residentBytes();
  ::testing::Test::RecordProperty("resident_bytes_before", std::to_string(before));
  ::testing::Test::RecordProperty("resident_bytes_during", std::to_string(during));
  EXPECT_LT(during - std::min(during, before), 32u << 20)
      << "resident " << during << " bytes, " << before << " before";
  // A sanitizer's own shadow and quarantine are no part of the server's memory.
  if (!kUnderSanitizer) {
    EXPECT_LT(during, 100u << 20);
  }
  // And every one of them is still limited to small frames.
  for (auto& c : clients) ASSERT_TRUE(c->sendBytes(std::string(1, ' ') + header(16u << 20)));
  for (auto& c : clients) EXPECT_TRUE(c->closedByServer(5s));
  const std::size_t after = residentBytes();
  EXPECT_LT(after - std::min(after, before), 32u << 20);
  if (!kUnderSanitizer) {
    EXPECT_LT(after, 100u << 20);
  }
}

// A client that sends requests and reads none of the answers is dropped once the answers it left
// unread have waited the frame time, not once per batch of answers.
TEST(HostileClients, APipeliningClientThatNeverReadsIsDroppedAfterTheFrameTime) {
  ServerOptions options;
  options.frameTimeout = 2s;
  testing::RunningServer running(options);
  PeerSocket greedy(running.port());
  const std::string token = loginOn(greedy);
  ASSERT_FALSE(token.empty());
  int buf = 4096;
  ::setsockopt(greedy.fd(), SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  const std::string call = encodeFrame(
      makeCallText(2, testing::kDeliveryObject, "Echo", token, {Variant(std::string(60000, 'a'))}));
  // Nothing is read: the server's closing shows as a failing send (the reset of a closed socket),
  // or as its end of the stream. A send the server takes nothing of waits only a moment, so a
  // close is seen when it happens and not when the kernel next probes a zero window (a minute
  // and more on a loaded machine); the rest of a frame is sent before the next one begins.
  const timeval moment{0, 200000};
  ::setsockopt(greedy.fd(), SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
  auto serverHungUp = [&] {
    pollfd p{greedy.fd(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  };
  const auto started = std::chrono::steady_clock::now();
  bool dropped = false;
  std::size_t offset = 0;  // into the frame being sent
  for (int frames = 0; frames < 4000 && !dropped && std::chrono::steady_clock::now() - started < 30s;) {
    const ssize_t n = ::send(greedy.fd(), call.data() + offset, call.size() - offset, MSG_NOSIGNAL);
    if (n > 0) {
      offset += static_cast<std::size_t>(n);
      if (offset == call.size()) {
        offset = 0;
        ++frames;
      }
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      dropped = serverHungUp();
    } else {
      dropped = true;
    }
  }
  EXPECT_TRUE(dropped);
  // Dropped when the first batch left unread had waited its frame time; a time-out per partial send
  // took three of them here. The bound leaves a slow, loaded machine room on both sides.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Records when each password check of an operator ran.
class TimingAuthenticator : public Authenticator {
 public:
  bool check(const std::string& operatorCode, const std::string& password) override {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2ms);  // a hash takes its time
    std::lock_guard lock(mutex_);
    spans_[operatorCode].emplace_back(start, std::chrono::steady_clock::now());
    return operatorCode == "C" && password == "secret";
  }
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> spans(
      const std::string& code) {
    std::lock_guard lock(mutex_);
    auto s = spans_[code];
    std::sort(s.begin(), s.end());
    return s;
  }

 private:
  std::mutex mutex_;
  std::map<
      std::string,
      std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>>>
      spans_;
};

// Guesses against one operator from eight connections of eight addresses, with the code padded and
// in other letter cases: the checks run one after the other, each no sooner after the last failure
// than that failure's delay, which is the pace of one connection waiting out each refusal.
TEST(HostileClients, GuessesAgainstOneOperatorComeNoFasterOverManyConnectionsAndPaddings) {
  SessionOptions sessionOptions;
  sessionOptions.failureDelayBase = 20ms;
  sessionOptions.failureDelayMax = 80ms;
  // A loaded machine may hold a queued guess up longer than the shipped wait for these small delays;
  // an unchecked refusal would only make the pace slower.
  sessionOptions.maxTurnWait = 60s;
  auto auth = std::make_shared<TimingAuthenticator>();
  auto dispatcher = std::make_shared<Dispatcher>(std::make_shared<SessionManager>(auth, sessionOptions));
  ServerOptions options;
  options.address = "127.0.0.1";
  Server server(dispatcher, options);
  server.start();
  constexpr int kConnections = 8;
  constexpr int kGuesses = 4;
  const char* const variants[] = {"C", " C", "c", "C   ", "\tc"};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> guessers;
  std::atomic<int> refused{0};
  for (int i = 0; i < kConnections; ++i) {
    guessers.emplace_back([&, i] {
      const std::string address = "127.0.2." + std::to_string(i + 1);
      PeerSocket socket(server.port(), address.c_str());
      for (int g = 0; g < kGuesses; ++g) {
        if (!socket.sendFrame(makeLoginText(1, variants[(i + g) % 5], "guess" + std::to_string(g)))) return;
        if (errorOf(socket.receiveFrame(30s)) == "login refused: operator or password wrong") ++refused;
      }
    });
  }
  for (auto& t : guessers) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(refused.load(), kConnections * kGuesses);
  const auto spans = auth->spans("C");
  ASSERT_EQ(spans.size(), static_cast<std::size_t>(kConnections * kGuesses));  // every variant is C
  for (std::size_t i = 1; i < spans.size(); ++i) {
    const auto delay = std::min(sessionOptions.failureDelayBase * (1 << std::min<std::size_t>(i - 1, 2)),
                                sessionOptions.failureDelayMax);
    EXPECT_GE(spans[i].first - spans[i - 1].second, delay) << "check " << i << " came too soon";
  }
  ::testing::Test::RecordProperty("guesses_per_second",
                                  std::to_string(static_cast<double>(spans.size()) / seconds));
}

}  // namespace
}  // namespace dlv::rpc
