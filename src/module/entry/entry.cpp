// The module entry IniProc, the creator CriaManutDel and the module-level state.
#include "module/entry/entry.h"

#include <stdexcept>

#include "core/text_util.h"
#include "forms/dialogs.h"
#include "house/padrao_grid.h"
#include "module/contracts/host_services.h"
#include "module/dialogs/Cli_dlv25201.h"
#include "module/dialogs/Cli_dlv25202.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {
namespace {

// Holds the module's one state record, owns its main screen and serves the exported entry that
// opens it. IniProc unpacks origin and caller and passes them to CriaManutDel, which stores them
// before it builds a screen, because the screen reads them while it is created. A closing screen
// reports to screenClosed, which moves it to a second slot instead of destroying it; the next
// entry call or a reset frees it there.
struct Holder {
  ModuleState state;
  std::unique_ptr<TfrmManutDel> screen;  // the open screen
  std::unique_ptr<TfrmManutDel> closed;  // a closed screen, released at the next entry call
  ~Holder() {
    // The screens write into the state while they go.
    closed.reset();
    screen.reset();
  }
};

Holder& holder() {
  static Holder h;
  return h;
}

}  // namespace

const ModuleState& moduleState() { return holder().state; }
ModuleState& mutableModuleState() { return holder().state; }

void resetModuleState() {
  Holder& h = holder();
  // Dialogs go before the screens, as the re-emission dialog holds a reference to the main screen.
  // The state is cleared last because a screen's destructor still writes to it.
  releaseConfOper();
  releaseRelEmitDel();
  h.closed.reset();
  h.screen.reset();
  h.state = ModuleState{};
}

forms::Form* currentScreen() {
  const Holder& h = holder();
  return h.state.boStCriado ? h.screen.get() : nullptr;
}

void screenClosed(TfrmManutDel& screen) {
  Holder& h = holder();
  if (h.screen.get() != &screen) return;
  h.closed = std::move(h.screen);
  if (h.state.frmManutDel == &screen) h.state.frmManutDel = nullptr;
}

void CriaManutDel(std::string_view origin, forms::Form* caller) {
  forms::Dialogs* dialogs = hostServices().dialogs;
  if (!dialogs)
    throw std::logic_error("CriaManutDel: the host has handed the module no dialogs (SetHostServices)");
  forms::HourglassCursor hourglass(*dialogs);
  Holder& h = holder();
  h.closed.reset();
  h.state.StLocalCriacao = upperCase(origin);
  h.state.frmOrig = caller;
  if (!h.state.boStCriado) {
    h.screen = house::createForm<TfrmManutDel>(*dialogs);
    h.state.frmManutDel = h.screen.get();
    // Set after createForm has returned, so a throw there leaves the flag false and the next call
    // tries again.
    h.state.boStCriado = true;
  }
  TfrmManutDel& screen = *h.screen;
  if (hostServices().showChild) hostServices().showChild(screen);
  screen.show();
  const forms::ScreenSize size = dialogs->screenSize();
  screen.setWindowState(size.width == 640 && size.height == 480 ? forms::WindowState::Maximized
                                                                : forms::WindowState::Normal);
}

}  // namespace dlv::module

extern "C" void IniProc(const dlv::Variant& param) {
  using namespace dlv;
  std::string origin = "MENU";
  forms::Form* caller = nullptr;
  if (!param.isNull()) {
    const auto& items = param.arrayRef();
    if (items.size() < 2)
      throw std::invalid_argument(
          "IniProc: the parameter must be null or an array of origin and calling screen");
    origin = items[0].toText();
    const std::int64_t reference = items[1].toInt();
    const auto& resolve = module::hostServices().callerByReference;
    // Without a resolver the caller stays null, which a new screen refuses when the origin is
    // PROGRAMA.
    caller = resolve ? resolve(reference) : nullptr;
  }
  module::CriaManutDel(origin, caller);
}
