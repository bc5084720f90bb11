/*
 * Keeps the table of login sessions and decides whether a call may use one. A login runs the
 * password check through the limiter, without holding the session mutex, and on success stores a
 * random token with its operator, connection and expiry; validate() later matches token,
 * connection and clock against that entry. The mutex guards the table, the clock and the sleeper.
 * Expired entries go lazily, when validate() meets one or activeSessions() counts, not by a timer.
 */
#include "rpc/session.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "core/random_token.h"
#include "rpc/errors.h"

namespace dlv::rpc {

namespace {

constexpr const char* kSessionRefused = kSessionRefusedText;
constexpr const char* kLoginRefused = "login refused: operator or password wrong";

}  // namespace

std::string isoUtc(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void InMemoryAuthenticator::add(std::string operatorCode, std::string password) {
  std::lock_guard lock(mutex_);
  passwords_[std::move(operatorCode)] = std::move(password);
}

bool InMemoryAuthenticator::check(const std::string& operatorCode, const std::string& password) {
  std::lock_guard lock(mutex_);
  auto it = passwords_.find(operatorCode);
  return it != passwords_.end() && it->second == password;
}

// When maxTurnWait is unset, the larger of 5/4 of the longest delay and that delay plus two
// seconds is used: 8 s gives 10 s either way, 20 s gives 25 s rather than 22 s. The limiter's last
// setting is twice maxTrackedOperators, 10000 becoming 20000, and at least 2.
SessionManager::SessionManager(std::shared_ptr<Authenticator> authenticator, SessionOptions options)
    : authenticator_(std::move(authenticator)),
      options_(options),
      limiter_(std::make_unique<PasswordLimiter>(PasswordLimiterOptions{
          options.maxConcurrentChecks, options.failureDelayBase, options.failureDelayMax,
          options.maxTurnWait.value_or(
              std::max(options.failureDelayMax * 5 / 4, options.failureDelayMax + std::chrono::seconds(2))),
          options.forgetFailuresAfter, std::max<std::size_t>(2, 2 * options.maxTrackedOperators)})),
      clock_([] { return std::chrono::system_clock::now(); }),
      sleeper_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {
  if (!authenticator_) throw std::invalid_argument("SessionManager: authenticator is null");
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // an error.
  if (sodium_init() < 0) throw std::runtime_error("SessionManager: libsodium could not be initialised");
}

SessionManager::~SessionManager() = default;

void SessionManager::setClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

void SessionManager::setSleeper(Sleeper sleeper) {
  std::lock_guard lock(mutex_);
  sleeper_ = std::move(sleeper);
}

std::chrono::milliseconds SessionManager::failureDelay(const std::string& operatorCode) {
  return limiter_->failureDelay(operatorCode);
}

SessionGrant SessionManager::login(const std::string& operatorCode, const std::string& password,
                                   ConnectionId connection, std::chrono::milliseconds* delayOut,
                                   std::string_view peer) {
  // Refused before the limiter is asked, so a blank code costs no password check and no delay.
  if (normaliseOperatorCode(operatorCode).empty()) throw CallError("login refused: operator code missing");
  const PasswordLimiter::Verdict verdict = limiter_->check(
      operatorCode, peer, [&](const std::string& code) { return authenticator_->check(code, password); });
  if (!verdict.granted) {
    if (delayOut) {
      *delayOut = verdict.delay;
    } else {
      waitFailureDelay(verdict.delay);
    }
    throw CallError(kLoginRefused);
  }
  SessionGrant grant;
  grant.token = randomToken();
  grant.operatorCode = verdict.operatorCode;
  std::lock_guard lock(mutex_);
  grant.expires = clock_() + options_.lifetime;
  sessions_[grant.token] = SessionInfo{grant.operatorCode, connection, grant.expires};
  return grant;
}

void SessionManager::waitFailureDelay(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return;
  Sleeper sleeper;
  {
    // Sleeping on a copy keeps the mutex free; holding it would stall every validation for the
    // length of the delay.
    std::lock_guard lock(mutex_);
    sleeper = sleeper_;
  }
  sleeper(delay);
}

std::string SessionManager::validate(std::string_view token, ConnectionId connection) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(token);
  // A token presented on the wrong connection is refused but its entry stays, so the connection it
  // was made on keeps its session.
  if (it == sessions_.end() || it->second.connection != connection) throw CallError(kSessionRefused);
  // Expiry is exclusive: a 12 h session granted at 10:00:00 is refused from 22:00:00 on.
  if (clock_() >= it->second.expires) {
    sessions_.erase(it);
    throw CallError(kSessionRefused);
  }
  return it->second.operatorCode;
}

void SessionManager::logout(const std::string& token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(token);
}

void SessionManager::dropConnection(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [connection](const auto& item) { return item.second.connection == connection; });
}

// Expired entries count as absent here but are not erased. The scan may cover the whole table, as
// sessions are keyed by token.
bool SessionManager::hasSessionOn(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  return std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& item) {
    return item.second.connection == connection && now < item.second.expires;
  });
}

std::size_t SessionManager::activeSessions() {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  std::erase_if(sessions_, [now](const auto& item) { return now >= item.second.expires; });
  return sessions_.size();
}

}  // namespace dlv::rpc
