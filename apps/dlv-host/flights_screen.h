// "Vôos Atendidos": the host's screen of the flights a branch serves on a date. It hands the
// chosen flight to the delivery module with origin "PROGRAMA": the module reads its date editor
// "depProxData" and the current record of its data set "cdsVooAtendidos".
#pragma once

#include <functional>

#include "core/data_source.h"
#include "forms/form.h"
#include "rpc/net_connection.h"

namespace dlv::host {

class FlightsScreen : public forms::Form {
 public:
  FlightsScreen(forms::Dialogs& dialogs, rpc::TNetConnection& server,
                std::function<void(FlightsScreen&)> openDeliveries);
  ~FlightsScreen() override;
  // Loads the flights of the login branch on the date shown.
  void load();
  // Shows the screen with the flights of its date loaded (when none are yet).
  void showLoaded();

 private:
  std::function<void()> handOver_;  // the chosen flight to the delivery module
  rpc::TNetConnection& server_;
  DataSource source_{"dtsVooAtendidos"};
};

}  // namespace dlv::host
