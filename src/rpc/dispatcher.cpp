/*
 * Turns one request text into one answer text. handle first tries a quick split of the text and
 * falls back to a full JSON parse; calls on both routes end in handleCall, which checks the
 * arguments, runs the method and words its result or its exception. resolve comes before argument
 * decoding, and a call that takes the slow route passes through it twice. The registry is read
 * without a lock, whereas the peers change as connections come and go and have a mutex. Delays
 * travel beside the answer through a pointer into the Outcome, and handleText is where they are
 * waited.
 */
#include "rpc/dispatcher.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "core/log_text.h"
#include "core/packet_codec.h"
#include "core/text_util.h"
#include "rpc/errors.h"
#include "rpc/messages.h"

namespace dlv::rpc {

namespace {

// Error texts may quote what the caller sent: the log keeps only their beginning.
constexpr std::size_t kLogErrorBytes = 160;

// Names are folded in ASCII only, whatever the process's locale.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), foldAscii);
  return out;
}

// Is `a` before `b` ignoring ASCII letter case: the order of the lower-case keys, so that a name
// is looked up as sent, without a folded copy.
bool lessIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so that bytes above 127 sort after ASCII whether or not char is
    // signed, as they do in std::string.
    const auto ca = static_cast<unsigned char>(foldAscii(a[i]));
    const auto cb = static_cast<unsigned char>(foldAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  // When one name is the beginning of the other, the shorter comes first: "gam" before "Gama".
  return a.size() < b.size();
}

std::string trimmed(std::string_view text) { return std::string(trimView(text, " ")); }

bool kindFits(ArgKind expected, VariantKind got) {
  switch (expected) {
    case ArgKind::Any:
      return true;
    case ArgKind::Text:
      return got == VariantKind::Text;
    case ArgKind::Int:
      return got == VariantKind::Int;
    case ArgKind::Float:
      // A whole number passes here, and handleCall then converts it, so the method still sees a
      // float.
      return got == VariantKind::Float || got == VariantKind::Int;
    case ArgKind::Date:
      return got == VariantKind::DateTime;
    case ArgKind::Packet:
      return got == VariantKind::Packet;
    case ArgKind::Array:
      return got == VariantKind::Array;
    case ArgKind::Bool:
      return got == VariantKind::Bool;
  }
  return false;
}

// An argument that is not a value: the answer gets the codec's detail, the log only the summary.
class ArgumentError : public CallError {
 public:
  // The base class is built before the member, so summary is read for the full message first and
  // moved from afterwards.
  ArgumentError(std::string summary, const std::string& detail)
      : CallError(summary + ": " + detail), summary_(std::move(summary)) {}
  const std::string& summary() const { return summary_; }

 private:
  std::string summary_;
};

std::string argumentsWord(std::size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

}  // namespace

const char* argKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::Any:
      return "any value";
    case ArgKind::Text:
      return "text";
    case ArgKind::Int:
      return "whole number";
    case ArgKind::Float:
      return "float";
    case ArgKind::Date:
      return "date";
    case ArgKind::Packet:
      return "data packet";
    case ArgKind::Array:
      return "array";
    case ArgKind::Bool:
      return "boolean";
  }
  return "?";
}

void CallContext::requireOperator(const Variant& argOperator) const {
  // An operator sent as something other than text, such as a number, is compared by its text form.
  const std::string given =
      argOperator.kind() == VariantKind::Text ? argOperator.textRef() : argOperator.toText();
  // The code as the login normalised it (password_limiter.h): "bruno" logged in is BRUNO.
  if (normaliseOperatorCode(given) != normaliseOperatorCode(operator_)) {
    throw CallError(method_ + ": operator '" + logText(trimmed(given)) +
                    "' differs from the operator of the session");
  }
}

bool CallContext::checkPassword(std::string_view operatorCode, const PasswordLimiter::Check& check) {
  // A missing limiter is a fault in how the context was built, not in the call, hence logic_error
  // rather than CallError.
  if (!passwords_) throw std::logic_error(method_ + ": no password limiter in this call's context");
  const PasswordLimiter::Verdict verdict = passwords_->check(operatorCode, peer_, check);
  // A method may check more than one password: the longest delay is kept, so 500 ms followed by 0
  // stays 500. The busy flag, in contrast, tells only about the last check.
  answerDelay_ = std::max(answerDelay_, verdict.delay);
  passwordCheckBusy_ = verdict.busy;
  return verdict.granted;
}

