// Decodes arbitrary bytes as a data packet and as a generic value. Whatever decodes must encode
// again and decode to the same content, and the text readers and writers must agree with the
// document ones; anything but a PacketError from the first decode is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/packet_codec.h"

namespace {

// Variant's == lets 1 equal 1.0; a kind lost on the way must count as a difference here.
bool sameKinds(const dlv::Variant& a, const dlv::Variant& b);

bool sameCells(const std::vector<dlv::Variant>& a, const std::vector<dlv::Variant>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameKinds(a[i], b[i])) return false;
  return true;
}

bool samePacket(const dlv::DataPacket& a, const dlv::DataPacket& b) {
  if (!(a == b) || a.rows.size() != b.rows.size()) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i)
    if (!sameCells(a.rows[i].values, b.rows[i].values) || !sameCells(a.rows[i].original, b.rows[i].original))
      return false;
  return true;
}

bool sameKinds(const dlv::Variant& a, const dlv::Variant& b) {
  if (a.kind() != b.kind() || !(a == b)) return false;
  if (a.kind() == dlv::VariantKind::Array) return sameCells(a.arrayRef(), b.arrayRef());
  if (a.kind() == dlv::VariantKind::Packet) return samePacket(a.packetRef(), b.packetRef());
  return true;
}

[[noreturn]] void differs(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s changed on its round trip; input: %.*s\n", what, static_cast<int>(input.size()),
               input.data());
  std::abort();
}

}  // namespace

// Only the first decode of each kind may refuse the input; a PacketError from the checks after it
// escapes and counts as a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<dlv::DataPacket> packet;
  try {
    packet = dlv::packetFromText(text);
  } catch (const dlv::PacketError&) {
    // refused input: the expected outcome for most of it
  }
  if (packet) {
    if (!samePacket(*packet, dlv::packetFromText(dlv::packetToText(*packet)))) differs("data packet", text);
    // What the text reader accepts, the document reader accepts the same way.
    if (!samePacket(*packet, dlv::decodePacket(nlohmann::json::parse(text))))
      differs("document packet", text);
    if (dlv::encodePacket(*packet) != nlohmann::json::parse(dlv::packetToText(*packet)))
      differs("written packet", text);
  }
  std::optional<dlv::Variant> value;
  try {
    value = dlv::variantFromText(text);
  } catch (const dlv::PacketError&) {
    // refused input
  }
  if (value) {
    if (!sameKinds(*value, dlv::variantFromText(dlv::variantToText(*value)))) differs("value", text);
    if (!sameKinds(*value, dlv::decodeVariant(nlohmann::json::parse(text)))) differs("document value", text);
    if (dlv::encodeVariant(*value) != nlohmann::json::parse(dlv::variantToText(*value)))
      differs("written value", text);
  }
  return 0;
}
