// The store of confirmation tokens: bound to a session and a branch, live for two minutes, one per
// session, serving the writes of one leg until its save ends it.
#include "server/confirmation.h"

#include <gtest/gtest.h>

namespace dlv::server::testing {
namespace {

using namespace std::chrono_literals;

// Both legs fall on the same day and differ only in the time, so a store that compared dates alone
// would fail the leg test below.
const DateTime kLeg = DateTime::fromParts(2026, 12, 18, 10, 0);
const DateTime kOtherLeg = DateTime::fromParts(2026, 12, 18, 14, 30);

TEST(Confirmations, ATokenHoldsForItsSessionAndBranchUntilItExpires) {
  // The store reads this variable through the lambda, so the test moves time by adding to it
  // instead of sleeping.
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  Confirmations store([&] { return now; });
  const std::string token = store.issue(7, "ANA", "0003");
  EXPECT_TRUE(store.holds(7, " ANA ", "0003", kLeg, token));
  EXPECT_FALSE(store.holds(8, "ANA", "0003", kLeg, token)) << "another connection";
  EXPECT_FALSE(store.holds(7, "BRUNO", "0003", kLeg, token)) << "another operator";
  EXPECT_FALSE(store.holds(7, "ANA", "0001", kLeg, token)) << "another branch";
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kLeg, "")) << "no token";
  // The altered token keeps the length of the real one, so it is refused for its content.
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kLeg, token.substr(1) + "0")) << "another token";
  // The limit is inclusive: exactly one lifetime after the issue the token still holds, and one
  // millisecond later it does not.
  now += kConfirmationLifetime;
  EXPECT_TRUE(store.holds(7, "ANA", "0003", kLeg, token));
  now += 1ms;
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kLeg, token)) << "expired";
}

TEST(Confirmations, TheSessionsNextConfirmationReplacesItsToken) {
  Confirmations store;
  const std::string first = store.issue(7, "ANA", "0003");
  // The same operator on another connection: replacing and withdrawing the token of connection 7
  // must leave this one alone.
  const std::string other = store.issue(9, "ANA", "0003");
  const std::string second = store.issue(7, "ANA", "0003");
  EXPECT_NE(first, second);
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kLeg, first));
  EXPECT_TRUE(store.holds(7, "ANA", "0003", kLeg, second));
  store.withdraw(7, "ANA");
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kLeg, second));
  EXPECT_TRUE(store.holds(9, "ANA", "0003", kLeg, other));
}

TEST(Confirmations, ATokenServesTheLegOfItsFirstWriteUntilTheSaveEndsIt) {
  Confirmations store;
  const std::string token = store.issue(7, "ANA", "0003");
  EXPECT_TRUE(store.holds(7, "ANA", "0003", kLeg, token)) << "the first write binds it";
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kOtherLeg, token)) << "another leg";
  EXPECT_TRUE(store.holds(7, "ANA", "0003", kLeg, token)) << "the save's next write";
  // Each of these three calls has one thing wrong, the operator, the connection or the token, and
  // none of them may end the confirmation.
  store.end(7, "BRUNO", token);
  store.end(8, "ANA", token);
  store.end(7, "ANA", token.substr(1) + "0");
  EXPECT_TRUE(store.holds(7, "ANA", "0003", kLeg, token)) << "ended only by its own session";
  store.end(7, " ANA ", token);
  EXPECT_FALSE(store.holds(7, "ANA", "0003", kLeg, token)) << "the save is over";
  // The next confirmation starts unbound.
  const std::string next = store.issue(7, "ANA", "0003");
  // This is the leg the previous token refused once it was bound to kLeg.
  EXPECT_TRUE(store.holds(7, "ANA", "0003", kOtherLeg, next));
}

}  // namespace
}  // namespace dlv::server::testing
