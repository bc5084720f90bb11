// Sessions of the application server. A login checks an operator code and a password through an
// Authenticator and, when they fit, yields a random 256-bit token (64 hex digits) bound to the
// connection it was made on and valid until its expiry. Every call must carry a token that is
// known, not expired and used on that same connection; otherwise it is refused with
// "session expired or unknown" (a token seen on another connection is, to that connection, unknown).
//
// The password check goes through the server's one PasswordLimiter (password_limiter.h), which
// Autoriza and the blocked-period confirmation share: the operator code is normalised there once
// (blanks, letter case) for the check and for the failure count alike, at most
// `maxConcurrentChecks` checks run at a time, and a failed login is answered only after a delay
// that doubles with the consecutive failures of the operator and of the peer address (from
// `failureDelayBase`, at most `failureDelayMax`). A success clears the operator's count. The
// session holds the normalised operator code.
//
// Thread-safe: logins and validations may come from any number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rpc/password_limiter.h"

namespace dlv::rpc {

using ConnectionId = std::uint64_t;

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // True when `password` is the operator's password. May be slow; may be called concurrently.
  virtual bool check(const std::string& operatorCode, const std::string& password) = 0;
};

// Operators and plain passwords held in memory: for tests and demonstrations only.
class InMemoryAuthenticator : public Authenticator {
 public:
  void add(std::string operatorCode, std::string password);
  bool check(const std::string& operatorCode, const std::string& password) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> passwords_;
};

// The refusal of a call whose session the server does not know (expired, ended, or made on
// another connection); the call's method has not run.
inline constexpr const char* kSessionRefusedText = "session expired or unknown";

struct SessionOptions {
  std::chrono::seconds lifetime{std::chrono::hours(12)};
  int maxConcurrentChecks = 4;
  std::chrono::milliseconds failureDelayBase{250};
  std::chrono::milliseconds failureDelayMax{std::chrono::seconds(8)};
  std::size_t maxTrackedOperators =
      10000;  // failure counts kept (and as many peers); older ones are forgotten
  std::chrono::seconds forgetFailuresAfter{std::chrono::minutes(15)};
  // Longest a check waits for its operator's and peer's turn; unset: the longest failure delay and
  // two seconds more (at least a quarter more).
  std::optional<std::chrono::milliseconds> maxTurnWait;
};

struct SessionGrant {
  std::string token;
  std::string operatorCode;
  std::chrono::system_clock::time_point expires;
};

struct SessionInfo {
  std::string operatorCode;
  ConnectionId connection = 0;
  std::chrono::system_clock::time_point expires;
};

class SessionManager {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  explicit SessionManager(std::shared_ptr<Authenticator> authenticator, SessionOptions options = {});
  ~SessionManager();

  // For tests: a clock to move expiry along, and a sleeper to observe the failure delays.
  void setClock(Clock clock);
  void setSleeper(Sleeper sleeper);

  // Throws CallError "login refused: operator or password wrong" (after the failure delay), or
  // "login refused: operator code missing". With `delayOut`, the failure delay is not waited here
  // but stored there, for a caller that waits without holding a thread (the TCP server). `peer`
  // is the address the login came from ("" in process), whose failures are counted too.
  SessionGrant login(const std::string& operatorCode, const std::string& password, ConnectionId connection,
                     std::chrono::milliseconds* delayOut = nullptr, std::string_view peer = {});

  // Waits a failure delay that login() handed out, with the sleeper set for tests.
  void waitFailureDelay(std::chrono::milliseconds delay);

  // The session's operator code. Throws CallError "session expired or unknown".
  std::string validate(std::string_view token, ConnectionId connection);

  void logout(const std::string& token);
  // Ends every session made on the connection (called when it closes).
  void dropConnection(ConnectionId connection);

  std::size_t activeSessions();
  // True when a session made on the connection is still valid.
  bool hasSessionOn(ConnectionId connection);
  // The delay the next failed login of the operator would wait (its own count).
  std::chrono::milliseconds failureDelay(const std::string& operatorCode);

  // The limiter every password check of the server goes through.
  PasswordLimiter& passwords() { return *limiter_; }

 private:
  std::shared_ptr<Authenticator> authenticator_;
  SessionOptions options_;
  std::unique_ptr<PasswordLimiter> limiter_;
  std::mutex mutex_;
  Clock clock_;
  Sleeper sleeper_;
  // Looked up by a view of the token, as the request text holds it, without copying it first.
  struct TokenHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view token) const { return std::hash<std::string_view>{}(token); }
  };
  std::unordered_map<std::string, SessionInfo, TokenHash, std::equal_to<>> sessions_;
};

// ISO 8601 UTC text of a time ("2026-12-18T10:30:00Z").
std::string isoUtc(std::chrono::system_clock::time_point time);

}  // namespace dlv::rpc
