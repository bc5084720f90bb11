// The writer that builds a json document, for callers that embed values in a larger message.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/codec/common.h"
#include "core/codec/errors.h"
#include "core/utf8.h"

namespace dlv::codec {

using nlohmann::json;

// The encoder is written once against a writer: DocumentWriter builds a json document (for callers
// that embed values in a larger message), TextWriter appends JSON text directly, which saves building
// the document only to print it. Both see the same checks in the same order, so they refuse the same
// values with the same words.

class DocumentWriter {
 public:
  json result;
  void beginObject() { open(json::object()); }
  void beginArray(std::size_t expected) {
    json& array = open(json::array());
    array.get_ref<json::array_t&>().reserve(expected);
  }
  void expect(std::size_t) {}
  void key(const char* name) { key_ = name; }
  void endObject() { stack_.pop_back(); }
  void endArray() { stack_.pop_back(); }
  void null() { put(nullptr); }
  void boolean(bool v) { put(v); }
  void integer(std::int64_t v) { put(v); }
  void floating(double v) { put(v); }
  void text(const char* v) { put(json(v)); }
  void text(const std::string& v) { put(json(v)); }
  void text(std::string&& v) { put(json(std::move(v))); }
  bool utf8Text(const std::string& v) {
    if (firstInvalidUtf8(v) != std::string_view::npos) return false;
    text(v);
    return true;
  }
  void date(DateTime d) { put(json(d.hasTime() ? d.toIso() : d.toIsoDate())); }
  void blob(std::string_view bytes) { put(json(base64Encode(bytes))); }

 private:
  json& open(json&& container) {
    json& slot = put(std::move(container));
    stack_.push_back(&slot);
    return slot;
  }
  json& put(json&& value) {
    if (stack_.empty()) return result = std::move(value);
    json& top = *stack_.back();
    if (top.is_array()) {
      auto& array = top.get_ref<json::array_t&>();
      array.push_back(std::move(value));
      return array.back();
    }
    return top[key_] = std::move(value);
  }
  // Open containers; a pointer into a parent stays valid because nothing is added to the parent
  // while its child is open.
  std::vector<json*> stack_;
  const char* key_ = "";
};

}  // namespace dlv::codec
