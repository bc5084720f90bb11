/*
 * Checks that logText writes control characters, backslashes and bytes outside ASCII as visible
 * escapes and shortens long values, so one value stays on one log line.
 */
#include "core/log_text.h"

#include <gtest/gtest.h>

namespace dlv {
namespace {

TEST(LogText, EscapesWhatCouldForgeALineAndCutsLongValues) {
  struct Case {
    std::string value;
    std::size_t max;
    std::string logged;
  } cases[] = {
      {"BRUNO", 64, "BRUNO"},
      {"X\nrpc: operator 'ADMIN' logged in", 64, "X\\nrpc: operator 'ADMIN' logged in"},
      {"a\rb\tc", 64, "a\\rb\\tc"},
      {std::string("a\0b", 3), 64, "a\\x00b"},
      {"back\\slash", 64, "back\\x5cslash"},
      {"\x1b[31mred", 64, "\\x1b[31mred"},
      {"Período", 64, "Per\\xc3\\xadodo"},
      {std::string(1000, 'x'), 8, "xxxxxxxx..."},
      {"", 64, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(logText(c.value, c.max), c.logged) << c.logged;
  // Without a limit given, kLogValueBytes applies; the 3 are the dots that mark the cut.
  EXPECT_EQ(logText(std::string(16 << 20, 'y')).size(), kLogValueBytes + 3);
}

}  // namespace
}  // namespace dlv
