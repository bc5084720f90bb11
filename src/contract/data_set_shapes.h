// The shape of every data set that crosses the wire between the delivery module and its server:
// each field's name, type and size (characters of a text; 0 for the other types), in the order
// the packets carry them. Declared here once: the module's screens add their labels, formats,
// visibility and steps on top of a shape, the server adds the columns it reads and writes, and a
// test reads each server answer against the screen's data set.
//
// Adding a read method: declare its data set's shape in data_set_shapes.cpp, then write the
// server method (its columns beside the others in server/delivery_server.cpp).
//
// Constant tables; thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_packet.h"

namespace dlv::contract {

struct FieldShape {
  std::string_view name;
  FieldType type;
  int size;  // characters of a String field; 0 for the other types
};

struct DataSetShape {
  std::string_view name;  // the data set's name on the screen ("cdsDelivery")
  std::span<const FieldShape> fields;

  // The field of that name (letter case ignored), or null.
  const FieldShape* find(std::string_view field) const;
};

// Every shape, in no particular order.
std::span<const DataSetShape> dataSetShapes();

// The shape of the named data set (letter case ignored). Throws std::out_of_range naming it when
// no shape of that name is declared.
const DataSetShape& dataSetShape(std::string_view dataSet);

// The shape's fields as field declarations (no origin, none required).
std::vector<FieldDef> fieldDefs(const DataSetShape& shape);

}  // namespace dlv::contract
