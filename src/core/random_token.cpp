/*
 * Draws 32 random bytes, writes them as 64 hex digits and wipes the raw bytes before returning.
 */
#include "core/random_token.h"

#include <sodium.h>

namespace dlv {

std::string randomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return std::string(hex, sizeof bytes * 2);
}

}  // namespace dlv
