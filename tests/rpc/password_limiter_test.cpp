#include "rpc/password_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace dlv::rpc {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

struct LimiterFixture : ::testing::Test {
  SteadyTime now = SteadyTime{} + std::chrono::hours(1000);
  std::vector<std::string> checked;  // codes the check was given
  std::unique_ptr<PasswordLimiter> limiter;

  void make(PasswordLimiterOptions options) {
    limiter = std::make_unique<PasswordLimiter>(options);
    limiter->setClock([this] { return now; });
  }
  void SetUp() override {
    PasswordLimiterOptions options;
    options.failureDelayBase = 100ms;
    options.failureDelayMax = 800ms;
    make(options);
  }
  // One attempt; the clock then moves past the delay it was given, as a waiting caller's would.
  PasswordLimiter::Verdict attempt(std::string_view code, std::string_view peer, bool fits) {
    auto verdict = limiter->check(code, peer, [&](const std::string& c) {
      checked.push_back(c);
      return fits;
    });
    now += verdict.delay;
    return verdict;
  }
};

TEST(OperatorCode, NormalisedOnceForBlanksAndLetterCase) {
  struct Case {
    const char* given;
    const char* normalised;
  } cases[] = {{"BRUNO", "BRUNO"},
               {" BRUNO", "BRUNO"},
               {"bruno  ", "BRUNO"},
               {"\tBrUnO\t ", "BRUNO"},
               {"   ", ""},
               {"", ""},
               {"ab 1", "AB 1"},
               {"ção", "çãO"},
               // Control bytes around the code are blanks, as the operator look-up takes them.
               {"BRUNO\v", "BRUNO"},
               {"\nbruno\r", "BRUNO"},
               {"\001BRUNO\x1f", "BRUNO"}};
  for (const auto& c : cases) EXPECT_EQ(normaliseOperatorCode(c.given), c.normalised) << c.given;
  EXPECT_EQ(normaliseOperatorCode(std::string_view("\0BRUNO\0", 7)), "BRUNO");
}

TEST_F(LimiterFixture, PaddedAndCaseVariantsShareOneCountAndAreCheckedNormalised) {
  std::vector<std::chrono::milliseconds> delays;
  for (const char* code : {"BRUNO", " BRUNO\v", "bruno\n", "\001Bruno   ", "\tBRUNO\r"})
    delays.push_back(attempt(code, "10.0.0.1", false).delay);
  // Every variant went on with the same doubling (the peer's count doubles alike).
  EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{100ms, 200ms, 400ms, 800ms, 800ms}));
  EXPECT_EQ(checked, std::vector<std::string>(5, "BRUNO"));
  EXPECT_EQ(limiter->failureDelay(" bruno"), 800ms);
}

TEST_F(LimiterFixture, CountsPerOperatorAndPerPeer) {
  attempt("ANA", "10.0.0.1", false);
  attempt("ANA", "10.0.0.1", false);
  // Another operator from the same peer waits as long as the peer's count says...
  EXPECT_EQ(attempt("CARLA", "10.0.0.1", false).delay, 400ms);
  // ...and from another peer only its own count.
  EXPECT_EQ(attempt("DANIEL", "10.0.0.2", false).delay, 100ms);
  EXPECT_EQ(limiter->failureDelay("ANA"), 400ms);
  EXPECT_EQ(limiter->failureDelay("CARLA"), 200ms);
}

TEST_F(LimiterFixture, SuccessClearsTheOperatorsCountButNotThePeers) {
  attempt("ANA", "10.0.0.1", false);
  attempt("ANA", "10.0.0.1", false);
  EXPECT_TRUE(attempt("ana", "10.0.0.1", true).granted);
  EXPECT_EQ(limiter->failureDelay("ANA"), 100ms);
  EXPECT_EQ(attempt("ANA", "10.0.0.1", false).delay, 400ms);  // the peer's third failure
}

TEST_F(LimiterFixture, CountsAreForgottenAfterAQuietTime) {
  PasswordLimiterOptions options;
  options.failureDelayBase = 100ms;
  options.forgetAfter = 60s;
  make(options);
  attempt("ANA", "10.0.0.1", false);
  attempt("ANA", "10.0.0.1", false);
  now += 61s;
  EXPECT_EQ(limiter->failureDelay("ANA"), 100ms);
  EXPECT_EQ(attempt("ANA", "10.0.0.1", false).delay, 100ms);
}

