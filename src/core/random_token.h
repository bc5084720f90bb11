// Unguessable tokens (sessions, confirmations): 32 random bytes from libsodium as 64 hex digits.
// Thread-safe; libsodium must have been initialised (sodium_init) before the first call.
#pragma once

#include <string>

namespace dlv {

std::string randomToken();

}  // namespace dlv
