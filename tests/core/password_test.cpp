/*
 * Exercises password hashing, verification, the rehash check and a byte-string comparison. The
 * fixture makes one hash before its first test and keeps it behind a static pointer until its last
 * test ends; tests read it by reference and make a hash of their own where they need a second one.
 * The comparison cases use a plain TEST, since they need no hash.
 */
#include "core/password.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dlv {
namespace {

class PasswordTest : public ::testing::Test {
 protected:
  // Hashing is costly by design; one shared hash serves the checks that only read it.
  static void SetUpTestSuite() { stored_ = new std::string(hashPassword("Segredo#2026")); }
  // Runs after the suite's last test; resetting the pointer lets a repeated run in the same
  // process set the suite up again.
  static void TearDownTestSuite() {
    delete stored_;
    stored_ = nullptr;
  }
  static const std::string& stored() { return *stored_; }

 private:
  static std::string* stored_;
};

std::string* PasswordTest::stored_ = nullptr;

TEST_F(PasswordTest, StoredValueIsAnArgon2idHashNotThePassword) {
  EXPECT_NE(stored(), "Segredo#2026");
  EXPECT_EQ(stored().find("Segredo"), std::string::npos);
  EXPECT_EQ(stored().rfind("$argon2id$", 0), 0u) << stored();
}

TEST_F(PasswordTest, TwoHashesOfOnePasswordDifferAndBothVerify) {
  const std::string again = hashPassword("Segredo#2026");
  // Equal passwords must give different texts, so a stored value can't be checked by hashing again
  // and comparing; the check has to go through SenhaOK.
  EXPECT_NE(again, stored());
  EXPECT_TRUE(SenhaOK("Segredo#2026", again));
  EXPECT_TRUE(SenhaOK("Segredo#2026", stored()));
}

TEST_F(PasswordTest, OnlyTheExactPasswordFits) {
  // The last entry is the right password (12 bytes) plus a NUL; the explicit length 13 keeps that
  // NUL, which a comparison ending at NUL would overlook.
  const std::vector<std::string> wrong = {
      "", "segredo#2026", "Segredo#202", "Segredo#20266", " Segredo#2026", std::string("Segredo#2026\0", 13)};
  for (const auto& typed : wrong) EXPECT_FALSE(SenhaOK(typed, stored())) << "typed '" << typed << "'";
}

TEST_F(PasswordTest, StoredValuesThatAreNoHashGiveFalse) {
  const std::vector<std::string> garbage = {
      "",
      "Segredo#2026",  // a plain password stored where a hash belongs
      "$argon2id$",
      stored().substr(0, stored().size() / 2),
      stored() + std::string(1, '\0'),
      stored() + "x",
      std::string(500, 'a'),
      "$argon2id$v=19$m=abc,t=2,p=1$c2FsdA$aGFzaA",
      "\xFF\xFE\xFD",
  };
  for (const auto& value : garbage)
    EXPECT_FALSE(SenhaOK("Segredo#2026", value)) << "stored '" << value << "'";
}

TEST_F(PasswordTest, EmptyAndAccentedPasswordsRoundTrip) {
  const std::string empty = hashPassword("");
  EXPECT_TRUE(SenhaOK("", empty));
  EXPECT_FALSE(SenhaOK(" ", empty));
  const std::string accented = hashPassword("S\xC3\xA3o Jo\xC3\xA3o");
  EXPECT_TRUE(SenhaOK("S\xC3\xA3o Jo\xC3\xA3o", accented));
  EXPECT_FALSE(SenhaOK("Sao Joao", accented));
}

TEST_F(PasswordTest, FreshHashNeedsNoRehashGarbageDoes) {
  EXPECT_FALSE(passwordNeedsRehash(stored()));
  EXPECT_TRUE(passwordNeedsRehash(""));
  EXPECT_TRUE(passwordNeedsRehash("Segredo#2026"));
}

struct EqualsCase {
  std::string a;
  std::string b;
  bool equal;
};

TEST(ConstantTimeEquals, ComparesWholeByteStrings) {
  // The entries with NUL differ, if at all, only after it, so the whole length must count.
  const std::vector<EqualsCase> cases = {
      {"", "", true},
      {"token", "token", true},
      {"token", "tokem", false},
      {"token", "Token", false},
      {"token", "token ", false},
      {"", "x", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << "'" << c.a << "' vs '" << c.b << "'";
}

}  // namespace
}  // namespace dlv
