// Standard base64 (RFC 4648 alphabet, with '=' padding), as blobs travel in JSON.
// Decoding is strict: no whitespace, padding required, unused trailing bits zero, so each byte
// string has exactly one text. Thread-safe (no state).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dlv {

std::string base64Encode(std::string_view bytes);
// The length of the text for `byteCount` bytes, and the text written to `out` (that many chars).
constexpr std::size_t base64EncodedSize(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }
void base64EncodeTo(std::string_view bytes, char* out);
// The bytes, or nullopt when the text is not canonical base64; `badOffset` (when given) receives the
// offset of the first character found wrong.
std::optional<std::string> base64Decode(std::string_view text, std::size_t* badOffset = nullptr);

}  // namespace dlv
