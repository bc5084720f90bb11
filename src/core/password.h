// Password storage for operators. A stored value is an Argon2id hash string (libsodium's
// crypto_pwhash_str format, with its own random salt and cost parameters), never the password.
// All functions are thread-safe; libsodium is initialised once, on first use.
//
// Hashing is deliberately costly (interactive limits: about 64 MiB of memory and tens of
// milliseconds per call), so a server should bound how many run at the same time.
#pragma once

#include <string>
#include <string_view>

namespace dlv {

// The stored value for a password. Two calls with the same password give different values (each
// has a fresh salt). Throws std::runtime_error when libsodium cannot start or cannot hash (out
// of memory).
std::string hashPassword(std::string_view plain);

// True when the typed password fits the stored value. A stored value that is not a hash string
// of a known kind (empty, plain text, cut short, carrying a NUL) gives false, never an error.
bool SenhaOK(std::string_view typed, std::string_view stored);

// True when the stored value is a hash made with other cost limits than hashPassword uses now
// (or is no hash at all), so a server may store a fresh hash after a successful check.
bool passwordNeedsRehash(std::string_view stored);

// Equality of two byte strings in a time that depends only on their lengths, not on where they
// differ: for comparing secrets such as session tokens.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace dlv
