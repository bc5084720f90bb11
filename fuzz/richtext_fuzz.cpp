// Reads arbitrary bytes as an observation, writes the result as RTF and reads that back: the
// reader must never crash or run away, and what it produced must survive its own writer, whose
// output a file import must take as clean rich text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forms/richtext/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dlv::richtext;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Document first;
  try {
    first = readDocument(input);
  } catch (const RtfError&) {
    return 0;  // a clear refusal (too deep, too large) is an accepted answer
  }
  const std::string rtf = writeRtf(first);
  for (char c : rtf) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::fprintf(stderr, "writer produced a non-ASCII byte\n");
      std::abort();
    }
  }
  if (!readRtfReport(rtf).clean()) {
    std::fprintf(stderr, "writer produced bytes a file import refuses\nrtf:\n%s\n", rtf.c_str());
    std::abort();
  }
  const Document second = readRtf(rtf);
  if (!(second == first)) {
    std::fprintf(stderr, "round trip changed the document\nfirst:\n%s\nsecond:\n%s\nrtf:\n%s\n",
                 describe(first).c_str(), describe(second).c_str(), rtf.c_str());
    std::abort();
  }
  return 0;
}
