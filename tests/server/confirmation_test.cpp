// The store of confirmation tokens: bound to a session and a branch, live for two minutes, one per
// session.
#include "server/confirmation.h"

#include <gtest/gtest.h>

namespace dlv::server::testing {
namespace {

using namespace std::chrono_literals;

TEST(Confirmations, ATokenHoldsForItsSessionAndBranchUntilItExpires) {
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  Confirmations store([&] { return now; });
  const std::string token = store.issue(7, "ANA", "0003");
  EXPECT_TRUE(store.holds(7, " ANA ", "0003", token));
  EXPECT_FALSE(store.holds(8, "ANA", "0003", token)) << "another connection";
  EXPECT_FALSE(store.holds(7, "BRUNO", "0003", token)) << "another operator";
  EXPECT_FALSE(store.holds(7, "ANA", "0001", token)) << "another branch";
  EXPECT_FALSE(store.holds(7, "ANA", "0003", "")) << "no token";
  EXPECT_FALSE(store.holds(7, "ANA", "0003", token.substr(1) + "0")) << "another token";
  now += kConfirmationLifetime;
  EXPECT_TRUE(store.holds(7, "ANA", "0003", token));
  now += 1ms;
  EXPECT_FALSE(store.holds(7, "ANA", "0003", token)) << "expired";
}

TEST(Confirmations, TheSessionsNextConfirmationReplacesItsToken) {
  Confirmations store;
  const std::string first = store.issue(7, "ANA", "0003");
  const std::string other = store.issue(9, "ANA", "0003");
  const std::string second = store.issue(7, "ANA", "0003");
  EXPECT_NE(first, second);
  EXPECT_FALSE(store.holds(7, "ANA", "0003", first));
  EXPECT_TRUE(store.holds(7, "ANA", "0003", second));
  store.withdraw(7, "ANA");
  EXPECT_FALSE(store.holds(7, "ANA", "0003", second));
  EXPECT_TRUE(store.holds(9, "ANA", "0003", other));
}

}  // namespace
}  // namespace dlv::server::testing
