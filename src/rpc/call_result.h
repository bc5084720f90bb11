// What a call returns when its connection has ThrowException off and the server answered with an
// error: a value that the house result check (CheckResultServ) tells apart from data.
//
// The error result is a two-element array: a blob holding the marker kErrorResultMarker, then the
// server's error text. No method of the servers returns a blob as the first element of an array,
// and a blob never comes from a text, so no data result can be mistaken for an error.
// Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/variant.h"

namespace dlv::rpc {

inline constexpr std::string_view kErrorResultMarker{"\0dlv.rpc.error\0", 15};

Variant makeErrorResult(std::string text);
bool isErrorResult(const Variant& result);
// The error text of an error result; nullopt for any other value.
std::optional<std::string> errorResultText(const Variant& result);

}  // namespace dlv::rpc
