/*
 * Checks the framing that puts a four-byte length, highest byte first, before each payload. Bytes
 * go into a decoder with feed, in pieces of any size, and next hands out a payload once it is
 * complete or nullopt while more is needed. The length limit is enforced on both the writing and
 * the reading side.
 */
#include "rpc/framing.h"

#include <gtest/gtest.h>

#include "rpc/errors.h"

namespace dlv::rpc {
namespace {

std::string header(std::uint32_t length) {
  const auto h = encodeFrameLength(length);
  return std::string(reinterpret_cast<const char*>(h.data()), h.size());
}

TEST(Framing, LengthIsBigEndian) {
  EXPECT_EQ(header(0x01020304u), std::string("\x01\x02\x03\x04", 4));
  const unsigned char bytes[] = {0xFF, 0x00, 0x10, 0x7F};
  EXPECT_EQ(decodeFrameLength(bytes), 0xFF00107Fu);
}

TEST(Framing, EncodeThenDecodeRoundTrip) {
  FrameDecoder decoder;
  const std::string payload = R"({"id":1,"text":"ç"})";
  decoder.feed(encodeFrame(payload));
  EXPECT_EQ(decoder.next(), payload);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.pendingBytes(), 0u);
}

// After every byte the decoder is drained until it gives nothing more. The empty frame must come
// out as an empty string, which is different from the nullopt that means "wait".
TEST(Framing, FramesArrivingByteByByteAndBackToBack) {
  const std::string stream = encodeFrame("first") + encodeFrame("") + encodeFrame("third one");
  FrameDecoder decoder;
  std::vector<std::string> got;
  for (char c : stream) {
    decoder.feed(std::string_view(&c, 1));
    while (auto frame = decoder.next()) got.push_back(*frame);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"first", "", "third one"}));
}

TEST(Framing, PartialHeaderAndBodyWaitForMore) {
  FrameDecoder decoder;
  const std::string frame = encodeFrame("abcdef");
  decoder.feed(frame.substr(0, 3));
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.announcedLength(), std::nullopt);
  // The first piece held three of the four header bytes. This one completes the header and brings
  // "abc", so the length is known while half of the body is still to come.
  decoder.feed(frame.substr(3, 4));
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.announcedLength(), 6u);
  decoder.feed(frame.substr(7));
  EXPECT_EQ(decoder.next(), "abcdef");
}

TEST(Framing, OversizedLengthRefusedOnHeaderAlone) {
  // Only the header is fed: the refusal cannot have waited for (or made room for) the body.
  FrameDecoder decoder;
  decoder.feed(header(0xFFFFFFFFu));
  try {
    decoder.next();
    FAIL() << "expected FrameError";
  } catch (const FrameError& e) {
    EXPECT_NE(std::string(e.what()).find("4294967295"), std::string::npos) << e.what();
  }
  // The refused header stays in the buffer, so the decoder has not moved on to treat later bytes
  // as a new frame.
  EXPECT_EQ(decoder.pendingBytes(), kFrameHeaderBytes);
}

TEST(Framing, LimitIsInclusive) {
  FrameDecoder decoder(8);
  decoder.feed(encodeFrame("12345678", 8));
  EXPECT_EQ(decoder.next(), "12345678");
  // The first frame has been taken out whole, so these bytes are read as a new header, one above
  // the limit of 8.
  decoder.feed(header(9));
  EXPECT_THROW(decoder.next(), FrameError);
  EXPECT_THROW(encodeFrame("123456789", 8), FrameError);
}

TEST(Framing, DefaultLimitIs16MiB) {
  FrameDecoder decoder;
  decoder.feed(header(16u * 1024 * 1024 + 1));
  EXPECT_THROW(decoder.next(), FrameError);
  FrameDecoder fits;
  fits.feed(header(16u * 1024 * 1024));
  EXPECT_EQ(fits.next(), std::nullopt);  // waits for the body
}

}  // namespace
}  // namespace dlv::rpc
