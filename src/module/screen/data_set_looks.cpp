/*
 * Builds a data set's fields from a declared shape and lays the screen's looks over them. The
 * shape gives each field's definition, and the caller gives visibility, label and format. Names
 * are checked against the shape, so an unknown one throws instead of being skipped.
 */
#include "module/screen/data_set_looks.h"

#include <stdexcept>
#include <string>

#include "contract/data_set_shapes.h"

namespace dlv::module {

void declareFromShape(ClientDataSet& ds, std::string_view shapeName, bool visible,
                      std::initializer_list<FieldLook> looks) {
  const contract::DataSetShape& shape = contract::dataSetShape(shapeName);
  // All looks are checked before the first field is added, so a wrong name throws with `ds` still
  // unchanged.
  for (const FieldLook& look : looks) {
    if (!shape.find(look.name))
      throw std::logic_error(ds.name() + ": the shape of " + std::string(shapeName) + " has no field " +
                             look.name);
  }
  for (const FieldDef& def : contract::fieldDefs(shape)) {
    Field& f = ds.addField(def);
    f.visible = visible;
    // The loop runs on after a match: of two looks for one field, the later decides visibility,
    // while its null label or format keeps the earlier one.
    for (const FieldLook& look : looks) {
      if (def.name != look.name) continue;
      if (look.label) f.displayLabel = look.label;
      f.visible = look.visible;
      if (look.format) f.displayFormat = look.format;
    }
  }
}

void declareFromShape(ClientDataSet& ds, bool visible, std::initializer_list<FieldLook> looks) {
  declareFromShape(ds, ds.name(), visible, looks);
}

// Checks and adds name by name, so a wrong third name throws after two fields were added.
void declareSomeFromShape(ClientDataSet& ds, std::string_view shapeName,
                          std::initializer_list<std::string_view> names, bool visible) {
  const contract::DataSetShape& shape = contract::dataSetShape(shapeName);
  for (std::string_view name : names) {
    const contract::FieldShape* field = shape.find(name);
    if (!field)
      throw std::logic_error(ds.name() + ": the shape of " + std::string(shapeName) + " has no field " +
                             std::string(name));
    ds.addField(FieldDef{std::string(field->name), field->type, field->size, false, {}}).visible = visible;
  }
}

}  // namespace dlv::module
