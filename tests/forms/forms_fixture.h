// Small fixtures shared by the forms tests: a shown form on scripted dialogs, a data set loaded
// from rows of texts, and a journal the steps write to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/client_data_set.h"
#include "core/data_source.h"
#include "forms/form.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"

namespace dlv::forms::test {

struct FormFixture {
  ScriptedDialogs dialogs;
  Form form{dialogs};
  UserInput user{form};
  std::vector<std::string> journal;
  FormFixture() { form.show(); }
  // A step that writes `entry` to the journal.
  std::function<void(Control&)> note(std::string entry) {
    return [this, entry](Control&) { journal.push_back(entry); };
  }
};

// String fields of the given names and sizes, loaded with rows of texts.
inline void loadRows(ClientDataSet& ds, const std::vector<std::pair<std::string, int>>& fields,
                     const std::vector<std::vector<std::string>>& rows) {
  DataPacket packet;
  for (const auto& [name, size] : fields)
    packet.fields.push_back(FieldDef{name, FieldType::String, size, false, {}});
  for (const auto& r : rows) {
    PacketRow row;
    for (const auto& v : r) row.values.emplace_back(v);
    packet.rows.push_back(row);
  }
  ds.loadPacket(packet);
}

}  // namespace dlv::forms::test
