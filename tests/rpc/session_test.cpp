/*
 * Checks SessionManager's logins, tokens and failure delays against time the tests move by hand.
 * The fixture gives the manager two clocks read from its own fields, one for session expiry and
 * one for the password side, and a sleeper that records each delay instead of waiting. The
 * concurrency test stands apart: it needs real threads and a real sleep, since overlapping checks
 * cannot be played with a clock.
 */
#include "rpc/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rpc/errors.h"

namespace dlv::rpc {
namespace {

using namespace std::chrono_literals;

struct SessionFixture : ::testing::Test {
  std::shared_ptr<InMemoryAuthenticator> auth = std::make_shared<InMemoryAuthenticator>();
  std::chrono::system_clock::time_point now =
      std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
  std::chrono::steady_clock::time_point steadyNow =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  std::vector<std::chrono::milliseconds> slept;
  std::unique_ptr<SessionManager> sessions;

  // May run again after SetUp to apply other options: the new manager replaces the old one and its
  // sessions, so tokens must be taken after the call. The lambdas capture the fixture and must not
  // outlive it.
  void make(SessionOptions options = {}) {
    auth->add("C", "secret");
    auth->add("D", "other");
    sessions = std::make_unique<SessionManager>(auth, options);
    sessions->setClock([this] { return now; });
    sessions->passwords().setClock([this] { return steadyNow; });
    // Advancing steadyNow makes the password side see the delay as time gone by; now stays put, so
    // a delay brings no session nearer to its expiry.
    sessions->setSleeper([this](std::chrono::milliseconds d) {
      slept.push_back(d);
      steadyNow += d;
    });
  }
  void SetUp() override { make(); }
};

// Catches CallError alone; another type of exception escapes and fails the calling test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CallError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(SessionFixture, LoginYieldsA256BitHexTokenValidOnItsConnection) {
  const SessionGrant grant = sessions->login("C", "secret", 7);
  EXPECT_EQ(grant.token.size(), 64u);
  EXPECT_EQ(grant.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(grant.expires, now + std::chrono::hours(12));
  EXPECT_EQ(sessions->validate(grant.token, 7), "C");
  EXPECT_NE(sessions->login("C", "secret", 7).token, grant.token);
}

// A wrong password and an unknown operator must give the same text, so that a refusal does not
// tell which operator codes exist.
TEST_F(SessionFixture, RefusalsTable) {
  const std::string token = sessions->login("C", "secret", 7).token;
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* error;
  } cases[] = {
      {"wrong password", [&] { sessions->login("C", "wrong", 7); },
       "login refused: operator or password wrong"},
      {"unknown operator", [&] { sessions->login("X", "secret", 7); },
       "login refused: operator or password wrong"},
      {"empty operator", [&] { sessions->login("", "secret", 7); }, "login refused: operator code missing"},
      {"unknown token", [&] { sessions->validate(std::string(64, 'a'), 7); }, "session expired or unknown"},
      {"empty token", [&] { sessions->validate("", 7); }, "session expired or unknown"},
      {"token of another connection", [&] { sessions->validate(token, 8); }, "session expired or unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.run), c.error) << c.name;
  // The refusals did not disturb the good session.
  EXPECT_EQ(sessions->validate(token, 7), "C");
}

TEST_F(SessionFixture, ExpiredTokenRefused) {
  SessionOptions options;
  options.lifetime = 60s;
  make(options);
  const std::string token = sessions->login("C", "secret", 1).token;
  now += 59s;
  EXPECT_EQ(sessions->validate(token, 1), "C");
  // 59 s and 1 s land exactly on the 60 s lifetime: the end itself already counts as expired.
  now += 1s;
  EXPECT_EQ(errorOf([&] { sessions->validate(token, 1); }), "session expired or unknown");
  EXPECT_EQ(sessions->activeSessions(), 0u);
}

TEST_F(SessionFixture, FailedLoginsSlowDownPerOperatorBoundedAndResetBySuccess) {
  SessionOptions options;
  options.failureDelayBase = 100ms;
  options.failureDelayMax = 500ms;
  make(options);
  for (int i = 0; i < 5; ++i) EXPECT_THROW(sessions->login("C", "wrong", 1), CallError);
  // The delay doubles from the base up to the cap: 100, 200, 400, then 800 and 1600 are both cut
  // to 500.
  EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{100ms, 200ms, 400ms, 500ms, 500ms}));
  // Another operator's count is its own.
  EXPECT_EQ(sessions->failureDelay("D"), 100ms);
  sessions->login("C", "secret", 1);
  EXPECT_EQ(sessions->failureDelay("C"), 100ms);
}

TEST_F(SessionFixture, DroppingAConnectionEndsItsSessionsOnly) {
  const std::string a = sessions->login("C", "secret", 1).token;
  const std::string b = sessions->login("D", "other", 2).token;
  sessions->dropConnection(1);
  EXPECT_THROW(sessions->validate(a, 1), CallError);
  EXPECT_EQ(sessions->validate(b, 2), "D");
  EXPECT_TRUE(sessions->hasSessionOn(2));
  EXPECT_FALSE(sessions->hasSessionOn(1));
}

// Counts how many checks run at the same time.
class SlowAuthenticator : public Authenticator {
 public:
  bool check(const std::string&, const std::string& password) override {
    const int running = ++running_;
    int seen = maxSeen_.load();
    // A failed exchange reloads seen, so the loop ends once this count is stored or another thread
    // has stored one at least as high.
    while (running > seen && !maxSeen_.compare_exchange_weak(seen, running)) {
    }
    // Holds the check open long enough for others to overlap with it.
    std::this_thread::sleep_for(20ms);
    --running_;
    return password == "ok";
  }
  std::atomic<int> running_{0};
  std::atomic<int> maxSeen_{0};
};

TEST(SessionLimits, AtMostAFewPasswordChecksAtATime) {
  auto auth = std::make_shared<SlowAuthenticator>();
  SessionOptions options;
  options.maxConcurrentChecks = 2;
  SessionManager sessions(auth, options);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&sessions, i] { sessions.login("OP" + std::to_string(i), "ok", 1); });
  }
  for (auto& t : threads) t.join();
  // Equality tests both sides: 3 would mean the limit does not hold, 1 that the checks run one
  // after another.
  EXPECT_EQ(auth->maxSeen_.load(), 2);
  EXPECT_EQ(sessions.activeSessions(), 8u);
}

}  // namespace
}  // namespace dlv::rpc
