// Observation files: reading a file the user chose into an observation, and writing one.
//
// Reading accepts rich text (RTF, as word processors write it) and plain text: UTF-8 with or
// without its byte order mark, UTF-16 of either byte order with its mark, or Windows-1252. It
// refuses, with a message in Portuguese naming the file:
//   - a file that cannot be read, or is larger than kMaxObservationFileBytes;
//   - RTF that cannot be read: nested too deep, or holding bytes no RTF writer writes (raw control
//     bytes, data after the document's end), which is other data behind an RTF header;
//   - a file that is neither: UTF-16 that is cut or damaged, or "text" holding NUL bytes or other
//     control characters than tab, line feed, carriage return and form feed (a binary file, or
//     UTF-16 without its mark); the message names the encodings read;
//   - a file without text: nothing but blanks, or an RTF of formatting alone;
//   - an observation that would not fit the field: its stored rich text over kMaxObservationBytes.
// Writing puts RTF into the file, or plain UTF-8 text when the name ends in ".txt"; a failure
// throws std::runtime_error with a message naming the file. The save dialog has already asked
// before an existing file is replaced.
#pragma once

#include <cstddef>
#include <string>

#include "forms/richtext/document.h"

namespace dlv::module {

// What TXOBSDEL holds at most: the server refuses a longer observation (its own limit, the same
// number, keeps every leg's GetDelivery answer inside one protocol frame).
inline constexpr std::size_t kMaxObservationBytes = 32u * 1024u;
// Files beyond this are not read at all (word processors' RTF carries pictures and styles that
// the observation drops, so a file may be larger than what it yields).
inline constexpr std::size_t kMaxObservationFileBytes = 16u * 1024u * 1024u;

struct ObservationFile {
  richtext::Document document;
  std::string refusal;  // empty when the file was taken
};

ObservationFile readObservationFile(const std::string& path);
// The observation as a file's bytes, or the refusal when it is not readable text or RTF or too
// large; `name` names the file in the message.
ObservationFile readObservationData(const std::string& data, const std::string& name);

void writeObservationFile(const std::string& path, const richtext::Document& document);

}  // namespace dlv::module
