// A screen's data sets declared from their shapes (contract/data_set_shapes.h): the screen adds
// only how it shows each field. A look naming a field the shape lacks is a fault of the screen,
// raised (std::logic_error) when the screen is created.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/client_data_set.h"

namespace dlv::module {

// How a screen shows one field of a data set: its label, whether grids show it, its format.
struct FieldLook {
  const char* name;
  const char* label;
  bool visible;
  const char* format;
};

// The fields of `ds` as the shape of data set `shapeName` declares them, each shown or not as
// `visible` says unless `looks` names it.
void declareFromShape(ClientDataSet& ds, std::string_view shapeName, bool visible,
                      std::initializer_list<FieldLook> looks = {});
// The same, for a data set named as its shape.
void declareFromShape(ClientDataSet& ds, bool visible, std::initializer_list<FieldLook> looks = {});

// Some fields of the shape of data set `shapeName`, in the order given, for a second data set
// that loads the same answer.
void declareSomeFromShape(ClientDataSet& ds, std::string_view shapeName,
                          std::initializer_list<std::string_view> names, bool visible);

}  // namespace dlv::module
