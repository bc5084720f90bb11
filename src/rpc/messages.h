// The JSON messages carried in frames, and their parsing. Shapes:
//   call    {"id":7,"object":"Dlv25200.rdmManuDelivery","method":"GetDelivery","session":"<token>",
//            "args":[...]}
//   login   {"id":1,"login":{"operator":"C","password":"P"}}
//   answer  {"id":7,"result":<value>}  or  {"id":7,"error":"text"}
// Values are in the tagged form of core/packet_codec.h. No other members are accepted.
// Parsing throws ProtocolError with a text that names what is wrong. Thread-safe: no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/variant.h"

namespace dlv::rpc {

// Deeper JSON than this is refused while parsing, before any value is built from it.
inline constexpr int kMaxJsonDepth = 100;

struct LoginRequest {
  std::string operatorCode;
  std::string password;
};

struct CallRequest {
  std::string object;
  std::string method;
  std::string session;
  nlohmann::json args;  // a JSON array, decoded by the dispatcher so that it can name the argument
};

struct Request {
  std::int64_t id = 0;
  std::optional<LoginRequest> login;  // set for a login, else `call` holds the call
  CallRequest call;
};

// Parses JSON text, refusing malformed text and nesting deeper than kMaxJsonDepth. With
// JsonArgs::Skip the top-level member "args" is read over but not kept (a request's head).
enum class JsonArgs { Keep, Skip };
nlohmann::json parseJsonText(std::string_view text, std::string_view what, JsonArgs args = JsonArgs::Keep);

// The id of a message when it has a whole-number one (used to answer a request that is otherwise
// malformed).
std::optional<std::int64_t> messageId(const nlohmann::json& message);

Request parseRequest(const nlohmann::json& message, JsonArgs args = JsonArgs::Keep);

// A call request shaped exactly as makeCallText writes it, its texts plain (no escapes), read
// without building a JSON document. `args` is the text of the argument array, not yet checked.
// Any other request gives nothing and is read with parseJsonText and parseRequest.
struct SplicedCall {
  std::int64_t id = 0;
  std::string_view object;
  std::string_view method;
  std::string_view session;
  std::string_view args;
};
std::optional<SplicedCall> spliceCall(std::string_view text);

std::string dumpJson(const nlohmann::json& json);

std::string makeCallText(std::int64_t id, std::string_view object, std::string_view method,
                         std::string_view session, const std::vector<Variant>& args);
std::string makeLoginText(std::int64_t id, std::string_view operatorCode, std::string_view password);
std::string makeResultText(std::optional<std::int64_t> id, nlohmann::json result);
// An answer whose result is a value, written straight as text (no JSON document on the way).
// Throws PacketError for a value the codec refuses.
std::string makeValueResultText(std::int64_t id, const Variant& value);
// The same answer written in place: the text before the value, then (after the value's text was
// appended) the text after it.
void beginValueResultText(std::string& out, std::int64_t id);
void endValueResultText(std::string& out);
std::string makeErrorText(std::optional<std::int64_t> id, std::string_view error);

struct Answer {
  std::optional<std::int64_t> id;
  std::optional<std::string> error;  // set for an error answer
  nlohmann::json result;             // the raw result, for a result answer
};
Answer parseAnswer(std::string_view text);

// The answer to a call: its id and either the error text or the decoded value. The answer as this
// server writes it is read without building a JSON document; any other well-formed answer the slow
// way, which also words what is wrong with a malformed one (ProtocolError).
struct CallAnswer {
  std::optional<std::int64_t> id;
  std::optional<std::string> error;
  Variant value;
};
CallAnswer parseCallAnswer(std::string_view text);

}  // namespace dlv::rpc
