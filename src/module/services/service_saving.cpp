// Storing the service lines: each post or delete is sent at once with SetServicoDel, whose answer
// replaces the server error list, the leg's deliveries and the delivery's lines; then the screen
// returns to the delivery and the line it was on. Also the deletion guard and the reading of the
// server error list.
#include <cmath>
#include <stdexcept>

#include "core/abort.h"
#include "core/server_error_text.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {
namespace {

bool isPacketArray(const Variant& result, std::size_t count) {
  if (result.kind() != VariantKind::Array) return false;
  const auto& parts = result.arrayRef();
  if (parts.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (parts[i].kind() != VariantKind::Packet) return false;
  return true;
}

}  // namespace

void TfrmManutDel::reportServerErrorList(bool recalculation) {
  ClientDataSet& list = *cdsErroServ;
  if (!list.active() || list.isEmpty()) return;
  list.first();
  const Field* kind = list.findField("CDERRO");
  if (!kind) return;
  const Field* object = list.findField("CDOBJETO");
  const std::string text = object ? object->asString() : std::string();
  if (kind->asString() == "Erro_Mens") {
    const ServerErrorReading reading =
        readServerErrorText(recalculation ? ServerErrorPlace::Recalculation : ServerErrorPlace::Saving, text,
                            [this](const std::string& key) { return msgPadrao.Msg(key); });
    house::MensErro(dialogs(), reading.text);
  } else if (kind->asString() == "ERRO_ATU") {
    house::MensErro(dialogs(), text);
  }
}

void TfrmManutDel::loadServerErrorList(const DataPacket& packet) {
  // The list takes its fields from what it is given; a list that reports nothing may come without any.
  if (packet.fields.empty())
    cdsErroServ->close();
  else
    cdsErroServ->loadPacket(packet);
}

void TfrmManutDel::cdsServicoDelAfterPost(bool deleted) {
  if (!cdsServicoDel.hasChanges()) return;
  // The line's store belongs to the save under way (a Confirm's), or is a save of its own.
  const SaveSequence::Scope scope = save.open();
  const ModuleState& st = moduleState();
  const Variant delivery = cdsDelivery.isEmpty() ? Variant() : cdsDelivery.fieldByName("NRDELIVERY").value();
  const std::string code = servicoValue("CDARVSERV");
  DataPacket lines;
  bool answered = false;
  // Back on the delivery and on the line: the delivery's scroll step reloads the lines while the
  // details are shown; otherwise the answer's lines stand. Without an answer, a posted line goes
  // back into edit as the user typed it: visibly not stored, to be confirmed again or cancelled
  // (which gives the stored line back), while a refused deletion is undone by the reload.
  auto reposition = [&] {
    if (!answered && !deleted) return;
    if (!delivery.isNull()) cdsDelivery.locate("NRDELIVERY", delivery);
    if (!cdsServicoDel.active() && answered) cdsServicoDel.loadPacket(lines);
    if (cdsServicoDel.active() && !cdsServicoDel.isEmpty())
      cdsServicoDel.locate("CDARVSERV", Variant(code), LocateOptions{true, false});
  };
  try {
    house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Atual_Dados"));
    const Variant result = callServer(
        "SetServicoDel",
        save.withConfirmation({Variant(cdsServicoDel.changePacket()), medFilial.text(),
                               delivery.isNull()
                                   ? Variant()
                                   : Variant(static_cast<std::int64_t>(std::llround(delivery.toFloat()))),
                               deliveryValue("CDLOCAFATCIA"), st.arCiaVooTre[0], st.arCiaVooTre[1],
                               st.arCiaVooTre[2], flightDate()}));
    if (!isPacketArray(result, 3))
      throw std::runtime_error(
          "SetServicoDel: expected an array of three data packets (server error list, deliveries, lines)");
    const auto& parts = result.arrayRef();
    lines = parts[2].packetRef();
    loadServerErrorList(parts[0].packetRef());
    answered = true;
    cdsDelivery.loadPacket(parts[1].packetRef());
    cdsServicoDel.loadPacket(lines);
    reportServerErrorList(false);
    if (cdsServicoDel.hasChanges()) cdsServicoDel.mergeChangeLog();
  } catch (...) {
    reposition();
    if (!answered && !deleted && cdsServicoDel.active() && !cdsServicoDel.isEmpty() &&
        cdsServicoDel.state() == DataSetState::Browse)
      cdsServicoDel.edit();
    throw;
  }
  reposition();
}

void TfrmManutDel::cdsServicoDelBeforeDelete() {
  if (cdsServicoDel.recordCount() == 1) msgPadrao.Erro("NExcl_Serv");
  if (!save.passBillingPeriod(&cdsPlanoVoo)) abortSilently();
  auto plan = [this](const char* name) {
    return cdsPlanoVoo.active() ? cdsPlanoVoo.fieldByName(name).value() : Variant();
  };
  callServer("setDelServico", {plan("CDFILIAL"), plan("CDCIA"), plan("NRVOO"), plan("CDTRECHO"),
                               plan("DTHRPLAVOOPV"), house::Operador()});
}

}  // namespace dlv::module
