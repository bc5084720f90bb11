// The module's entry: IniProc (exported, see contracts/host_services.h) hands the origin and the
// calling screen to CriaManutDel, which creates the main screen at most once and shows it.
//
// Module-level state: one record per loaded module, false, empty or null when the module is
// loaded. The screens of the module change it; everyone else reads it through moduleState().
//
// Single-threaded: the host's user-interface thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "forms/combo_box.h"
#include "forms/form.h"

namespace dlv::module {

class TfrmManutDel;

struct ModuleState {
  TfrmManutDel* frmManutDel = nullptr;  // valid while boStCriado
  bool boStCriado = false;
  std::string StLocalCriacao;              // origin of the last entry call, upper case
  forms::Form* frmOrig = nullptr;          // the calling screen, null from the menu
  bool boPrimeiraVez = false;              // the first activation has not run yet
  std::string inIdTipNacDel;               // delivery type the service grid's price columns show
  std::array<std::string, 5> arDescDel;    // field behind each entry of cbbDescDel
  std::array<std::string, 3> arCiaVooTre;  // airline code, flight number, leg code
};

// Read-only view for tests and the scenario host.
const ModuleState& moduleState();
// The module's own writable access.
ModuleState& mutableModuleState();
// Back to the state of a freshly loaded module; releases a screen still held.
void resetModuleState();

// The leg record carried by each item of the leg selector cbbTrecho.
class TTrecho : public forms::ItemObject {
 public:
  TTrecho() = default;
  TTrecho(std::string cdCia, std::string nrVoo, std::string cdTrecho)
      : stCdCia(std::move(cdCia)), stNrVoo(std::move(nrVoo)), stCdTrecho(std::move(cdTrecho)) {}
  std::string stCdCia;
  std::string stNrVoo;
  std::string stCdTrecho;
};

// Creates the main screen when none exists and shows it. `origin` is "MENU" or "PROGRAMA" in any
// letter case; `caller` the calling screen or null. An error while creating reaches the caller
// and leaves no screen behind.
void CriaManutDel(std::string_view origin, forms::Form* caller);

// The open main screen; null when none exists.
forms::Form* currentScreen();

// Called by the screen's close step: the closed screen is kept until the next entry call (or the
// module's reset), since its own close step is still running.
void screenClosed(TfrmManutDel& screen);

}  // namespace dlv::module
