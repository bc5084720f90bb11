// Standard base64 (RFC 4648 alphabet, with '=' padding), as blobs travel in JSON.
// Decoding is strict: no whitespace, padding required, unused trailing bits zero, so each byte
// string has exactly one text. Thread-safe (no state).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dlv {

std::string base64Encode(std::string_view bytes);
// The bytes, or nullopt when the text is not canonical base64; `badOffset` (when given) receives the
// offset of the first character found wrong.
std::optional<std::string> base64Decode(std::string_view text, std::size_t* badOffset = nullptr);

}  // namespace dlv
