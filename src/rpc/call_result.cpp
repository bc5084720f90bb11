/*
 * Wraps a server's error text in a marked two-element array and recognises that shape again.
 */
#include "rpc/call_result.h"

namespace dlv::rpc {

Variant makeErrorResult(std::string text) {
  return Variant(Variant::Array{Variant(Blob{std::string(kErrorResultMarker)}), Variant(std::move(text))});
}

std::optional<std::string> errorResultText(const Variant& result) {
  if (result.kind() != VariantKind::Array) return std::nullopt;
  const auto& items = result.arrayRef();
  // Size and kinds are checked before blobRef and textRef are used, so ordinary arrays simply give
  // nullopt.
  if (items.size() != 2 || items[0].kind() != VariantKind::Blob || items[1].kind() != VariantKind::Text) {
    return std::nullopt;
  }
  if (items[0].blobRef().bytes != kErrorResultMarker) return std::nullopt;
  return items[1].textRef();
}

bool isErrorResult(const Variant& result) { return errorResultText(result).has_value(); }

}  // namespace dlv::rpc