ServerObject& ServerObject::add(std::string method, Method fn) {
  // The key has to be made before the entry, because the name is moved into it on the next line.
  // Adding a name again, in whatever letter case, replaces the earlier entry.
  auto key = lower(method);
  // With nullopt for the kinds, handleCall skips both the count and the kind checks; an empty list
  // would instead mean that no arguments are accepted.
  methods_[key] = Entry{std::move(method), std::nullopt, std::move(fn), {}};
  return *this;
}

ServerObject& ServerObject::add(std::string method, std::vector<ArgKind> args, Method fn) {
  auto key = lower(method);
  methods_[key] = Entry{std::move(method), std::move(args), std::move(fn), {}};
  return *this;
}

ServerObject& ServerObject::add(std::string method, std::vector<ArgKind> args, std::size_t optionalTrailing,
                                Method fn) {
  // handleCall subtracts this number from the count of declared kinds, and an unsigned subtraction
  // below zero would wrap to a huge minimum.
  if (optionalTrailing > args.size()) {
    throw std::invalid_argument("ServerObject::add: method " + method +
                                " declares more optional arguments than arguments");
  }
  auto key = lower(method);
  methods_[key] = Entry{std::move(method), std::move(args), std::move(fn), {}, optionalTrailing};
  return *this;
}

ServerObject& ServerObject::add(std::string method, std::vector<ArgKind> args, Method fn,
                                WritingMethod write) {
  if (!fn || !write) throw std::invalid_argument("ServerObject::add: method " + method + " needs both forms");
  auto key = lower(method);
  methods_[key] = Entry{std::move(method), std::move(args), std::move(fn), std::move(write)};
  return *this;
}

bool NameLess::operator()(std::string_view a, std::string_view b) const { return lessIgnoringCase(a, b); }

