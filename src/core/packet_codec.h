// JSON codec of values and data packets, as they travel between client and server.
//
// A Variant in a generic position (an argument, a result) is self-describing: null, booleans,
// whole numbers, floats, texts and arrays are plain JSON; every JSON object is a tagged value:
// {"$date":"2026-12-18T10:30:00"}, {"$blob":"<base64>"}, {"$packet":{...}}.
// Inside a packet the field types tell how each cell reads (the exact shape is documented in
// packet_codec.cpp's header comment and in docs/protocol.md).
// Decoding malformed input throws PacketError naming what is wrong and where; it never crashes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv {

class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::json encodeVariant(const Variant& value);
Variant decodeVariant(const nlohmann::json& json);

nlohmann::json encodePacket(const DataPacket& packet);
DataPacket decodePacket(const nlohmann::json& json);

std::string packetToText(const DataPacket& packet);
DataPacket packetFromText(std::string_view text);  // also throws PacketError for malformed JSON text

}  // namespace dlv
