// The click steps of the closing and export commands.
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {

void TfrmManutDel::wireClosing() {
  sbtCanExpDelSAP.onClick = [this](forms::Control&) { sbtCanExpDelSAPClick(); };
}

}  // namespace dlv::module
