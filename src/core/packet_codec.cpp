// JSON codec of values and data packets; the shapes are described in packet_codec.h. The pieces
// live in codec/: the error paths, the two writers and the encoder written against them, the
// document reader, and the text readers that build no document.
#include "core/packet_codec.h"

#include <utility>

#include "core/codec/document_reader.h"
#include "core/codec/document_writer.h"
#include "core/codec/errors.h"
#include "core/codec/text_reader.h"
#include "core/codec/text_writer.h"
#include "core/codec/value_writer.h"

namespace dlv {

using codec::DocumentWriter;
using codec::fastPacketFromText;
using codec::fastVariantFromText;
using codec::guarded;
using codec::parseText;
using codec::TextWriter;

// Builds the document in a local writer. `w.result` is a member, so a plain return would copy the
// whole tree; the move hands it over.
nlohmann::json encodeVariant(const Variant& value) {
  return guarded("cannot encode value", [&] {
    DocumentWriter w;
    writeValue(w, value, 0);
    return std::move(w.result);
  });
}

Variant decodeVariant(const nlohmann::json& document) {
  return guarded("cannot decode value", [&] { return codec::readValueDocument(document); });
}

// Takes the same path as the const overload, but here `document` is a non-const lvalue inside the
// lambda, which is what lets the reader take texts out of it. The caller's document is not to be
// relied on afterwards.
Variant decodeVariant(nlohmann::json&& document) {
  return guarded("cannot decode value", [&] { return codec::readValueDocument(document); });
}

nlohmann::json encodePacket(const DataPacket& packet) {
  return guarded("cannot encode data packet", [&] {
    DocumentWriter w;
    writePacket(w, packet);
    return std::move(w.result);
  });
}

DataPacket decodePacket(const nlohmann::json& document) {
  return guarded("cannot decode data packet", [&] { return codec::readPacketDocument(document); });
}

DataPacket decodePacket(nlohmann::json&& document) {
  return guarded("cannot decode data packet", [&] { return codec::readPacketDocument(document); });
}

std::string packetToText(const DataPacket& packet) {
  return guarded("cannot encode data packet", [&] {
    std::string out;
    TextWriter w(out);
    writePacket(w, packet);
    // The text is complete only after finish(), so it has to run before `out` is returned.
    w.finish();
    return out;
  });
}

// Two steps: the fast reader builds no document and gives an empty result for a text it does not
// take. That text is then parsed in full, and the document decoder either accepts it or raises the
// error, so an empty result here is not yet a refusal.
DataPacket packetFromText(std::string_view text) {
  if (auto packet = fastPacketFromText(text)) return std::move(*packet);
  return decodePacket(parseText(text, "cannot decode data packet"));
}

std::string variantToText(const Variant& value) {
  return guarded("cannot encode value", [&] {
    std::string out;
    TextWriter w(out);
    writeValue(w, value, 0);
    w.finish();
    return out;
  });
}

// Falls back in the same way as packetFromText: only the document path decides that a text is
// malformed.
Variant variantFromText(std::string_view text) {
  if (auto value = fastVariantFromText(text)) return std::move(*value);
  return decodeVariant(parseText(text, "cannot decode value"));
}

}  // namespace dlv
