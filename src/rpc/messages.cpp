#include "rpc/messages.h"

#include <charconv>
#include <cstdint>

#include "core/packet_codec.h"
#include "rpc/errors.h"

namespace dlv::rpc {

using nlohmann::json;

namespace {

// Returns a reference into `object`, which must outlive the use of it. The type has to match
// exactly, without conversion: when a text is asked for, null or a number is refused just like a
// missing member.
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

json parseJsonText(std::string_view text, std::string_view what, JsonArgs args) {
  if (text.empty()) throw ProtocolError(std::string(what) + " is empty");
  // The JSON reader takes a NUL byte for the end of the input and would accept what follows it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw ProtocolError(std::string(what) + " is not JSON: a NUL byte at byte " + std::to_string(nul));
  }
  try {
    // The parser reports a level's opening at the depth outside it: the n-th level opens at n - 1.
    return json::parse(text, [args](int depth, json::parse_event_t event, json& parsed) {
      if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
          depth >= kMaxJsonDepth) {
        throw ProtocolError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      }
      if (args == JsonArgs::Skip && event == json::parse_event_t::key && depth == 1 && parsed == "args")
        return false;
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
  // An id beyond the signed 64-bit range would come back wrapped: it is no id.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return std::nullopt;
  return it->get<std::int64_t>();
}

Request parseRequest(const json& message, JsonArgs args) {
  if (!message.is_object()) throw ProtocolError("malformed request: not a JSON object");
  Request request;
  const auto id = messageId(message);
  if (!id) {
    throw ProtocolError("malformed request: member 'id' missing or not a whole number from -2^63 to 2^63-1");
  }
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
  if (args == JsonArgs::Keep)
    request.call.args = member(message, "args", json::value_t::array, "an array", "request");
  return request;
}

std::string dumpJson(const json& value) {
  // Texts from exceptions may hold bytes that are not UTF-8; they are replaced rather than lost.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// A text that JSON carries as it is: printable ASCII without quote or backslash. Anything else
// (escapes, UTF-8) goes through the JSON writer, which also replaces bytes that are not UTF-8.
bool plainText(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

void appendJsonString(std::string& out, std::string_view text) {
  // The quick branch adds the quotes itself, while dumpJson brings its own: GetDelivery is copied
  // between quotes, and a"b comes out of the writer as "a\"b".
  if (plainText(text)) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += dumpJson(json(std::string(text)));
  }
}

}  // namespace

std::string makeCallText(std::int64_t id, std::string_view object, std::string_view method,
                         std::string_view session, const std::vector<Variant>& args) {
  // Written straight as text: a call is small and this runs once per call on the client.
  std::string out;
  out.reserve(64 + object.size() + method.size() + session.size() + 16 * args.size());
  out += "{\"id\":";
  out += std::to_string(id);
  out += ",\"object\":";
  appendJsonString(out, object);
  out += ",\"method\":";
  appendJsonString(out, method);
  out += ",\"session\":";
  appendJsonString(out, session);
  out += ",\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ',';
    try {
      out += variantToText(args[i]);
    } catch (const std::exception& e) {
      throw ProtocolError("argument " + std::to_string(i + 1) + " of " + std::string(method) +
                          " cannot be sent: " + e.what());
    }
  }
  out += "]}";
  return out;
}

std::string makeLoginText(std::int64_t id, std::string_view operatorCode, std::string_view password) {
  json message = {{"id", id},
                  {"login", {{"operator", std::string(operatorCode)}, {"password", std::string(password)}}}};
  return dumpJson(message);
}

std::string makeResultText(std::optional<std::int64_t> id, json result) {
  json message = json::object();
  // An absent id is written as null, which sends the reader the slow way. Keys are written in
  // alphabetical order, so "id" comes before "result", as spliceResult expects.
  message["id"] = id ? json(*id) : json(nullptr);
  message["result"] = std::move(result);
  return dumpJson(message);
}

std::string makeErrorText(std::optional<std::int64_t> id, std::string_view error) {
  // Alphabetical order puts "error" ahead of "id", so spliceResult turns this text down at its
  // first test and parseAnswer reads it.
  json message = {{"id", id ? json(*id) : json(nullptr)}, {"error", std::string(error)}};
  return dumpJson(message);
}

void beginValueResultText(std::string& out, std::int64_t id) {
  out += "{\"id\":";
  out += std::to_string(id);
  out += ",\"result\":";
}

void endValueResultText(std::string& out) { out += '}'; }

std::string makeValueResultText(std::int64_t id, const Variant& value) {
  const std::string valueText = variantToText(value);
  std::string out;
  // 40 covers what surrounds the value: 6 characters before the id, up to 20 for the id, 10
  // between id and value and 1 closing brace make 37.
  out.reserve(valueText.size() + 40);
  beginValueResultText(out, id);
  out += valueText;
  endValueResultText(out);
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
  // No digits, a lone minus sign or a number beyond 64 bits fails here, and the slow reader takes
  // over.
  if (ec != std::errc() || end != text.data() + pos) return false;
  if (text.substr(pos, middle.size()) != middle) return false;
  pos += middle.size();
  // Refuses an empty value, and keeps the subtraction below from wrapping round.
  if (pos >= text.size() - 1) return false;
  // For {"id":7,"result":5} the head ends at 6, the id at 7 and the middle at 17. The text has 19
  // characters, so the value is 19 - 1 - 17 = 1 character long: 5.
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

namespace {

// Reads `"name":"<plain text>"` at `pos`, a member as makeCallText writes it.
bool splicePlainMember(std::string_view text, std::size_t& pos, std::string_view name,
                       std::string_view& value) {
  // The order of these tests matters: substr throws when it starts past the end, and each match
  // proves that the next start still lies within the text.
  if (text.substr(pos, 1) != "\"" || text.substr(pos + 1, name.size()) != name ||
      text.substr(pos + 1 + name.size(), 3) != "\":\"") {
    return false;
  }
  pos += name.size() + 4;
  // The first quote is taken as the end. With an escaped quote that cuts just after the backslash,
  // which plainText then refuses, so no shortened value gets through.
  const std::size_t end = text.find('"', pos);
  if (end == std::string_view::npos) return false;
  value = text.substr(pos, end - pos);
  if (!plainText(value)) return false;
  pos = end + 1;
  return true;
}

}  // namespace

std::optional<SplicedCall> spliceCall(std::string_view text) {
  constexpr std::string_view head = "{\"id\":";
  if (!text.starts_with(head) || !text.ends_with("]}")) return std::nullopt;
  // The views set below point into `text`, so the caller must keep it alive while using them.
  SplicedCall call;
  std::size_t pos = head.size();
  const std::size_t digitsStart = pos;
  if (pos < text.size() && text[pos] == '-') ++pos;
  const std::size_t firstDigit = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  // JSON allows no leading zeros; such a text goes the slow way and is refused there.
  if (pos - firstDigit > 1 && text[firstDigit] == '0') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data() + digitsStart, text.data() + pos, call.id);
  if (ec != std::errc() || end != text.data() + pos) return std::nullopt;
  const auto comma = [&] {
    if (text.substr(pos, 1) != ",") return false;
    ++pos;
    return true;
  };
  // A failed step may leave `pos` moved on, which does not matter because the whole attempt ends
  // there.
  if (!comma() || !splicePlainMember(text, pos, "object", call.object) || !comma() ||
      !splicePlainMember(text, pos, "method", call.method) || !comma() ||
      !splicePlainMember(text, pos, "session", call.session) || !comma()) {
    return std::nullopt;
  }
  constexpr std::string_view argsHead = "\"args\":[";
  if (text.substr(pos, argsHead.size()) != argsHead) return std::nullopt;
  pos += argsHead.size() - 1;  // the array's own bracket belongs to the value
  // Leaves off the object's own closing brace: a text ending in "args":[1]} gives [1], and a call
  // without arguments gives [].
  call.args = text.substr(pos, text.size() - 1 - pos);
  return call;
}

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
      // The codec's errors become ProtocolError, the type on which TNetConnection closes the link.
      throw ProtocolError(std::string("result malformed: ") + e.what());
    }
  }
  return answer;
}

Answer parseAnswer(std::string_view text) {
  json message = parseJsonText(text, "answer");
  if (!message.is_object()) throw ProtocolError("malformed answer: not a JSON object");
  Answer answer;
  // Stays empty for an answer whose id is null; matching the id to the request is left to the
  // caller.
  answer.id = messageId(message);
  auto error = message.find("error");
  auto result = message.find("result");
  // When both members are present, the error wins.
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
