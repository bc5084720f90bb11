/*
 * Turns a Variant into a non-owning view of a cell and back, and reads a view as a number or as
 * text. Bytes are copied only on the way out, in toVariant(). A read that does not fit the kind
 * ends in notA(), which takes the kind's name for its message from variantKind().
 */
#include "core/cell_view.h"

#include <cmath>
#include <string>

namespace dlv {

namespace {

[[noreturn]] void notA(const CellView& cell, const char* wanted) {
  throw VariantError(std::string("cannot convert ") + variantKindName(cell.variantKind()) + " to " + wanted);
}

}  // namespace

CellView CellView::of(const Variant& v) {
  switch (v.kind()) {
    case VariantKind::Null:
      return {};
    case VariantKind::Int:
      return ofInt(v.toInt());
    case VariantKind::Float:
      return ofFloat(v.toFloat());
    case VariantKind::Text:
      // Points into v's own text, so v has to stay alive and unchanged while the view is used.
      return ofText(v.textRef());
    case VariantKind::DateTime:
      return ofDate(v.toDateTime());
    case VariantKind::Blob:
      return ofBlob(v.blobRef().bytes);
    // Bool, Array and Packet values end here, as a view has no member to show them with.
    default:
      throw VariantError(std::string("a cell cannot hold ") + variantKindName(v.kind()));
  }
}

VariantKind CellView::variantKind() const {
  switch (kind) {
    case Kind::Null:
      return VariantKind::Null;
    case Kind::Int:
      return VariantKind::Int;
    case Kind::Float:
      return VariantKind::Float;
    case Kind::Text:
      return VariantKind::Text;
    case Kind::DateTime:
      return VariantKind::DateTime;
    case Kind::Blob:
      return VariantKind::Blob;
  }
  return VariantKind::Null;
}

// A whole number beyond 2^53 can lose its lowest digits: 9007199254740993 reads as
// 9007199254740992, so numberBefore() takes these two as equal.
double CellView::toFloat() const {
  if (kind == Kind::Float) return real;
  if (kind == Kind::Int) return static_cast<double>(whole);
  if (kind == Kind::Null) return 0.0;
  notA(*this, "float");
}

// A float of 2.5 gives 3 and -2.5 gives -3.
std::int64_t CellView::toInt() const {
  if (kind == Kind::Int) return whole;
  if (kind == Kind::Null) return 0;
  // Rounded as Variant rounds a float.
  if (kind == Kind::Float) return Variant(real).toInt();
  notA(*this, "whole number");
}

std::string_view CellView::text() const {
  if (kind == Kind::Text) return bytes;
  if (kind == Kind::Null) return {};
  notA(*this, "text");
}

Variant CellView::toVariant() const {
  switch (kind) {
    case Kind::Null:
      return Variant();
    case Kind::Int:
      return Variant(whole);
    case Kind::Float:
      return Variant(real);
    case Kind::Text:
      return Variant(std::string(bytes));
    case Kind::DateTime:
      return Variant(date());
    case Kind::Blob:
      return Variant(Blob{std::string(bytes)});
  }
  return Variant();
}

}  // namespace dlv
