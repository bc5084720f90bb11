#include "core/password.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace dlv {
namespace {

// sodium_init is itself safe to call repeatedly; the static keeps it to one call and makes the
// failure sticky, so every later caller sees the same error.
void ensureSodium() {
  static const int status = sodium_init();
  if (status < 0) throw std::runtime_error("password: libsodium could not be initialised (sodium_init)");
}

// libsodium reads the stored value as a NUL-terminated string of at most crypto_pwhash_STRBYTES
// bytes; copying into a buffer of that size keeps a malformed value from being read past its end.
bool toStoredBuffer(std::string_view stored, std::array<char, crypto_pwhash_STRBYTES>& buffer) {
  if (stored.empty() || stored.size() >= buffer.size() || stored.find('\0') != std::string_view::npos)
    return false;
  buffer.fill('\0');
  stored.copy(buffer.data(), stored.size());
  return true;
}

}  // namespace

std::string hashPassword(std::string_view plain) {
  ensureSodium();
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("hashPassword: crypto_pwhash_str failed (not enough memory for Argon2id)");
  return std::string(out.data());
}

bool SenhaOK(std::string_view typed, std::string_view stored) {
  ensureSodium();
  std::array<char, crypto_pwhash_STRBYTES> buffer{};
  if (!toStoredBuffer(stored, buffer)) return false;
  return crypto_pwhash_str_verify(buffer.data(), typed.data(), typed.size()) == 0;
}

bool passwordNeedsRehash(std::string_view stored) {
  ensureSodium();
  std::array<char, crypto_pwhash_STRBYTES> buffer{};
  if (!toStoredBuffer(stored, buffer)) return true;
  return crypto_pwhash_str_needs_rehash(buffer.data(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  ensureSodium();
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace dlv