const ServerObject::Entry* ServerObject::find(std::string_view method) const {
  // The map's comparison is transparent, so the name is looked up as a string_view without
  // building a lower-case string. The pointer returned refers to the entry inside the map.
  auto it = methods_.find(method);
  return it == methods_.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(std::shared_ptr<SessionManager> sessions) : sessions_(std::move(sessions)) {
  if (!sessions_) throw std::invalid_argument("Dispatcher: session manager is null");
}

ServerObject& Dispatcher::object(const std::string& name) {
  auto it = objects_.find(name);
  // The key is folded, but the object is built with the name as first given, and that spelling is
  // the one shown in logs and error texts.
  if (it == objects_.end()) it = objects_.emplace(lower(name), nullptr).first;
  auto& slot = it->second;
  if (!slot) slot = std::make_unique<ServerObject>(name);
  return *slot;
}

ConnectionId Dispatcher::openConnection(std::string peer) {
  // The atomic counter gives distinct ids to threads that open connections at the same moment,
  // without taking the mutex.
  const ConnectionId id = nextConnection_.fetch_add(1);
  // An empty peer is not stored; peerOf answers with an empty string for it just as for an unknown
  // connection.
  if (!peer.empty()) {
    std::lock_guard lock(peersMutex_);
    peers_[id] = std::move(peer);
  }
  return id;
}

void Dispatcher::closeConnection(ConnectionId connection) {
  // Done before the lock is taken, so the session manager is not called while peersMutex_ is held.
  sessions_->dropConnection(connection);
  std::lock_guard lock(peersMutex_);
  peers_.erase(connection);
}

std::string Dispatcher::peerOf(ConnectionId connection) const {
  std::lock_guard lock(peersMutex_);
  const auto it = peers_.find(connection);
  // The address is returned as a copy made under the lock, since closeConnection may erase the
  // entry right after.
  return it == peers_.end() ? std::string() : it->second;
}

std::string Dispatcher::handleText(std::string_view requestText, ConnectionId connection) {
  Outcome outcome = handle(requestText, connection);
  // This blocks the calling thread for the whole delay. A caller that serves several connections
  // on one thread can use handle and time the sending itself.
  sessions_->waitFailureDelay(outcome.delay);
  return std::move(outcome.answer);
}

Dispatcher::Outcome Dispatcher::handle(std::string_view requestText, ConnectionId connection) {
  Outcome outcome;
  // Filled in as soon as the id has been read, so that a refusal after that point can name the
  // request it answers. Until then the error answer is made without an id.
  std::optional<std::int64_t> id;
  try {
    // A call as our clients write it is read without a JSON document; anything else, and any
    // argument list the quick reader refuses, is read the slow way, which also words the fault.
    if (const std::optional<SplicedCall> spliced = spliceCall(requestText)) {
      id = spliced->id;
      // The session and the method first: a call that has neither costs no decoding.
      Resolved target = resolve(spliced->object, spliced->method, spliced->session, connection);
      std::optional<Variant> args;
      try {
        // A failure here is not yet the answer: args stays empty and control falls to the full
        // parse below, which reads the text again and reports the fault with the argument's
        // position.
        args = variantFromText(spliced->args);
      } catch (const std::exception&) {
        // Read again below.
      }
      if (args && args->kind() == VariantKind::Array) {
        // `args` is ours and not const: its elements are moved out rather than copied.
        auto& elements = const_cast<Variant::Array&>(args->arrayRef());
        // target is moved only on this path, which returns at once. The slow path resolves the
        // names afresh and does not use it.
        outcome.answer =
            handleCall(spliced->id, std::move(target), std::move(elements), connection, &outcome.delay);
        return outcome;
      }
    } else {
      // Any other shape: its head (without the arguments) is read first, so that a call with an
      // unknown session is refused before its arguments are built.
      const nlohmann::json head = parseJsonText(requestText, "request", JsonArgs::Skip);
      id = messageId(head);
      const Request headRequest = parseRequest(head, JsonArgs::Skip);
      // Called only for its exceptions; the result is dropped because handleParsed resolves again.
      // A login has no session yet and skips this.
      if (!headRequest.login)
        resolve(headRequest.call.object, headRequest.call.method, headRequest.call.session, connection);
    }
    const nlohmann::json message = parseJsonText(requestText, "request");
    id = messageId(message);
    const Request request = parseRequest(message);
    outcome.answer = handleParsed(request, connection, &outcome.delay);
  } catch (const ArgumentError& e) {
    // The codec's detail may quote the argument, which is the caller's data: it goes back to the
    // caller but not into the log.
    spdlog::info("rpc: connection {}: request {} refused: {}", connection, id ? std::to_string(*id) : "-",
                 logText(e.summary(), kLogErrorBytes));
    outcome.answer = makeErrorText(id, e.what());
  } catch (const std::exception& e) {
    spdlog::info("rpc: connection {}: request {} refused: {}", connection, id ? std::to_string(*id) : "-",
                 logText(e.what(), kLogErrorBytes));
    outcome.answer = makeErrorText(id, e.what());
  }
  return outcome;
}

std::string Dispatcher::handleParsed(const Request& request, ConnectionId connection,
                                     std::chrono::milliseconds* delay) {
  if (request.login) {
    // A refused login is answered here rather than in handle, so that it is logged as a warning
    // with the operator's code. The reason for the refusal goes into the answer but not into the
    // log.
    try {
      const SessionGrant grant = sessions_->login(request.login->operatorCode, request.login->password,
                                                  connection, delay, peerOf(connection));
      spdlog::info("rpc: connection {}: operator '{}' logged in", connection, logText(grant.operatorCode));
      nlohmann::json result = {{"session", grant.token}, {"expires", isoUtc(grant.expires)}};
      return makeResultText(request.id, std::move(result));
    } catch (const std::exception& e) {
      spdlog::warn("rpc: connection {}: login of operator '{}' refused", connection,
                   logText(request.login->operatorCode));
      return makeErrorText(request.id, e.what());
    }
  }
  const CallRequest& call = request.call;
  // The session and the method are checked before any argument is decoded.
  Resolved target = resolve(call.object, call.method, call.session, connection);
  const ServerObject::Entry& entry = *target.entry;
  std::vector<Variant> args;
  args.reserve(call.args.size());
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    try {
      args.push_back(decodeVariant(call.args[i]));
    } catch (const std::exception& e) {
      // Positions count from 1: a fault in args[1] reads "argument 2 malformed". The separate
      // exception type lets handle log the summary without the detail.
      throw ArgumentError(entry.name + ": argument " + std::to_string(i + 1) + " malformed", e.what());
    }
  }
  return handleCall(request.id, std::move(target), std::move(args), connection, delay);
}

Dispatcher::Resolved Dispatcher::resolve(std::string_view objectName, std::string_view method,
                                         std::string_view session, ConnectionId connection) const {
  Resolved target;
  // The session comes first, so a call with both a bad session and a wrong object name is told
  // about the session.
  target.operatorCode = sessions_->validate(session, connection);
  auto objectIt = objects_.find(objectName);
  if (objectIt == objects_.end()) throw CallError("unknown server object '" + std::string(objectName) + "'");
  // Plain pointers into the registry. They hold during the call because objects are registered
  // before serving starts.
  target.object = objectIt->second.get();
  target.entry = target.object->find(method);
  if (!target.entry) {
    throw CallError("unknown method '" + std::string(method) + "' of server object '" +
                    target.object->name() + "'");
  }
  return target;
}

