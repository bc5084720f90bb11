#include "rpc/messages.h"

#include <charconv>

#include "core/packet_codec.h"
#include "rpc/errors.h"

namespace dlv::rpc {

using nlohmann::json;

namespace {

const json& member(const json& object, const char* name, json::value_t type, const char* typeName,
                   const char* where) {
  auto it = object.find(name);
  if (it == object.end() || it->type() != type) {
    throw ProtocolError(std::string("malformed ") + where + ": member '" + name + "' missing or not " +
                        typeName);
  }
  return *it;
}

void refuseOtherMembers(const json& object, std::initializer_list<const char*> allowed, const char* where) {
  for (const auto& item : object.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || item.key() == name;
    if (!known)
      throw ProtocolError(std::string("malformed ") + where + ": unexpected member '" + item.key() + "'");
  }
}

}  // namespace

json parseJsonText(std::string_view text, std::string_view what) {
  if (text.empty()) throw ProtocolError(std::string(what) + " is empty");
  try {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxJsonDepth) {
        throw ProtocolError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      }
      return true;
    });
  } catch (const ProtocolError& e) {
    throw ProtocolError(std::string(what) + " refused: " + e.what());
  } catch (const json::parse_error& e) {
    // Only the position: the parser's own text quotes the input, which may hold a password.
    throw ProtocolError(std::string(what) + " is not JSON: syntax error at byte " + std::to_string(e.byte));
  } catch (const json::exception& e) {
    throw ProtocolError(std::string(what) + " is not JSON (error " + std::to_string(e.id) + ")");
  }
}

std::optional<std::int64_t> messageId(const json& message) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find("id");
  if (it == message.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

Request parseRequest(const json& message) {
  if (!message.is_object()) throw ProtocolError("malformed request: not a JSON object");
  Request request;
  const auto id = messageId(message);
  if (!id) throw ProtocolError("malformed request: member 'id' missing or not a whole number");
  request.id = *id;
  if (message.contains("login")) {
    refuseOtherMembers(message, {"id", "login"}, "login");
    const json& login = member(message, "login", json::value_t::object, "an object", "login");
    refuseOtherMembers(login, {"operator", "password"}, "login");
    LoginRequest l;
    l.operatorCode = member(login, "operator", json::value_t::string, "a text", "login").get<std::string>();
    l.password = member(login, "password", json::value_t::string, "a text", "login").get<std::string>();
    request.login = std::move(l);
    return request;
  }
  refuseOtherMembers(message, {"id", "object", "method", "session", "args"}, "request");
  request.call.object =
      member(message, "object", json::value_t::string, "a text", "request").get<std::string>();
  request.call.method =
      member(message, "method", json::value_t::string, "a text", "request").get<std::string>();
  request.call.session =
      member(message, "session", json::value_t::string, "a text", "request").get<std::string>();
  request.call.args = member(message, "args", json::value_t::array, "an array", "request");
  return request;
}

std::string dumpJson(const json& value) {
  // Texts from exceptions may hold bytes that are not UTF-8; they are replaced rather than lost.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string makeCallText(std::int64_t id, std::string_view object, std::string_view method,
                         std::string_view session, const std::vector<Variant>& args) {
  json encodedArgs = json::array();
  for (std::size_t i = 0; i < args.size(); ++i) {
    try {
      encodedArgs.push_back(encodeVariant(args[i]));
    } catch (const std::exception& e) {
      throw ProtocolError("argument " + std::to_string(i + 1) + " of " + std::string(method) +
                          " cannot be sent: " + e.what());
    }
  }
  json message = {{"id", id},
                  {"object", std::string(object)},
                  {"method", std::string(method)},
                  {"session", std::string(session)},
                  {"args", std::move(encodedArgs)}};
  return dumpJson(message);
}

std::string makeLoginText(std::int64_t id, std::string_view operatorCode, std::string_view password) {
  json message = {{"id", id},
                  {"login", {{"operator", std::string(operatorCode)}, {"password", std::string(password)}}}};
  return dumpJson(message);
}

std::string makeResultText(std::optional<std::int64_t> id, json result) {
  json message = json::object();
  message["id"] = id ? json(*id) : json(nullptr);
  message["result"] = std::move(result);
  return dumpJson(message);
}

std::string makeErrorText(std::optional<std::int64_t> id, std::string_view error) {
  json message = {{"id", id ? json(*id) : json(nullptr)}, {"error", std::string(error)}};
  return dumpJson(message);
}

std::string makeValueResultText(std::int64_t id, const Variant& value) {
  const std::string valueText = variantToText(value);
  std::string out;
  out.reserve(valueText.size() + 40);
  out += "{\"id\":";
  out += std::to_string(id);
  out += ",\"result\":";
  out += valueText;
  out += '}';
  return out;
}

namespace {

// The value text of an answer shaped exactly {"id":<digits>,"result":<value>}, as written above.
// The value is not checked here: the codec reads it and refuses anything that is not one value.
bool spliceResult(std::string_view text, std::int64_t& id, std::string_view& value) {
  constexpr std::string_view head = "{\"id\":";
  constexpr std::string_view middle = ",\"result\":";
  if (!text.starts_with(head) || !text.ends_with('}')) return false;
  std::size_t pos = head.size();
  const std::size_t digitsStart = pos;
  if (pos < text.size() && text[pos] == '-') ++pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  const auto [end, ec] = std::from_chars(text.data() + digitsStart, text.data() + pos, id);
  if (ec != std::errc() || end != text.data() + pos) return false;
  if (text.substr(pos, middle.size()) != middle) return false;
  pos += middle.size();
  if (pos >= text.size() - 1) return false;
  value = text.substr(pos, text.size() - 1 - pos);
  return true;
}

Variant valueFromText(std::string_view value) {
  constexpr std::string_view packetHead = "{\"$packet\":";
  if (value.starts_with(packetHead) && value.ends_with('}')) {
    // Packets take the codec's quicker reader.
    return Variant(packetFromText(value.substr(packetHead.size(), value.size() - packetHead.size() - 1)));
  }
  return variantFromText(value);
}

}  // namespace

CallAnswer parseCallAnswer(std::string_view text) {
  CallAnswer answer;
  std::int64_t id = 0;
  std::string_view value;
  if (spliceResult(text, id, value)) {
    try {
      answer.id = id;
      answer.value = valueFromText(value);
      return answer;
    } catch (const std::exception&) {
      // Read again below, where the fault gets its precise words.
    }
  }
  Answer slow = parseAnswer(text);
  answer.id = slow.id;
  answer.error = std::move(slow.error);
  if (!answer.error) {
    try {
      answer.value = decodeVariant(std::move(slow.result));
    } catch (const std::exception& e) {
      throw ProtocolError(std::string("result malformed: ") + e.what());
    }
  }
  return answer;
}

Answer parseAnswer(std::string_view text) {
  json message = parseJsonText(text, "answer");
  if (!message.is_object()) throw ProtocolError("malformed answer: not a JSON object");
  Answer answer;
  answer.id = messageId(message);
  auto error = message.find("error");
  auto result = message.find("result");
  if (error != message.end()) {
    if (!error->is_string()) throw ProtocolError("malformed answer: member 'error' is not a text");
    answer.error = error->get<std::string>();
  } else if (result != message.end()) {
    answer.result = std::move(*result);
  } else {
    throw ProtocolError("malformed answer: neither 'result' nor 'error'");
  }
  return answer;
}

}  // namespace dlv::rpc
