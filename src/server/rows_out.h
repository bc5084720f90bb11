// Where a read's rows go: into a data packet, for callers inside the server, or straight into the
// text of the call's answer, which then builds no packet on the way. A read is written once
// against RowsOut and so gives the same rows in both forms.
//
// Not thread-safe; one per read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cell_view.h"
#include "core/data_packet.h"
#include "core/packet_codec.h"
#include "core/variant.h"

namespace dlv::server {

class RowsOut {
 public:
  // Collects the rows into a packet of the layout's fields.
  explicit RowsOut(const PacketLayout& layout);
  // Appends the packet's text to `out` as a generic value ({"$packet":...}).
  RowsOut(const PacketLayout& layout, std::string& out);
  // Both keep the layout, which a temporary would not outlive.
  explicit RowsOut(const PacketLayout&& layout) = delete;
  RowsOut(const PacketLayout&& layout, std::string& out) = delete;

  const PacketLayout& layout() const { return layout_; }
  // Rows come out in ascending order of the whole number in `field` (nulls first, ties as added).
  void orderBy(std::size_t field);
  // One row, its first cells those of the layout's fields; cells after them are left out.
  void add(std::span<const CellView> cells);
  // The packet collected (collecting form), or null once the text is complete (writing form).
  Variant finish();

 private:
  const PacketLayout& layout_;
  std::optional<PacketTextWriter> writer_;
  DataPacket packet_;
  std::optional<std::size_t> orderField_;
};

}  // namespace dlv::server
