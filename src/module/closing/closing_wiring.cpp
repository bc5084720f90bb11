// The click steps of the closing and export commands, and the print button's.
#include "module/dialogs/Cli_dlv25201.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {

void TfrmManutDel::wireClosing() {
  sbtCanExpDelSAP.onClick = [this](forms::Control&) { sbtCanExpDelSAPClick(); };
  sbtFechamento.onClick = [this](forms::Control&) { sbtFechamentoClick(); };
}

void TfrmManutDel::sbtImprimirClick() { CriaRelEmitDel(); }

}  // namespace dlv::module
