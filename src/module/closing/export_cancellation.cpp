// Cancelling a delivery's export to SAP: the server does the work and answers "OK" or the reason
// it refused; the screen reports the answer and, on success, refreshes the view so the delivery
// shows its new export mark and the toolbar follows it. The cancellation cannot be undone from the
// screen (only a new export restores it) and its shortcut is the habitual Ctrl+S, so it asks first.
#include <stdexcept>

#include "house/messages.h"
#include "house/progress.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {

void TfrmManutDel::sbtCanExpDelSAPClick() {
  if (!msgPadrao.ShowMsg("Conf_CanExpSAP")) return;
  Variant answer;
  {
    house::ShowAvi avi(*this, house::kAviScreen);
    // The answer is read as text, not through the result check: any text but "OK" is a reason.
    answer = netManuDelivery.call("setDelExpSAP", {medFilial.text(), deliveryValue("NRDELIVERY")});
  }
  if (const auto failure = rpc::errorResultText(answer)) throw std::runtime_error(*failure);
  const std::string text = answer.toText();
  if (text != "OK") house::MensErro(dialogs(), text, true);
  dialogs().showMessage(forms::MessageKind::Information, msgPadrao.Msg("CANCEL_DEV_EXP_SAP_OK"));
  sbtVerificarClick();
}

}  // namespace dlv::module
