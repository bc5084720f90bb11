// Query results read under the fields a caller declares: each field takes the result column of
// its name (letter case ignored), converted to the field's type; a field without a column is null
// and a column no field names is left out. The field names, types and sizes of such a result are
// the caller's, never what a database driver reports (SQLite knows no sizes of computed columns,
// PostgreSQL folds names to lower case, a whole number column may stand for a float field).
//
// Pure functions, thread-safe.
#pragma once

#include <stdexcept>
#include <vector>

#include "core/data_packet.h"

namespace dlv::db {

// A value that cannot be converted to its field's type; the text names the field and the row
// ("field DTEMIS of row 2 cannot be read as datetime: ...").
class ShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value converted to the type of a field (null stays null). Throws VariantError.
Variant toFieldType(const Variant& value, FieldType type);

// `raw` under `fields`. The const form copies the values; the other takes them out of `raw`,
// whose columns a field took then hold unspecified values (the others are as they were).
DataPacket shapeResult(const DataPacket& raw, const std::vector<FieldDef>& fields);
DataPacket shapeResult(DataPacket&& raw, const std::vector<FieldDef>& fields);

// The text of a ShapeError.
std::string shapeErrorText(const FieldDef& field, std::size_t row, const std::string& detail);

}  // namespace dlv::db
