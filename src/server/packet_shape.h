// Shaping query results into the packets the screens' data sets declare: the field names, types
// and sizes of a result are fixed by the server, never left to what a database driver reports
// (SQLite knows no sizes of computed columns, PostgreSQL folds names to lower case, a whole
// number column may stand for a field the screen declares as float).
//
// Pure functions, thread-safe.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_packet.h"

namespace dlv::server {

// A field declaration: name, type, size (strings), origin.
FieldDef stringField(std::string name, int size, std::string origin = {});
FieldDef floatField(std::string name, std::string origin = {});
FieldDef dateTimeField(std::string name, std::string origin = {});
FieldDef blobField(std::string name, std::string origin = {});

// The rows of `raw` under the fields `fields`: each field takes the result column of its name
// (letter case ignored), converted to the field's type; a field without a column is null, for the
// caller to fill. `what` names the method in the error raised when a value cannot be converted.
DataPacket shapePacket(const DataPacket& raw, const std::vector<FieldDef>& fields, std::string_view what);
// The same, taking the values out of `raw` rather than copying them: afterwards the columns a
// field took hold unspecified values; the other columns are as they were.
DataPacket shapePacket(DataPacket&& raw, const std::vector<FieldDef>& fields, std::string_view what);

// The value converted to the type of a field (null stays null).
Variant toFieldType(const Variant& value, FieldType type);

// Index of a field that must exist in a shaped packet (the server's own declaration).
std::size_t fieldAt(const DataPacket& packet, std::string_view name);
std::size_t fieldAt(const std::vector<FieldDef>& fields, std::string_view name);

}  // namespace dlv::server
