/*
 * Puts both forms behind one set of calls. When writer_ is set, calls go to the text writer and
 * packet_ stays unused; otherwise rows gather in packet_ and are sorted only in finish(). The
 * chosen order must be given before finish(), which moves the packet out and so ends the object's
 * use.
 */
#include "server/rows_out.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace dlv::server {

RowsOut::RowsOut(const PacketLayout& layout) : layout_(layout) { packet_.fields = layout.fields(); }

RowsOut::RowsOut(const PacketLayout& layout, std::string& out) : layout_(layout) {
  // Room for a leg's deliveries or a delivery's lines at once; more grows the text.
  writer_.emplace(out, layout, PacketTextWriter::Form::Tagged, 16);
}

void RowsOut::orderBy(std::size_t field) {
  if (writer_)
    writer_->orderRowsBy(field);
  else if (field >= layout_.fields().size())
    throw std::out_of_range("RowsOut::orderBy: no field " + std::to_string(field));
  orderField_ = field;
}

void RowsOut::add(std::span<const CellView> cells) {
  const std::size_t width = layout_.fields().size();
  // Checked before either form is touched, since first(width) on a shorter span is undefined.
  if (cells.size() < width) {
    throw std::logic_error("RowsOut::add: a row of " + std::to_string(cells.size()) + " cells for " +
                           std::to_string(width) + " fields");
  }
  if (writer_) {
    writer_->addRow(cells.first(width));
    return;
  }
  std::vector<Variant> values;
  values.reserve(width);
  for (std::size_t f = 0; f < width; ++f) values.push_back(cells[f].toVariant());
  packet_.rows.push_back(PacketRow{RowKind::Unchanged, std::move(values), {}});
}

Variant RowsOut::finish() {
  if (writer_) {
    writer_->finish();
    return Variant();
  }
  if (orderField_) {
    const std::size_t at = *orderField_;
    // The order the text writer gives; ties as added.
    std::stable_sort(packet_.rows.begin(), packet_.rows.end(), [at](const PacketRow& a, const PacketRow& b) {
      return CellView::numberBefore(CellView::of(a.values[at]), CellView::of(b.values[at]));
    });
  }
  // packet_ is a member, so without the move the return would copy all rows.
  return Variant(std::move(packet_));
}

}  // namespace dlv::server
