// The codec's error paths. Failures inside the codec travel as a Failure (a path and what is
// wrong) and become a PacketError at the public functions (guarded), so each level only adds its
// own part of the path ("[2]", "$packet", "rows[3] field 'NUMERO' (string)") and error texts cost
// nothing until used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "core/packet_codec.h"

namespace dlv::codec {

struct Failure {
  std::string path;
  std::string what;
};

[[noreturn]] void fail(std::string path, std::string what);

void prefixPath(Failure& f, const std::string& outer);
std::string indexPath(const char* member, std::size_t index);
std::string cellPath(const char* part, std::size_t row, const FieldDef& field);
std::string message(const char* subject, const Failure& f);
// Cuts a text for an error message without splitting a UTF-8 sequence.
std::string shortened(std::string text, std::size_t limit = 40);
// "an array of 3", "text \"abc\"", "number 2.5": a JSON value as an error message names it.
std::string describe(const nlohmann::json& j);
void requireUtf8(std::string_view text, const std::string& path);
// The ISO text of a date the codec can write, or a failure at path.
std::string dateText(DateTime d, const std::string& path);
double finiteFloat(double v, const std::string& path);
// "an update row", "a float field": the article for the names the messages use.
std::string withArticle(const char* name);

template <class F>
auto guarded(const char* subject, F&& body) {
  try {
    return body();
  } catch (const Failure& f) {
    throw PacketError(message(subject, f));
  } catch (const nlohmann::json::exception& e) {
    // Not expected once the checks above passed; reported with the subject rather than as a bare library
    // error.
    throw PacketError(std::string(subject) + ": " + e.what());
  }
}

// The document of a JSON text; a PacketError naming `subject` when it is malformed.
nlohmann::json parseText(std::string_view text, const char* subject);

}  // namespace dlv::codec
