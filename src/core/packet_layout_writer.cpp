// PacketLayout and PacketTextWriter (packet_codec.h): a packet's text written row by row from
// cells where they lie, through the encoder's text writer and its checks.
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/errors.h"
#include "core/codec/text_writer.h"
#include "core/codec/value_writer.h"
#include "core/packet_codec.h"

namespace dlv {

using codec::checkField;
using codec::fail;
using codec::guarded;
using codec::indexPath;
using codec::rowTextEstimate;
using codec::TextWriter;
using codec::writeCells;
using codec::writeFields;
using codec::writeViewCell;

// Checks the fields before any text is written, then keeps the finished "fields" value, so that
// each PacketTextWriter can copy it in without checking or encoding the definitions again.
PacketLayout::PacketLayout(std::vector<FieldDef> fields) : fields_(std::move(fields)) {
  guarded("cannot encode data packet", [&] {
    std::vector<std::uint64_t> keys;
    keys.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) checkField(fields_, i, keys);
    TextWriter w(fieldsText_);
    writeFields(w, fields_);
    w.finish();
    return 0;
  });
  rowEstimate_ = rowTextEstimate(fields_);
}

// State kept between calls. `rows` counts the rows written in full; `spans` is filled only when
// `orderField` is set, so a packet without an order keeps no record per row.
struct PacketTextWriter::Impl {
  Impl(std::string& out, const PacketLayout& l, bool t) : layout(l), tagged(t), w(out, false) {}
  const PacketLayout& layout;
  bool tagged;
  TextWriter w;
  std::size_t rows = 0;
  std::optional<std::size_t> orderField;
  // Where each row's text lies (its separator excluded) and its cell of the order field.
  struct RowSpan {
    // Offsets into the output, `end` exclusive. Pointers would not do, because the string may move
    // its buffer as it grows.
    std::size_t begin;
    std::size_t end;
    CellView key;
  };
  std::vector<RowSpan> spans;
  bool finished = false;
};

// Writes everything up to the opening of the "rows" array and leaves the array and its objects
// open; addRow fills the array and finish() closes them.
PacketTextWriter::PacketTextWriter(std::string& out, const PacketLayout& layout, Form form,
                                   std::size_t expectedRows)
    : impl_(std::make_unique<Impl>(out, layout, form == Form::Tagged)) {
  TextWriter& w = impl_->w;
  // Only an estimate: with a fields text of 100, 10 expected rows and a row estimate of 20 it is
  // 100 + 32 + 200 = 332. With the default of 0 rows only the fixed part counts.
  w.expect(layout.fieldsText().size() + 32 + expectedRows * layout.rowEstimate());
  if (impl_->tagged) {
    w.beginObject();
    w.key("$packet");
  }
  w.beginObject();
  w.key("fields");
  w.raw(layout.fieldsText());
  w.key("rows");
  w.beginArray(expectedRows);
}

PacketTextWriter::~PacketTextWriter() = default;

void PacketTextWriter::orderRowsBy(std::size_t field) {
  // finish() rewrites the area from the first recorded span to the end of the text, so every row
  // must have a span; a row written before the order was set would have none.
  if (impl_->rows > 0) throw std::logic_error("PacketTextWriter::orderRowsBy: rows were written already");
  if (field >= impl_->layout.fields().size())
    throw std::out_of_range("PacketTextWriter::orderRowsBy: no field " + std::to_string(field));
  impl_->orderField = field;
}

// Both overloads leave the checks and the bookkeeping to add() and differ only in how a row is
// written and how its order cell is fetched.
void PacketTextWriter::addRow(std::span<const Variant> cells) {
  add(
      cells.size(),
      [&](std::size_t row) { writeCells(impl_->w, impl_->layout.fields(), cells, "rows", row); },
      [&](std::size_t field) { return CellView::of(cells[field]); });
}

void PacketTextWriter::addRow(std::span<const CellView> cells) {
  add(
      cells.size(),
      [&](std::size_t row) {
        const auto& fields = impl_->layout.fields();
        TextWriter& w = impl_->w;
        w.beginArray(fields.size());
        // `cells` is indexed by the field count; add() has already compared the two sizes before
        // it calls this.
        for (std::size_t k = 0; k < fields.size(); ++k) writeViewCell(w, fields[k], cells[k], row);
        w.endArray();
      },
      [&](std::size_t field) { return cells[field]; });
}

// Writes one row and, if an order is set, records where it lies. When a cell is refused, the
// exception leaves the row's partial text in the output and `rows` unchanged, so the text cannot
// be continued.
template <class WriteRow, class KeyOf>
void PacketTextWriter::add(std::size_t cellCount, WriteRow&& writeRow, KeyOf&& keyOf) {
  Impl& m = *impl_;
  if (m.finished) throw std::logic_error("PacketTextWriter::addRow: the packet is finished");
  const auto& fields = m.layout.fields();
  const std::size_t row = m.rows;
  guarded("cannot encode data packet", [&] {
    if (cellCount != fields.size())
      fail(indexPath("rows", row), "row has " + std::to_string(cellCount) + " cells for " +
                                       std::to_string(fields.size()) + " fields");
    const std::size_t before = m.w.written();
    writeRow(row);
    if (m.orderField) {
      // Only the number is kept: a text the view shows may be gone by the end.
      CellView key = keyOf(*m.orderField);
      if (!key.isNull()) key = CellView::ofFloat(key.toFloat());
      // The comma before a row is written along with the row, so from the second row on the span
      // starts one byte later. If row 0 fills bytes 50 to 59, `before` is 60 for row 1, the comma
      // lies at 60 and the span begins at 61.
      m.spans.push_back({before + (row > 0 ? 1 : 0), m.w.written(), key});
    }
    return 0;
  });
  ++m.rows;
}

// Puts the rows in order if asked to, then closes what the constructor opened. A second call does
// nothing.
void PacketTextWriter::finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  m.finished = true;
  auto before = [](const Impl::RowSpan& a, const Impl::RowSpan& b) {
    return CellView::numberBefore(a.key, b.key);
  };
  // Without an order field `spans` is empty and counts as sorted, so the text stays as written;
  // rows that were added in order are not moved either.
  if (!std::is_sorted(m.spans.begin(), m.spans.end(), before)) {
    // Rows keep their texts; only their places change, so the length stays what it is.
    std::vector<std::size_t> order(m.spans.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions rather than the texts; the stable sort keeps rows with equal keys as they
    // were added.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return before(m.spans[a], m.spans[b]); });
    // The rows are rewritten over themselves, so they are read from a copy. With A at 50 to 59 and
    // B at 61 to 64, B going first, B lands at 50 to 53, the comma at 54 and A at 55 to 64: the
    // same 15 bytes. This must come before endArray(), while the last row still ends the text.
    const std::size_t from = m.spans.front().begin;
    const std::string copy(m.w.data() + from, m.w.written() - from);
    char* out = m.w.mutableData() + from;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0) *out++ = ',';
      const Impl::RowSpan& span = m.spans[order[i]];
      std::memcpy(out, copy.data() + (span.begin - from), span.end - span.begin);
      out += span.end - span.begin;
    }
  }
  m.w.endArray();
  m.w.endObject();
  // The tagged form opened a second, outer object for "$packet".
  if (m.tagged) m.w.endObject();
  m.w.finish();
}
}  // namespace dlv
