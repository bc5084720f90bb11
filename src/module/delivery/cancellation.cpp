// Cancelling a delivery (with its reason, in cancellation mode) or one of its service lines. Both
// ask the server for the delivery's situation first: the screen's copy may be out of date.
// The Confirm and Cancel commands of cancellation mode are in delivery_saving.cpp.
#include "house/messages.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {

void TfrmManutDel::sbtCancelDelivClick() {
  cdsIdSitDel.loadPacket(
      callServer("getIdSitDel", {medFilial.text(), deliveryValue("NRDELIVERY")}).packetRef());
  if (!cdsIdSitDel.isEmpty()) {
    if (cdsIdSitDel.fieldByName("IDSITDEL").asString() == "2") msgPadrao.Erro("Delivery_Fat");
    if (!cdsIdSitDel.fieldByName("NRDELIVERYFA").isNull()) msgPadrao.Erro("Delivery_Val");
  }
  if (pgcPadrao.activePage() != &tshDelivery) {
    pgcPadrao.setActivePage(&tshDelivery);
    pgcPadraoChange();
  }
  if (pgcDelivery.activePage() == &tshServDel) {
    const bool yes = msgPadrao.ShowMsg("CONF_CANC_SERV");
    if (yes) {
      const Variant service = cdsServicoDel.fieldByName("CDSERVICO").value();
      try {
        if (cdsServicoDel.state() == DataSetState::Browse) cdsServicoDel.edit();
        cdsServicoDel.fieldByName("IDSITSERSP").setAsString("3");
        cdsServicoDel.post();
      } catch (...) {
        dbgDelivery.setEnabled(true);
        throw;
      }
      cdsServicoDel.locate("CDSERVICO", service);
    }
    dbgDelivery.setEnabled(true);
    return;
  }
  sbtCancelDeliv.tag = 1;
  dressCancellationMode();
  pgcDelivery.setActivePage(&tshObsDel);
  pgcDeliveryChange();
  focusOn(dbrObsDelivery);
  if (!cdsDelivery.editing()) cdsDelivery.edit();
}

void TfrmManutDel::dressCancellationMode() {
  panCancelDeliv.setCaption(msgPadrao.Msg("Mot_Canc"));
  panCancelDeliv.setFontColor(forms::clRed);
  dbrObsDelivery.setColor(forms::clInfoBk);
  dbgDelivery.setEnabled(false);
}

}  // namespace dlv::module
