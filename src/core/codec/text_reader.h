// The readers of packet and value text that build no JSON document: well-formed text as the
// writer puts it is read straight into its packet or value; anything else gives nullopt, and the
// caller then decodes through the document (document_reader.h), which accepts the same texts and
// words the error precisely.
#pragma once

#include <optional>
#include <string_view>

#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv::codec {

std::optional<DataPacket> fastPacketFromText(std::string_view text);
std::optional<Variant> fastVariantFromText(std::string_view text);

}  // namespace dlv::codec
