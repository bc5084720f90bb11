// The names every server object's method table is written with: the call's context and refusal,
// its arguments, and the argument kinds by letter ({T, T, D} for a text, a text and a date).
// A source file of the server takes them with `using namespace method_table;`.
#pragma once

#include <vector>

#include "core/variant.h"
#include "rpc/dispatcher.h"
#include "rpc/errors.h"

namespace dlv::server::method_table {

using rpc::ArgKind;
using rpc::CallContext;
using rpc::CallError;
using Args = std::vector<Variant>;

inline constexpr ArgKind T = ArgKind::Text;
inline constexpr ArgKind D = ArgKind::Date;
inline constexpr ArgKind F = ArgKind::Float;
inline constexpr ArgKind P = ArgKind::Packet;

}  // namespace dlv::server::method_table
