// The services the host hands the module, kept for the module's lifetime.
#include "module/contracts/host_services.h"

namespace dlv::module {
namespace {

HostServices& stored() {
  static HostServices services;
  return services;
}

}  // namespace

void setHostServices(HostServices services) { stored() = std::move(services); }

const HostServices& hostServices() { return stored(); }

}  // namespace dlv::module

extern "C" void SetHostServices(const dlv::module::HostServices& services) {
  dlv::module::setHostServices(services);
}
