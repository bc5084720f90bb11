// Small fixtures of the house tests: a shown form on scripted dialogs, data sets of texts, and
// the kinds of what the dialogs showed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/client_data_set.h"
#include "forms/form.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"
#include "house/login.h"

namespace dlv::house::test {

using Kind = forms::ScriptedDialogs::Kind;

struct FormFixture {
  forms::ScriptedDialogs dialogs;
  forms::Form form{dialogs};
  forms::UserInput user{form};
  std::vector<std::string> journal;
  FormFixture() {
    login() = LoginValues{};
    form.show();
  }
};

// String fields of the given names (size 20), loaded with rows of texts.
inline void loadRows(ClientDataSet& ds, const std::vector<std::string>& fields,
                     const std::vector<std::vector<std::string>>& rows) {
  DataPacket packet;
  for (const auto& name : fields) packet.fields.push_back(FieldDef{name, FieldType::String, 20, false, {}});
  for (const auto& r : rows) {
    PacketRow row;
    for (const auto& v : r) row.values.emplace_back(v);
    packet.rows.push_back(row);
  }
  ds.loadPacket(packet);
}

// The kinds of the dialog log, in order.
inline std::vector<Kind> kinds(const forms::ScriptedDialogs& dialogs) {
  std::vector<Kind> out;
  for (const auto& e : dialogs.log()) out.push_back(e.kind);
  return out;
}

}  // namespace dlv::house::test
