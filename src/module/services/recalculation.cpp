// The recalculation of the current delivery on the server: its answer is the server error list;
// then the screen reloads the leg's deliveries (their totals changed too) and returns to the
// delivery, which reloads its lines, and to the line it was on.
#include <cmath>
#include <stdexcept>

#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {

void TfrmManutDel::sbtRecalcDelClick() { RecalcDeliv(); }

void TfrmManutDel::RecalcDeliv() {
  if (cdsErroServ->active() && !cdsErroServ->isEmpty()) cdsErroServ->close();
  cdsDelivery.disableControls();
  cdsServicoDel.disableControls();
  // Back on the delivery (its scroll step reloads the lines) and on the line with the same
  // service; the display updates resume whatever happens.
  auto reposition = [this] {
    struct Resume {
      TfrmManutDel& screen;
      ~Resume() {
        screen.cdsDelivery.enableControls();
        screen.cdsServicoDel.enableControls();
      }
    } resume{*this};
    const Variant delivery =
        cdsDelivery.isEmpty() ? Variant() : cdsDelivery.fieldByName("NRDELIVERY").value();
    const std::string service = servicoValue("CDSERVICO");
    // The server recomputed the delivery's totals as well as its lines.
    loadDelivery();
    if (!delivery.isNull()) cdsDelivery.locate("NRDELIVERY", delivery);
    if (cdsServicoDel.active() && !cdsServicoDel.isEmpty())
      cdsServicoDel.locate("CDSERVICO", Variant(service), LocateOptions{true, false});
  };
  try {
    {
      house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Recal_Del"));
      const Variant delivery = cdsDelivery.isEmpty() ? Variant()
                                                     : Variant(static_cast<std::int64_t>(std::llround(
                                                           cdsDelivery.fieldByName("NRDELIVERY").asFloat())));
      const Variant answer = netManuDelivery.call(
          "RecalcDelivery", {medFilial.text(), delivery, std::string(), std::string(), std::string(),
                             std::int64_t{0}, std::string(), deliveryValue("CDLOCAFATCIA")});
      if (auto text = rpc::errorResultText(answer)) throw std::runtime_error(*text);
      if (answer.kind() != VariantKind::Packet)
        throw std::runtime_error("RecalcDelivery: the answer is not a data packet (server error list)");
      loadServerErrorList(answer.packetRef());
    }
    reportServerErrorList(true);
  } catch (...) {
    reposition();
    throw;
  }
  reposition();
}

}  // namespace dlv::module