TEST_F(LimiterFixture, CodesLongerThanTheFieldAreRefusedUncheckedAndCountedBounded) {
  const std::string huge = "BRUNO" + std::string(1 << 20, 'X');
  const auto verdict = attempt(huge, "10.0.0.1", true);
  EXPECT_FALSE(verdict.granted);
  EXPECT_TRUE(checked.empty());
  EXPECT_EQ(verdict.operatorCode.size(), kOperatorCodeBytes);
  EXPECT_LT(limiter->trackedBytes(), 1024u);
  EXPECT_EQ(attempt("", "10.0.0.1", true).granted, false);
  EXPECT_TRUE(checked.empty());
}

TEST_F(LimiterFixture, TheFailureTableStaysBoundedInKeysAndBytes) {
  PasswordLimiterOptions options;
  options.failureDelayBase = 1ms;
  options.maxTrackedKeys = 64;
  make(options);
  for (int i = 0; i < 2000; ++i) {
    attempt("OP" + std::to_string(i) + std::string(40000, 'Z'),
            "10.0." + std::to_string(i % 256) + "." + std::to_string(i / 256), false);
    ASSERT_LE(limiter->trackedKeys(), 64u);
  }
  EXPECT_LE(limiter->trackedBytes(), 64u * 256u);
}

// Many threads guessing one operator's password from one or many peers: never two of its checks
// at once, and each starts no earlier than the previous failure's delay allows, which is the rate
// of a single connection waiting out each refusal.
TEST(PasswordLimiterThreads, GuessesAgainstOneOperatorRunOneAtATimeAfterTheirDelay) {
  PasswordLimiterOptions options;
  options.failureDelayBase = 5ms;
  options.failureDelayMax = 20ms;
  options.maxConcurrentChecks = 8;
  PasswordLimiter limiter(options);
  std::mutex mutex;
  std::vector<std::pair<SteadyTime, SteadyTime>> spans;  // start and end of each check
  int running = 0;
  int maxRunning = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      const std::string padded =
          std::string(static_cast<std::size_t>(t % 3), ' ') + (t % 2 ? "bruno" : "BRUNO");
      for (int i = 0; i < 3; ++i) {
        limiter.check(padded, "10.0.0." + std::to_string(t), [&](const std::string&) {
          const auto start = std::chrono::steady_clock::now();
          {
            std::lock_guard lock(mutex);
            maxRunning = std::max(maxRunning, ++running);
          }
          std::this_thread::sleep_for(1ms);
          std::lock_guard lock(mutex);
          --running;
          spans.emplace_back(start, std::chrono::steady_clock::now());
          return false;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(maxRunning, 1);
  ASSERT_EQ(spans.size(), 48u);
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    const auto minimum =
        std::min(options.failureDelayBase * (1 << std::min<std::size_t>(i - 1, 2)), options.failureDelayMax);
    EXPECT_GE(spans[i].first - spans[i - 1].second, minimum) << "check " << i;
  }
}

TEST(PasswordLimiterThreads, ChecksOfManyOperatorsAreBoundedInNumber) {
  PasswordLimiterOptions options;
  options.maxConcurrentChecks = 3;
  PasswordLimiter limiter(options);
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&, t] {
      limiter.check("OP" + std::to_string(t), "10.0.0.1", [&](const std::string&) {
        const int now = ++running;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(5ms);
        --running;
        return true;
      });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(maxRunning.load(), 3);
  EXPECT_GE(maxRunning.load(), 2);  // one peer without failures checks several at once
}

// An attempt that cannot get its turn is refused unchecked and says so: the caller must not
// report it as a wrong password.
TEST(PasswordLimiterThreads, AnAttemptThatCannotGetItsTurnIsRefusedAsBusy) {
  PasswordLimiterOptions options;
  options.maxTurnWait = 20ms;
  PasswordLimiter limiter(options);
  std::promise<void> secondDone;
  std::promise<void> firstRunning;
  std::thread first([&] {
    const auto verdict = limiter.check("BRUNO", "10.0.0.1", [&](const std::string&) {
      firstRunning.set_value();
      secondDone.get_future().wait();  // holds the operator's turn until the second gave up
      return false;
    });
    EXPECT_FALSE(verdict.granted);
    EXPECT_FALSE(verdict.busy) << "checked and refused";
  });
  firstRunning.get_future().wait();
  bool checked = false;
  const auto second = limiter.check("BRUNO", "10.0.0.2", [&](const std::string&) {
    checked = true;
    return true;
  });
  secondDone.set_value();
  first.join();
  EXPECT_FALSE(second.granted);
  EXPECT_TRUE(second.busy);
  EXPECT_FALSE(checked);
}

}  // namespace
}  // namespace dlv::rpc
