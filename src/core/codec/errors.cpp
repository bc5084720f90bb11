#include "core/codec/errors.h"

#include <cmath>

#include "core/codec/common.h"
#include "core/utf8.h"

namespace dlv::codec {

using nlohmann::json;

[[noreturn]] void fail(std::string path, std::string what) {
  throw Failure{std::move(path), std::move(what)};
}

void prefixPath(Failure& f, const std::string& outer) {
  if (f.path.empty())
    f.path = outer;
  else if (f.path.front() == '[')
    f.path = outer + f.path;
  else
    f.path = outer + "." + f.path;
}

std::string indexPath(const char* member, std::size_t index) {
  return std::string(member) + "[" + std::to_string(index) + "]";
}

std::string cellPath(const char* part, std::size_t row, const FieldDef& field) {
  return indexPath(part, row) + " field '" + field.name + "' (" + fieldTypeName(field.type) + ")";
}

std::string message(const char* subject, const Failure& f) {
  return std::string(subject) + (f.path.empty() ? "" : " at " + f.path) + ": " + f.what;
}

std::string shortened(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

std::string describe(const json& j) {
  switch (j.type()) {
    case json::value_t::array:
      return "an array of " + std::to_string(j.size());
    case json::value_t::object:
      return "an object";
    case json::value_t::string:
      // replace: a document built in memory may hold bytes that are not UTF-8
      return "text " + shortened(j.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    case json::value_t::null:
      return "null";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number " + j.dump();
    default:
      return std::string("a JSON ") + j.type_name();
  }
}

void requireUtf8(std::string_view text, const std::string& path) {
  const std::size_t bad = firstInvalidUtf8(text);
  if (bad != std::string_view::npos)
    fail(path,
         "text is not valid UTF-8 (byte " + std::to_string(bad) + " of " + std::to_string(text.size()) + ")");
}

std::string dateText(DateTime d, const std::string& path) {
  if (!dateInRange(d))
    fail(path,
         "date-time of " + std::to_string(d.millis()) + " ms since 1970 lies outside the years 0000-9999");
  return d.hasTime() ? d.toIso() : d.toIsoDate();
}

double finiteFloat(double v, const std::string& path) {
  if (!std::isfinite(v))
    fail(path, std::isnan(v) ? "NaN cannot be sent" : "an infinite float cannot be sent");
  return v;
}

std::string withArticle(const char* name) {
  return (std::string_view("aeiou").find(name[0]) != std::string_view::npos ? "an " : "a ") +
         std::string(name);
}

json parseText(std::string_view text, const char* subject) {
  // The JSON reader takes a NUL byte for the end of the input and would accept what follows it;
  // JSON text holds none (a text carries it escaped).
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw PacketError(std::string(subject) + ": malformed JSON: a NUL byte at " + std::to_string(nul));
  }
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // parse_error for the syntax, out_of_range for a number too large for a double
    throw PacketError(std::string(subject) + ": malformed JSON: " + e.what());
  }
}

}  // namespace dlv::codec
