// Server side of the protocol: a registry of server objects by name ("Dlv25200.rdmManuDelivery",
// "Gam.rdmAutoriza"), each a table of methods by name, and the handling of one request message
// into one answer message.
//
// Names of objects and methods are matched ignoring letter case, as late-bound calls by name
// always were. A method may declare the kinds of its arguments; a call with another number of
// arguments, or an argument of another kind, is then answered with an error that names the method,
// the position (from 1) and the kind expected. A whole number is accepted where a float is declared
// and reaches the method as a float. Undeclared methods get their arguments as sent.
//
// Every call but a login must carry a valid session (see session.h). The text of an exception
// thrown by a method becomes the error answer unchanged: the screens parse the server error texts
// in it.
//
// Thread-safety: register every object before serving; handling is then safe from any number of
// threads at once (methods themselves must be thread-safe, or lock).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/variant.h"
#include "rpc/password_limiter.h"
#include "rpc/session.h"

namespace dlv::rpc {

struct Request;

enum class ArgKind { Any, Text, Int, Float, Date, Packet, Array, Bool };
const char* argKindName(ArgKind kind);

class CallContext {
 public:
  CallContext(std::string operatorCode, ConnectionId connection, std::string object, std::string method,
              std::string peer = {}, PasswordLimiter* passwords = nullptr)
      : operator_(std::move(operatorCode)),
        connection_(connection),
        object_(std::move(object)),
        method_(std::move(method)),
        peer_(std::move(peer)),
        passwords_(passwords) {}

  // The operator of the session the call came with.
  const std::string& operatorCode() const { return operator_; }
  ConnectionId connection() const { return connection_; }
  const std::string& objectName() const { return object_; }
  const std::string& methodName() const { return method_; }

  // Refuses (CallError) an operator argument that differs from the session's operator. Both are
  // compared as the login normalised the code (blanks at both ends and letter case ignored).
  void requireOperator(const Variant& argOperator) const;

  // The address the call came from ("" in process).
  const std::string& peer() const { return peer_; }

  // A password check of a method (Autoriza, a confirmation) through the server's one password
  // limiter, counted for `operatorCode` and the calling peer; `check` receives the normalised
  // code. A refusal's delay is waited before the call's answer is sent. True when the check ran
  // and said yes. Throws std::logic_error when the context has no limiter (a test's context).
  bool checkPassword(std::string_view operatorCode, const PasswordLimiter::Check& check);
  // How long the answer waits before it is sent (a refused password check's delay).
  std::chrono::milliseconds answerDelay() const { return answerDelay_; }
  // The last check was refused without being made: it could not get its turn in time (other
  // checks of the operator or the peer were queued), which says nothing about the password.
  bool passwordCheckBusy() const { return passwordCheckBusy_; }

 private:
  std::string operator_;
  ConnectionId connection_;
  std::string object_;
  std::string method_;
  std::string peer_;
  PasswordLimiter* passwords_;
  std::chrono::milliseconds answerDelay_{0};
  bool passwordCheckBusy_ = false;
};

// Orders names ignoring ASCII letter case, so that a name is found as sent.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using Method = std::function<Variant(CallContext&, const std::vector<Variant>& args)>;
// A method that writes its result as text, appended to `out` as variantToText would write the
// value: a large read goes from the database into the answer without building the value first.
using WritingMethod = std::function<void(CallContext&, const std::vector<Variant>& args, std::string& out)>;

class ServerObject {
 public:
  explicit ServerObject(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // A method whose arguments are passed as sent.
  ServerObject& add(std::string method, Method fn);
  // A method with declared arguments, checked before it runs.
  ServerObject& add(std::string method, std::vector<ArgKind> args, Method fn);
  // The same, where the last `optionalTrailing` arguments may be left off (a call then carries
  // fewer; the method sees only what was sent).
  ServerObject& add(std::string method, std::vector<ArgKind> args, std::size_t optionalTrailing, Method fn);
  // A method in both forms, which must give the same value: `write` answers calls, `fn` serves
  // callers inside the server (find()).
  ServerObject& add(std::string method, std::vector<ArgKind> args, Method fn, WritingMethod write);

  struct Entry {
    std::string name;
    std::optional<std::vector<ArgKind>> args;
    Method fn;
    WritingMethod write;               // may be empty
    std::size_t optionalTrailing = 0;  // how many of the last declared arguments may be left off
  };
  const Entry* find(std::string_view method) const;

 private:
  std::string name_;
  std::map<std::string, Entry, NameLess> methods_;  // key: name in lower case
};

class Dispatcher {
 public:
  explicit Dispatcher(std::shared_ptr<SessionManager> sessions);

  // Registers (or returns the registered) object.
  ServerObject& object(const std::string& name);

  // A new connection's id; its sessions end with closeConnection. `peer` is the address it comes
  // from (without the port), whose failed password checks are counted together.
  ConnectionId openConnection(std::string peer = {});
  void closeConnection(ConnectionId connection);

  // One request text into one answer text; never throws for anything the peer sent. A refused
  // login's delay is waited here.
  std::string handleText(std::string_view requestText, ConnectionId connection);

  // The same, but a refused login's delay is returned rather than waited: the answer is to be
  // sent once it has passed.
  struct Outcome {
    std::string answer;
    std::chrono::milliseconds delay{0};
  };
  Outcome handle(std::string_view requestText, ConnectionId connection);

  SessionManager& sessions() { return *sessions_; }

 private:
  std::string handleParsed(const Request& request, ConnectionId connection, std::chrono::milliseconds* delay);

  // The session's operator and the method a call names; throws CallError for an unknown session,
  // object or method.
  struct Resolved {
    std::string operatorCode;
    const ServerObject* object = nullptr;
    const ServerObject::Entry* entry = nullptr;
  };
  Resolved resolve(std::string_view objectName, std::string_view method, std::string_view session,
                   ConnectionId connection) const;
  // Checks the arguments against the method's declaration, runs it and words its answer.
  std::string handleCall(std::int64_t id, Resolved target, std::vector<Variant> args, ConnectionId connection,
                         std::chrono::milliseconds* delay);
  std::string peerOf(ConnectionId connection) const;

  std::shared_ptr<SessionManager> sessions_;
  std::map<std::string, std::unique_ptr<ServerObject>, NameLess> objects_;  // key: name in lower case
  std::atomic<ConnectionId> nextConnection_{1};
  mutable std::mutex peersMutex_;
  std::map<ConnectionId, std::string> peers_;
};

}  // namespace dlv::rpc
