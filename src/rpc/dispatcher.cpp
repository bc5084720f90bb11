#include "rpc/dispatcher.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "core/packet_codec.h"
#include "rpc/errors.h"
#include "rpc/messages.h"

namespace dlv::rpc {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

bool kindFits(ArgKind expected, VariantKind got) {
  switch (expected) {
    case ArgKind::Any:
      return true;
    case ArgKind::Text:
      return got == VariantKind::Text;
    case ArgKind::Int:
      return got == VariantKind::Int;
    case ArgKind::Float:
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
  const std::string given =
      argOperator.kind() == VariantKind::Text ? argOperator.textRef() : argOperator.toText();
  if (trimmed(given) != trimmed(operator_)) {
    throw CallError(method_ + ": operator '" + trimmed(given) + "' differs from the operator of the session");
  }
}

ServerObject& ServerObject::add(std::string method, Method fn) {
  auto key = lower(method);
  methods_[key] = Entry{std::move(method), std::nullopt, std::move(fn)};
  return *this;
}

ServerObject& ServerObject::add(std::string method, std::vector<ArgKind> args, Method fn) {
  auto key = lower(method);
  methods_[key] = Entry{std::move(method), std::move(args), std::move(fn)};
  return *this;
}

const ServerObject::Entry* ServerObject::find(std::string_view method) const {
  auto it = methods_.find(lower(method));
  return it == methods_.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(std::shared_ptr<SessionManager> sessions) : sessions_(std::move(sessions)) {
  if (!sessions_) throw std::invalid_argument("Dispatcher: session manager is null");
}

ServerObject& Dispatcher::object(const std::string& name) {
  auto& slot = objects_[lower(name)];
  if (!slot) slot = std::make_unique<ServerObject>(name);
  return *slot;
}

ConnectionId Dispatcher::openConnection() { return nextConnection_.fetch_add(1); }

void Dispatcher::closeConnection(ConnectionId connection) { sessions_->dropConnection(connection); }

std::string Dispatcher::handleText(std::string_view requestText, ConnectionId connection) {
  Outcome outcome = handle(requestText, connection);
  sessions_->waitFailureDelay(outcome.delay);
  return std::move(outcome.answer);
}

Dispatcher::Outcome Dispatcher::handle(std::string_view requestText, ConnectionId connection) {
  Outcome outcome;
  std::optional<std::int64_t> id;
  try {
    const nlohmann::json message = parseJsonText(requestText, "request");
    id = messageId(message);
    const Request request = parseRequest(message);
    outcome.answer = handleParsed(request, connection, &outcome.delay);
  } catch (const ArgumentError& e) {
    // The codec's detail may quote the argument, which is the caller's data: it goes back to the
    // caller but not into the log.
    spdlog::info("rpc: connection {}: request {} refused: {}", connection, id ? std::to_string(*id) : "-",
                 e.summary());
    outcome.answer = makeErrorText(id, e.what());
  } catch (const std::exception& e) {
    spdlog::info("rpc: connection {}: request {} refused: {}", connection, id ? std::to_string(*id) : "-",
                 e.what());
    outcome.answer = makeErrorText(id, e.what());
  }
  return outcome;
}

std::string Dispatcher::handleParsed(const Request& request, ConnectionId connection,
                                     std::chrono::milliseconds* delay) {
  if (request.login) {
    try {
      const SessionGrant grant =
          sessions_->login(request.login->operatorCode, request.login->password, connection, delay);
      spdlog::info("rpc: connection {}: operator '{}' logged in", connection, grant.operatorCode);
      nlohmann::json result = {{"session", grant.token}, {"expires", isoUtc(grant.expires)}};
      return makeResultText(request.id, std::move(result));
    } catch (const std::exception& e) {
      spdlog::warn("rpc: connection {}: login of operator '{}' refused", connection,
                   request.login->operatorCode);
      return makeErrorText(request.id, e.what());
    }
  }
  const CallRequest& call = request.call;
  const std::string operatorCode = sessions_->validate(call.session, connection);

  auto objectIt = objects_.find(lower(call.object));
  if (objectIt == objects_.end()) throw CallError("unknown server object '" + call.object + "'");
  const ServerObject& object = *objectIt->second;
  const ServerObject::Entry* entry = object.find(call.method);
  if (!entry)
    throw CallError("unknown method '" + call.method + "' of server object '" + object.name() + "'");

  std::vector<Variant> args;
  args.reserve(call.args.size());
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    try {
      args.push_back(decodeVariant(call.args[i]));
    } catch (const std::exception& e) {
      throw ArgumentError(entry->name + ": argument " + std::to_string(i + 1) + " malformed", e.what());
    }
  }
  if (entry->args) {
    const auto& kinds = *entry->args;
    if (args.size() != kinds.size()) {
      throw CallError(entry->name + ": expects " + argumentsWord(kinds.size()) + ", got " +
                      std::to_string(args.size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!kindFits(kinds[i], args[i].kind())) {
        throw CallError(entry->name + ": argument " + std::to_string(i + 1) + ": expected " +
                        argKindName(kinds[i]) + ", got " + variantKindName(args[i].kind()));
      }
      if (kinds[i] == ArgKind::Float && args[i].kind() == VariantKind::Int)
        args[i] = Variant(args[i].toFloat());
    }
  }

  CallContext context(operatorCode, connection, object.name(), entry->name);
  Variant result;
  try {
    result = entry->fn(context, args);
  } catch (const std::exception& e) {
    spdlog::info("rpc: connection {}: {}.{} failed: {}", connection, object.name(), entry->name, e.what());
    return makeErrorText(request.id, e.what());
  } catch (...) {
    spdlog::error("rpc: connection {}: {}.{} threw a non-standard exception", connection, object.name(),
                  entry->name);
    return makeErrorText(request.id, entry->name + ": failed with an unknown exception");
  }
  try {
    return makeValueResultText(request.id, result);
  } catch (const std::exception& e) {
    spdlog::error("rpc: connection {}: result of {}.{} cannot be sent: {}", connection, object.name(),
                  entry->name, e.what());
    return makeErrorText(request.id, entry->name + ": result cannot be sent: " + e.what());
  }
}

}  // namespace dlv::rpc
