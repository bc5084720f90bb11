// What the host application hands the delivery module before it calls IniProc: its dialogs seam
// (real Qt dialogs, or the scenario runner's scripted ones), its database connection for the
// lookups (FILIAL, CLASSE, ...), how the module's server connections reach the servers (TCP, or in
// process for tests), the logged-in connection whose session they share, and how a screen is
// shown as a child window. The login values themselves come from the house library (house/login.h).
//
// Thread safety: set once on the user-interface thread, before the first IniProc.
#pragma once

#include <cstdint>
#include <functional>

#include "core/variant.h"
#include "rpc/net_connection.h"

namespace dlv::db {
class Connection;
}
namespace dlv::forms {
class Dialogs;
class Form;
}  // namespace dlv::forms

namespace dlv::module {

struct HostServices {
  forms::Dialogs* dialogs = nullptr;
  db::Connection* hostDatabase = nullptr;  // dtmDBGeral
  // Lends the connection report queries run on (read-only) for one call; empty: hostDatabase.
  std::function<void(const std::function<void(db::Connection&)>&)> withReportDatabase;
  rpc::TransportFactory transport;               // empty: TCP to the login values' WebURL/WebPort
  const rpc::TNetConnection* session = nullptr;  // the host's logged-in connection, if any
  std::function<void(forms::Form&)> showChild;   // empty: the form is only shown in the model
  // A calling screen handed over by IniProc's integer reference (origin "PROGRAMA").
  std::function<forms::Form*(std::int64_t reference)> callerByReference;
  // The date and clock the screens see; empty: the system clock.
  std::function<DateTime()> clock;
};

void setHostServices(HostServices services);
const HostServices& hostServices();

}  // namespace dlv::module

// The module's exported entry. `param` is null (the host's menu), or an array of two elements:
// the origin text and the calling screen as an integer reference (see callerByReference).
extern "C" __attribute__((visibility("default"))) void IniProc(const dlv::Variant& param);
// The host hands its services over through this export when it loads the module at run time.
extern "C" __attribute__((visibility("default"))) void SetHostServices(
    const dlv::module::HostServices& services);
