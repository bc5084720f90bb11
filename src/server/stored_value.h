// The one rule of every write for "this value is the stored one": whether a value the client
// loaded is what the row holds now (a row changed by someone else is refused), and whether a value
// it sends differs from the loaded one (only those are written).
//
// As values of a field of `type`:
//   - String: blanks at both ends carry nothing (the house's blanks, every byte up to the space:
//     codes are stored fitted, house Ajusta), and a null and an empty text are the same; a value
//     of another kind is compared as its text.
//   - Blob: the same bytes; a null and an empty memo are the same.
//   - Float: the same to within 1e-15 of the larger (at least 1e-15): a double that travelled as
//     decimal text or through a database's conversion moves by a unit in its last place or two,
//     while the smallest step a user can store, a cent of the largest amount the server takes
//     (1e12, value_limits.h) or a thousandth of the largest quantity, is far above that.
//   - Integer and DateTime: the same whole number, the same instant to the millisecond.
//   - A null equals only a null (apart from the blank texts and memos above).
//
// Pure, thread-safe.
#pragma once

#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv::server {

bool sameStoredValue(const Variant& a, const Variant& b, FieldType type);

}  // namespace dlv::server
