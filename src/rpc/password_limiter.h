// The one gate every password check of the server goes through: the login, Autoriza and the
// blocked-period confirmation alike, so that guessing costs the same whichever door is used.
//
//   PasswordLimiter::Verdict v = limiter.check(operatorCode, peerAddress,
//       [&](const std::string& code) { return passwordFits(code, password); });
//   // v.granted: the check ran and said yes.  v.delay: wait this long before answering.
//
// What it does with a check:
//   - The operator code is normalised once, here (normaliseOperatorCode: blanks at both ends
//     dropped, ASCII letters in upper case) and the check is given that form, so the code that is
//     checked and the code whose failures are counted are the same code. A code longer than its
//     field (kOperatorCodeBytes) after that is refused without a check and counted under its
//     first kOperatorCodeBytes bytes.
//   - Failures are counted per operator code and per peer address (the address only, not the
//     port). After the n-th consecutive failure of a key its next check waits until
//     base * 2^(n-1) (at most `failureDelayMax`) has passed; the check that failed is answered only
//     after that same delay (Verdict::delay, waited by the caller), so a single connection and any
//     number of connections guess at the same rate. Checks of one operator run one at a time, and
//     so do those of a peer once it has failed.
//     An attempt that cannot get its turn within `maxTurnWait` is refused without a check.
//   - A success clears the operator's count (not the peer's); a count with no failure for
//     `forgetAfter` is forgotten.
//   - At most `maxConcurrentChecks` checks run at once (each is an Argon2id hash: memory and CPU).
//   - The failure table holds at most `maxTrackedKeys` keys, each at most kOperatorCodeBytes or
//     kPeerKeyBytes long; when full, the half that failed longest ago is forgotten.
//
// Thread-safe; check() blocks its caller while it waits for its turn or a check slot.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dlv::rpc {

// The width of OPERADOR.CDOPERADOR.
inline constexpr std::size_t kOperatorCodeBytes = 12;
// Longest peer key kept (an IPv6 address is at most 45 characters).
inline constexpr std::size_t kPeerKeyBytes = 48;

// Blanks at both ends dropped (every byte up to the space, as the operator look-up drops them),
// ASCII letters in upper case; nothing cut.
std::string normaliseOperatorCode(std::string_view code);

struct PasswordLimiterOptions {
  int maxConcurrentChecks = 4;
  std::chrono::milliseconds failureDelayBase{250};
  std::chrono::milliseconds failureDelayMax{std::chrono::seconds(8)};
  // Longest an attempt waits for its key's turn before it is refused unchecked.
  std::chrono::milliseconds maxTurnWait{std::chrono::seconds(10)};
  std::chrono::seconds forgetAfter{std::chrono::minutes(15)};
  std::size_t maxTrackedKeys = 20000;  // operator and peer keys together
};

class PasswordLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Receives the normalised operator code; true when the password fits. May throw (a database
  // failure): the attempt then counts as neither failure nor success and the exception goes on.
  using Check = std::function<bool(const std::string& normalisedCode)>;

  struct Verdict {
    bool granted = false;
    std::chrono::milliseconds delay{0};  // wait before answering a refusal
    std::string operatorCode;            // the normalised code
    bool busy = false;                   // refused unchecked: the check could not get its turn in time
  };

  explicit PasswordLimiter(PasswordLimiterOptions options = {});

  // Runs `check` when the operator's and the peer's turn has come. An empty code (after
  // normalising) is refused without a check.
  Verdict check(std::string_view operatorCode, std::string_view peerAddress, const Check& check);

  // The delay the next failure of the operator would be answered after (its own count only).
  std::chrono::milliseconds failureDelay(std::string_view operatorCode);
  // Size of the failure table: keys, and bytes of keys and entries.
  std::size_t trackedKeys();
  std::size_t trackedBytes();

  // For tests: the clock that delays and forgetting are measured with.
  void setClock(Clock clock);

 private:
  struct Entry {
    int failures = 0;
    std::chrono::steady_clock::time_point lastFailure{};
    std::chrono::steady_clock::time_point notBefore{};
    bool busy = false;  // an operator's check is running
    int running = 0;    // a peer's checks running
  };
  std::chrono::milliseconds delayFor(int failures) const;
  Entry* live(const std::string& key, std::chrono::steady_clock::time_point now);
  Entry& entry(const std::string& key, std::chrono::steady_clock::time_point now);
  void makeRoom();
  void settle(const std::string& opKey, const std::string& peerKey, bool granted, bool failed);

  PasswordLimiterOptions options_;
  std::counting_semaphore<1024> slots_;
  std::mutex mutex_;
  std::condition_variable turn_;
  Clock clock_;
  std::unordered_map<std::string, Entry> entries_;  // "o:" + code, "p:" + address
};

}  // namespace dlv::rpc