std::string Dispatcher::handleCall(std::int64_t id, Resolved target, std::vector<Variant> args,
                                   ConnectionId connection, std::chrono::milliseconds* delay) {
  const ServerObject::Entry& entry = *target.entry;
  const std::string& objectTitle = target.object->name();
  if (entry.args) {
    const auto& kinds = *entry.args;
    // With three kinds declared and one optional, two or three arguments pass; a call with one
    // gets "expects 2 to 3 arguments, got 1".
    const std::size_t fewest = kinds.size() - entry.optionalTrailing;
    if (args.size() < fewest || args.size() > kinds.size()) {
      const std::string expected = fewest == kinds.size()
                                       ? argumentsWord(kinds.size())
                                       : std::to_string(fewest) + " to " + argumentsWord(kinds.size());
      throw CallError(entry.name + ": expects " + expected + ", got " + std::to_string(args.size()));
    }
    // The loop runs over what was sent, not over the declaration, so optional arguments left off
    // are neither checked nor filled in. The method has to look at the size of args.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!kindFits(kinds[i], args[i].kind())) {
        throw CallError(entry.name + ": argument " + std::to_string(i + 1) + ": expected " +
                        argKindName(kinds[i]) + ", got " + variantKindName(args[i].kind()));
      }
      // The argument is replaced in place: a 5 sent for a declared float reaches the method as
      // 5.0.
      if (kinds[i] == ArgKind::Float && args[i].kind() == VariantKind::Int)
        args[i] = Variant(args[i].toFloat());
    }
  }

  CallContext context(std::move(target.operatorCode), connection, objectTitle, entry.name, peerOf(connection),
                      &sessions_->passwords());
  // Whatever the method answers, a refused password check's delay comes first.
  struct DelayOut {
    const CallContext& context;
    std::chrono::milliseconds* delay;
    // A destructor covers each way out of the calls below, returns and exceptions alike. The
    // larger value wins, so a delay already recorded is not shortened. It reads context by
    // reference, which works because context is declared earlier and so destroyed later.
    ~DelayOut() {
      if (delay) *delay = std::max(*delay, context.answerDelay());
    }
  } delayOut{context, delay};
  // What a method throws is its answer; what the codec refuses of its result is worded apart.
  auto unsendable = [&](const std::exception& e) {
    spdlog::error("rpc: connection {}: result of {}.{} cannot be sent: {}", connection, objectTitle,
                  entry.name, logText(e.what(), kLogErrorBytes));
    return makeErrorText(id, entry.name + ": result cannot be sent: " + e.what());
  };
  try {
    // The writing form is preferred when a method has both; fn then serves only callers that use
    // the entry directly.
    if (entry.write) {
      // The method appends straight after the opening of the answer. If it throws midway, this
      // half-written text is dropped and an error answer is built from scratch.
      std::string out;
      beginValueResultText(out, id);
      try {
        // Only PacketError is taken as a result that cannot be sent. Other exceptions go on to the
        // outer handlers and count as the method's own failure.
        entry.write(context, args, out);
      } catch (const PacketError& e) {
        return unsendable(e);
      }
      endValueResultText(out);
      return out;
    }
    // Run outside the inner try on purpose: an exception from fn must reach the outer handler with
    // its text unchanged, while one from encoding the result is worded as unsendable.
    const Variant result = entry.fn(context, args);
    try {
      return makeValueResultText(id, result);
    } catch (const std::exception& e) {
      return unsendable(e);
    }
  } catch (const std::exception& e) {
    spdlog::info("rpc: connection {}: {}.{} failed: {}", connection, objectTitle, entry.name,
                 logText(e.what(), kLogErrorBytes));
    // The answer carries the full text of the exception; only the logged copy is shortened.
    return makeErrorText(id, e.what());
  } catch (...) {
    // handle catches std::exception alone, so anything else a method throws has to be stopped here
    // or it would leave the dispatcher without an answer.
    spdlog::error("rpc: connection {}: {}.{} threw a non-standard exception", connection, objectTitle,
                  entry.name);
    return makeErrorText(id, entry.name + ": failed with an unknown exception");
  }
}

}  // namespace dlv::rpc
