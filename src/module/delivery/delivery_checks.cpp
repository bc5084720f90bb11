// The two checks every change of a delivery or of its lines passes first: whether the delivery
// may be changed at all (AlteraDelivery) and whether its flight-plan date lies in a blocked
// billing period (Vd_PeriodoFaturamento).
#include <iostream>

#include "house/messages.h"
#include "house/progress.h"
#include "module/dialogs/Cli_dlv25202.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {

void TfrmManutDel::AlteraDelivery() {
  if (paramValue("IDALTERDELIV") == "N") msgPadrao.Erro("Alter_Del");
  const std::string sit = deliveryValue("IDSITDEL");
  if (sit == "2") msgPadrao.Erro("Del_Fat");
  if (sit == "4") msgPadrao.Erro("Del_Fechado");
}

bool TfrmManutDel::Vd_PeriodoFaturamento(ClientDataSet* dataSet) {
  save.keepConfirmation({});
  {
    house::ShowAvi avi(*this, house::kAviMainWindow);
    cdsParamComisAux.loadPacket(callServer("getParamComis", {medFilial.text()}).packetRef());
  }
  auto abandonEdit = [dataSet] {
    if (dataSet && dataSet->active() && dataSet->editing()) dataSet->cancel();
  };
  if (cdsParamComisAux.isEmpty()) return true;
  const Field& block = cdsParamComisAux.fieldByName("DTBLOQDEL");
  if (block.isNull()) return true;
  const Variant flight = flightDate();
  if (!flight.isNull() && flight.toDateTime().date() > block.asDateTime().date()) return true;
  const std::string group = cdsParamComisAux.fieldByName("CDGRUPOPALTDEL").asString();
  if (group.empty()) {
    abandonEdit();
    msgPadrao.Erro("Periodo_bloq");
  }
  const bool confirmed = confirmOperatorGroup(group);
  if (!confirmed) abandonEdit();
  return confirmed;
}

bool TfrmManutDel::confirmOperatorGroup(const std::string& group) {
  CriaConfOper(group, dialogs(), [this](const std::string& code, const std::string& password) {
    return confirmOperator(code, password);
  });
  TfrmConfOper* dialog = confOperUnit().frmConfOper.get();
  if (!dialog || !dialog->boConfirmado || dialog->stToken.empty()) return false;
  save.keepConfirmation(std::move(dialog->stToken));
  dialog->stToken.clear();
  return true;
}

void TfrmManutDel::onAutoriza(const std::function<void()>& step) {
  // On the session of the delivery server's connection: the server binds tokens and rights to it.
  if (netManuDelivery.hasSession()) netAutoriza.setSession(netManuDelivery);
  netAutoriza.connect();
  try {
    step();
  } catch (...) {
    netAutoriza.disconnect();
    throw;
  }
  netAutoriza.disconnect();
}

void TfrmManutDel::endConfirmation(const std::string& token) {
  try {
    Variant answer;
    onAutoriza([&] { answer = netAutoriza.call("EncerraConfirmacao", {token}); });
    if (const auto failure = rpc::errorResultText(answer))
      std::cerr << "dlv: ending the blocked-period confirmation: " << *failure << "\n";
  } catch (const std::exception& e) {
    // Runs after the user's action has ended; nothing of the save depends on it any more.
    std::cerr << "dlv: ending the blocked-period confirmation: " << e.what() << "\n";
  }
}

std::string TfrmManutDel::confirmOperator(const std::string& code, const std::string& password) {
  Variant answer;
  onAutoriza([&] { answer = netAutoriza.call("ConfirmaOperador", {medFilial.text(), code, password}); });
  answer = house::CheckResultServ(dialogs(), answer);
  return answer.isNull() ? std::string() : answer.toText();
}

}  // namespace dlv::module
