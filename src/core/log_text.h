// A value from outside (an operator code, a delivery number, an error text) made fit for one log
// line: control characters, backslashes and bytes of 0x7f and above written as \xNN (\n, \r, \t
// by name), so that no value can begin a line of its own or hide one, and cut to `maxBytes` of
// the input with "..." after it. Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dlv {

inline constexpr std::size_t kLogValueBytes = 64;

std::string logText(std::string_view value, std::size_t maxBytes = kLogValueBytes);

}  // namespace dlv
