// The delivery module as linked into this program. The screen and its entry are built alongside
// the host; a build without them still runs files that never open the screen.
#include <stdexcept>

#include "scenario_host/module_host.h"

#if __has_include("module/entry/entry.h") && __has_include("module/screen/Cli_dlv25200.h")
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#define DLV_SCENARIO_HAS_MODULE 1
#endif

namespace dlv::scenario_host {

ModuleEntry realModuleEntry() {
  ModuleEntry entry;
#ifdef DLV_SCENARIO_HAS_MODULE
  // A host in a process that already ran one starts from a freshly loaded module all the same.
  module::resetModuleState();
  entry.release = [] { module::resetModuleState(); };
  entry.setServices = [](const module::HostServices& services) { SetHostServices(services); };
  entry.iniProc = [](const Variant& param) { IniProc(param); };
  entry.screen = [] { return module::currentScreen(); };
  entry.dataSet = [](std::string_view name) -> ClientDataSet* {
    auto* screen = dynamic_cast<module::TfrmManutDel*>(module::currentScreen());
    return screen ? screen->dataSet(name) : nullptr;
  };
#endif
  return entry;
}

}  // namespace dlv::scenario_host
