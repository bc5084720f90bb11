// The recalculation of the current delivery on the server: its answer is the server error list;
// then the screen reloads the leg's deliveries (their totals changed too) and returns to the
// delivery, which reloads its lines, and to the line it was on.
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {
namespace {

// Each line's prices and totals by its item number, as the grid holds them.
std::map<std::string, std::string> lineFigures(const ClientDataSet& lines) {
  std::map<std::string, std::string> out;
  const Field* item = lines.active() ? lines.findField("NRITEMPLANSP") : nullptr;
  if (!item) return out;
  std::vector<const Field*> figures;
  for (const char* name :
       {"VRPRURESESP", "VRPRUDOLSESP", "VRPRUSBYSP", "PRECOSBYUT", "PRECOSBYNUT", "VRTOTSERVR", "VRTOTSERVD"})
    if (const Field* f = lines.findField(name)) figures.push_back(f);
  for (int row = 0; row < lines.viewRowCount(); ++row) {
    std::string text;
    for (const Field* f : figures) text += lines.valueAt(row, f->index()).toText() + "|";
    out[lines.valueAt(row, item->index()).toText()] = std::move(text);
  }
  return out;
}

}  // namespace

void TfrmManutDel::sbtRecalcDelClick() { RecalcDeliv(); }

void TfrmManutDel::RecalcDeliv() {
  if (cdsErroServ->active() && !cdsErroServ->isEmpty()) cdsErroServ->close();
  const std::map<std::string, std::string> before = lineFigures(cdsServicoDel);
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
  // The user learns that it ended, and how much it changed.
  const std::map<std::string, std::string> after = lineFigures(cdsServicoDel);
  std::size_t changed = 0;
  for (const auto& [item, figures] : after) {
    const auto was = before.find(item);
    if (was == before.end() || was->second != figures) ++changed;
  }
  dialogs().showMessage(forms::MessageKind::Information,
                        msgPadrao.Format("Recal_Fim", {std::to_string(changed)}));
}

}  // namespace dlv::module
