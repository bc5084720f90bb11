// JSON codec of values and data packets, as they travel between client and server.
//
// Values in a generic position (an argument, a result, an array element) are self-describing:
// null, booleans, whole numbers, floats, texts and arrays are plain JSON; every JSON object is a
// tagged value with exactly one member, so no text can pass for anything but a text:
//   {"$date":"2026-12-18T10:30:00.250"}   date-time, ISO 8601 ("2026-12-18" when at midnight)
//   {"$blob":"AP8="}                      any bytes, standard base64 with padding
//   {"$packet":{...}}                     a data packet, shaped as below
// Whole numbers are written without a fraction and floats always with one ("3.0") or an exponent,
// so each comes back as the kind it was. A float that is NaN or infinite is refused with a
// PacketError rather than sent: no screen or server computation is meant to produce one, and
// quietly turning it into null or zero would hide the fault.
//
// A data packet:
//   {"fields":[{"name":"NUMERO","type":"string","size":10,"required":false,"origin":"DELIVERY.NUMERO"},
//              {"name":"QTDE","type":"float","size":0,"required":true,"origin":""}],
//    "rows":[["1001",2.5],[null,0.0]],
//    "kinds":["update","insert"],
//    "original":[["1000",2.5],null]}
// - "fields": name (non-empty, unique ignoring case), type (string, integer, float, datetime,
//   blob), and optionally size (default 0), required (default false), origin (default "").
// - "rows": one array per row, one cell per field in field order. A cell is null or, by the
//   field's type: a JSON string (string), a JSON whole number (integer), any JSON number (float),
//   an ISO text (datetime), a base64 text (blob).
// - "kinds" and "original": only in a change packet (a packet with a row that is not unchanged),
//   both then as long as "rows". Kinds are unchanged, update, insert, delete; "original" holds
//   the loaded values of each update and delete row (cells as in "rows") and null for the others.
// No other members are accepted, in the packet or in a field. Members may come in any order; the
// writer puts them in name order (fields, kinds, original, rows), which the text reader takes
// without building a document. Text sizes are not checked here: the data set and the server do.
//
// Encoding refuses (PacketError naming the row and field) what could not come back as it was:
// a cell of another kind than its field's type (a whole number in a float field is accepted),
// a row with the wrong number of cells, missing or surplus original values, NaN and infinities,
// texts that are not UTF-8, dates outside the years 0000-9999, nesting deeper than 64 levels.
// Decoding malformed input throws PacketError naming what is wrong and where, as a path such as
// "rows[3] field 'NUMERO' (string)" or "[1].$packet.kinds[0]"; it never crashes.
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_view.h"
#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv {

class PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

nlohmann::json encodeVariant(const Variant& value);
Variant decodeVariant(const nlohmann::json& json);
// The same, taking the texts out of `json` instead of copying them.
Variant decodeVariant(nlohmann::json&& json);

nlohmann::json encodePacket(const DataPacket& packet);
DataPacket decodePacket(const nlohmann::json& json);
// The same, taking the texts out of `json` instead of copying them.
DataPacket decodePacket(nlohmann::json&& json);

// Packet text, written and read without building a json document on the way (the quicker path).
std::string packetToText(const DataPacket& packet);
DataPacket packetFromText(std::string_view text);  // also throws PacketError for malformed JSON text

// Field definitions checked and written as text once, for packets of that shape written many
// times (a server's answers). Throws PacketError for fields packetToText would refuse.
class PacketLayout {
 public:
  explicit PacketLayout(std::vector<FieldDef> fields);
  const std::vector<FieldDef>& fields() const { return fields_; }
  // The "fields" member's value.
  const std::string& fieldsText() const { return fieldsText_; }
  // About the length of a row's text.
  std::size_t rowEstimate() const { return rowEstimate_; }

 private:
  std::vector<FieldDef> fields_;
  std::string fieldsText_;
  std::size_t rowEstimate_ = 0;
};

// Writes a data packet's text a row at a time, appended to `out`: the same text packetToText
// writes for a packet of these fields and (unchanged) rows, without the packet being built.
// Tagged writes the packet as a generic value ({"$packet":...}), as variantToText does.
// `out` holds unfinished text until finish(); nothing else may write to it meanwhile. The
// layout must outlive the writer.
class PacketTextWriter {
 public:
  enum class Form { Plain, Tagged };
  PacketTextWriter(std::string& out, const PacketLayout& layout, Form form, std::size_t expectedRows = 0);
  // The writer keeps the layout: a temporary one would be gone before the first row.
  PacketTextWriter(std::string& out, const PacketLayout&& layout, Form form,
                   std::size_t expectedRows = 0) = delete;
  ~PacketTextWriter();
  PacketTextWriter(const PacketTextWriter&) = delete;
  PacketTextWriter& operator=(const PacketTextWriter&) = delete;

  // Rows come out in ascending order of the number in `field` (nulls first, ties as added).
  // Only before the first row.
  void orderRowsBy(std::size_t field);
  // One row, a cell per field; PacketError (naming the row and field) for a cell packetToText
  // would refuse, in which case the text is not to be used.
  void addRow(std::span<const Variant> cells);
  // The same for cells seen where they lie.
  void addRow(std::span<const CellView> cells);
  // Ends the text; `out` then holds it whole.
  void finish();

 private:
  template <class WriteRow, class KeyOf>
  void add(std::size_t cellCount, WriteRow&& writeRow, KeyOf&& keyOf);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A generic value as JSON text and back (the tagged form above), also without a document on the way.
std::string variantToText(const Variant& value);
Variant variantFromText(std::string_view text);

}  // namespace dlv
