// Framing of the wire protocol: each message is a 4-byte big-endian length followed by that many
// bytes of one UTF-8 JSON text. A length over the limit (16 MiB unless told otherwise) is refused
// as soon as the 4 length bytes are in, before any room for the body is made.
//
// FrameDecoder turns a byte stream that arrives in pieces of any size into whole frames. It is
// used by both ends of the TCP link. Not thread-safe: one decoder per connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dlv::rpc {

inline constexpr std::size_t kMaxFrameBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t kFrameHeaderBytes = 4;

std::array<unsigned char, kFrameHeaderBytes> encodeFrameLength(std::uint32_t length);
std::uint32_t decodeFrameLength(const unsigned char* header);

// Header and payload in one string. Throws FrameError when the payload is over `maxBytes`.
std::string encodeFrame(std::string_view payload, std::size_t maxBytes = kMaxFrameBytes);

class FrameDecoder {
 public:
  explicit FrameDecoder(std::size_t maxBytes = kMaxFrameBytes) : max_(maxBytes) {}

  void feed(std::string_view bytes);
  // The next whole frame's payload (possibly empty), or nullopt when more bytes are needed.
  // Throws FrameError naming the announced length when it is over the limit.
  std::optional<std::string> next();

  // Bytes received that do not yet form a whole frame.
  std::size_t pendingBytes() const { return buffer_.size() - start_; }
  // The length announced by the frame being received, when its header is complete.
  std::optional<std::uint32_t> announcedLength() const;
  std::size_t maxBytes() const { return max_; }
  // Changes the limit for the frames not yet returned (a login opens the way to larger ones).
  void setMaxBytes(std::size_t maxBytes) { max_ = maxBytes; }

 private:
  std::size_t max_;
  std::string buffer_;
  std::size_t start_ = 0;  // consumed bytes at the front of buffer_
};

}  // namespace dlv::rpc
