// The decoder of json documents: every shape the codec accepts, and the precise words for what
// it does not. A movable document gives up its texts instead of having them copied.
#pragma once

#include <nlohmann/json.hpp>

#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv::codec {

// Throw a Failure (codec/errors.h) on malformed input.
Variant readValueDocument(const nlohmann::json& document);
Variant readValueDocument(nlohmann::json& document);  // takes the texts out of the document
DataPacket readPacketDocument(const nlohmann::json& document);
DataPacket readPacketDocument(nlohmann::json& document);  // takes the texts out of the document

}  // namespace dlv::codec
