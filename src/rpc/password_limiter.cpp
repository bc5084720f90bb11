#include "rpc/password_limiter.h"

#include "core/house_routines.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dlv::rpc {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Holds one of the check slots for as long as it lives.
class SlotGuard {
 public:
  explicit SlotGuard(std::counting_semaphore<1024>& s) : s_(s) { s_.acquire(); }
  ~SlotGuard() { s_.release(); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  std::counting_semaphore<1024>& s_;
};

}  // namespace

std::string normaliseOperatorCode(std::string_view code) {
  // The blanks the operator look-up drops (every byte up to the space, control bytes included):
  // a code the look-up finds must count its failures under the same key.
  std::string out = trimBlanks(code);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

PasswordLimiter::PasswordLimiter(PasswordLimiterOptions options)
    : options_(options),
      slots_(std::clamp(options.maxConcurrentChecks, 1, 1024)),
      clock_([] { return std::chrono::steady_clock::now(); }) {
  if (options_.maxTrackedKeys < 2) throw std::invalid_argument("PasswordLimiter: maxTrackedKeys below 2");
}

void PasswordLimiter::setClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

std::chrono::milliseconds PasswordLimiter::delayFor(int failures) const {
  if (failures <= 0) return std::chrono::milliseconds(0);
  auto delay = options_.failureDelayBase;
  for (int i = 1; i < failures && delay < options_.failureDelayMax; ++i) delay *= 2;
  return std::min(delay, options_.failureDelayMax);
}

PasswordLimiter::Entry* PasswordLimiter::live(const std::string& key, SteadyTime now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  Entry& e = it->second;
  if (!e.busy && e.running == 0 && e.failures > 0 && now - e.lastFailure >= options_.forgetAfter) {
    entries_.erase(it);
    return nullptr;
  }
  return &e;
}

PasswordLimiter::Entry& PasswordLimiter::entry(const std::string& key, SteadyTime now) {
  if (Entry* e = live(key, now)) return *e;
  if (entries_.size() >= options_.maxTrackedKeys) makeRoom();
  return entries_[key];
}

void PasswordLimiter::makeRoom() {
  // Forget the half that failed longest ago, so that a spray of invented codes or addresses cannot
  // grow the table; keys whose check is running stay.
  std::vector<std::pair<SteadyTime, const std::string*>> byAge;
  byAge.reserve(entries_.size());
  for (const auto& [key, e] : entries_) {
    if (!e.busy && e.running == 0) byAge.emplace_back(e.lastFailure, &key);
  }
  std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> doomed;
  for (std::size_t i = 0; i < byAge.size() / 2 + 1 && i < byAge.size(); ++i)
    doomed.push_back(*byAge[i].second);
  for (const auto& key : doomed) entries_.erase(key);
}

PasswordLimiter::Verdict PasswordLimiter::check(std::string_view operatorCode, std::string_view peerAddress,
                                                const Check& check) {
  Verdict verdict;
  const std::string code = normaliseOperatorCode(operatorCode);
  if (code.empty()) return verdict;
  const bool tooLong = code.size() > kOperatorCodeBytes;
  verdict.operatorCode = code.substr(0, kOperatorCodeBytes);
  const std::string opKey = "o:" + verdict.operatorCode;
  const std::string peerKey = "p:" + std::string(peerAddress.substr(0, kPeerKeyBytes));
  {
    std::unique_lock lock(mutex_);
    const auto giveUp = std::chrono::steady_clock::now() + options_.maxTurnWait;
    for (;;) {
      const SteadyTime now = clock_();
      const Entry* o = live(opKey, now);
      const Entry* p = live(peerKey, now);
      // An operator's checks run one at a time; a peer's only once it has failed, so that an
      // office behind one address logs in at once, but a guessing peer guesses one at a time.
      const bool busy = (o && o->busy) || (p && p->running > 0 && p->failures > 0);
      const SteadyTime until = std::max(o ? o->notBefore : SteadyTime{}, p ? p->notBefore : SteadyTime{});
      if (!busy && until <= now) {
        entry(opKey, now).busy = true;
        ++entry(peerKey, now).running;
        break;
      }
      const auto realNow = std::chrono::steady_clock::now();
      if (realNow >= giveUp) {  // refused unchecked; the wait was its delay
        verdict.busy = true;
        return verdict;
      }
      turn_.wait_until(lock, busy ? giveUp : std::min(giveUp, realNow + (until - now)));
    }
  }
  bool granted = false;
  try {
    if (!tooLong) {
      SlotGuard slot(slots_);
      granted = check(code);
    }
  } catch (...) {
    settle(opKey, peerKey, false, false);
    throw;
  }
  settle(opKey, peerKey, granted, !granted);
  verdict.granted = granted;
  if (!granted) {
    std::lock_guard lock(mutex_);
    const auto countOf = [&](const std::string& key) {
      auto it = entries_.find(key);
      return it == entries_.end() ? 0 : it->second.failures;
    };
    verdict.delay = std::max(delayFor(countOf(opKey)), delayFor(countOf(peerKey)));
  }
  return verdict;
}

void PasswordLimiter::settle(const std::string& opKey, const std::string& peerKey, bool granted,
                             bool failed) {
  {
    std::lock_guard lock(mutex_);
    const SteadyTime now = clock_();
    for (const std::string* key : {&opKey, &peerKey}) {
      auto it = entries_.find(*key);
      if (it == entries_.end()) continue;
      Entry& e = it->second;
      if (key == &opKey) {
        e.busy = false;
      } else if (e.running > 0) {
        --e.running;
      }
      if (failed) {
        ++e.failures;
        e.lastFailure = now;
        e.notBefore = now + delayFor(e.failures);
      }
      if (((granted && key == &opKey) || e.failures == 0) && !e.busy && e.running == 0) entries_.erase(it);
    }
  }
  turn_.notify_all();
}

std::chrono::milliseconds PasswordLimiter::failureDelay(std::string_view operatorCode) {
  const std::string key = "o:" + normaliseOperatorCode(operatorCode).substr(0, kOperatorCodeBytes);
  std::lock_guard lock(mutex_);
  const Entry* e = live(key, clock_());
  return delayFor((e ? e->failures : 0) + 1);
}

std::size_t PasswordLimiter::trackedKeys() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t PasswordLimiter::trackedBytes() {
  std::lock_guard lock(mutex_);
  std::size_t bytes = 0;
  // NOLINTNEXTLINE(bugprone-sizeof-container): the key's own bytes; its text is capacity()
  for (const auto& [key, e] : entries_) bytes += sizeof(key) + key.capacity() + sizeof(e);
  return bytes;
}

}  // namespace dlv::rpc
