/*
 * Puts a length header before each outgoing payload and cuts incoming bytes back into payloads. On
 * the receiving side, feed appends what arrived and next is called until it gives nullopt, since
 * one read may hold several frames. Consumed bytes are only skipped by start_ and erased later.
 */
#include "rpc/framing.h"

#include <string>

#include "rpc/errors.h"

namespace dlv::rpc {

std::array<unsigned char, kFrameHeaderBytes> encodeFrameLength(std::uint32_t length) {
  // Highest byte first, whatever the machine's own order: 258 becomes 0, 0, 1, 2.
  return {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
          static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
}

std::uint32_t decodeFrameLength(const unsigned char* header) {
  return (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
         (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
}

std::string encodeFrame(std::string_view payload, std::size_t maxBytes) {
  if (payload.size() > maxBytes) {
    throw FrameError("frame of " + std::to_string(payload.size()) + " bytes is over the limit of " +
                     std::to_string(maxBytes) + " bytes");
  }
  const auto header = encodeFrameLength(static_cast<std::uint32_t>(payload.size()));
  std::string frame;
  frame.reserve(kFrameHeaderBytes + payload.size());
  frame.append(reinterpret_cast<const char*>(header.data()), header.size());
  frame.append(payload);
  return frame;
}

void FrameDecoder::feed(std::string_view bytes) {
  // Drop what was consumed before the buffer grows, so it never holds more than one frame and a
  // read's worth of bytes.
  if (start_ > 0 && (start_ == buffer_.size() || start_ >= 64 * 1024)) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<std::uint32_t> FrameDecoder::announcedLength() const {
  if (pendingBytes() < kFrameHeaderBytes) return std::nullopt;
  return decodeFrameLength(reinterpret_cast<const unsigned char*>(buffer_.data() + start_));
}

std::optional<std::string> FrameDecoder::next() {
  const auto length = announcedLength();
  if (!length) return std::nullopt;
  // Nothing is consumed before the throw, so the decoder stays at this header and a further call
  // throws again.
  if (*length > max_) {
    throw FrameError("frame length " + std::to_string(*length) + " is over the limit of " +
                     std::to_string(max_) + " bytes");
  }
  // announcedLength has made sure of 4 pending bytes, so the subtraction cannot wrap. With 7
  // pending and a length of 5, 3 body bytes are in and more are awaited.
  if (pendingBytes() - kFrameHeaderBytes < *length) return std::nullopt;
  std::string payload = buffer_.substr(start_ + kFrameHeaderBytes, *length);
  start_ += kFrameHeaderBytes + *length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return payload;
}

}  // namespace dlv::rpc
