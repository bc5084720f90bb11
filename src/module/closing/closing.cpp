// Closing a delivery (situation 1 to 4) and reopening a closed one (4 to 1): one toggle on the
// main screen. Both change the situation through the delivery's own save (the before-post checks
// and the save sequence of delivery_saving.cpp); a branch that reports closings to the
// integration (IDINTDLVPCP "2") is then told with Fechamento. Closing asks the user first;
// reopening asks the server whether the operator's groups may, then the authorization.
#include <optional>
#include <stdexcept>

#include "core/abort.h"
#include "core/server_error_text.h"
#include "house/autoriza.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {
namespace {

constexpr const char* kClosing = "2";
constexpr const char* kReopening = "3";

}  // namespace

void TfrmManutDel::sbtFechamentoClick() {
  const SaveSequence::Scope scope = save.open();
  if (retryClosingReport()) return;
  std::optional<house::ShowAvi> avi;
  avi.emplace(*this, house::kAviScreen, msgPadrao.Msg("Fech_Delivery"));
  const std::string situation = deliveryValue("IDSITDEL");
  if (situation == "1")
    closeDelivery(avi);
  else if (situation == "4")
    reopenDelivery(avi);
  avi.reset();
  ConfigFechaDel();
}

void TfrmManutDel::closeDelivery(std::optional<house::ShowAvi>& avi) {
  const std::string number = deliveryValue("NRDELIVERY");
  cdsIdSitDel.loadPacket(callServer("getIdSitDel", {medFilial.text(), number}).packetRef());
  if (!cdsIdSitDel.isEmpty() && cdsIdSitDel.fieldByName("IDSITDEL").asString() == "2") {
    avi.reset();
    msgPadrao.Erro("Delivery_Fat");
  }

  // The progress window would stand over the question.
  avi.reset();
  const int answer =
      house::MsgAlert(dialogs(), msgPadrao.Msg("Conf_Fechamento"), house::AlertType::Confirmation,
                      {msgPadrao.Msg("Sim"), msgPadrao.Msg("Não")}, 0);
  if (answer != house::kMsgAlertFirstButton) return;
  avi.emplace(*this, house::kAviScreen, msgPadrao.Msg("Fech_Delivery"));

  if (pgcDelivery.activePage() != &tshServDel) loadServicoDel();
  if (!cdsServicoDel.active() || cdsServicoDel.isEmpty()) {
    // A delivery without service lines is never closed.
    pgcDelivery.setActivePage(&tshServDel);
    if (const int column = dbgServDelivery.columnIndex("CDARVSERV"); column >= 0)
      dbgServDelivery.setSelectedIndex(column);
    focusOn(dbgServDelivery);
    avi.reset();
    msgPadrao.Erro("Serv_inf");
  }

  sbtFechamento.tag = 1;
  panCancelDeliv.setCaption(msgPadrao.Msg("Observ_Deli"));
  panCancelDeliv.setFontColor(forms::clNavy);
  dbrObsDelivery.setColor(forms::clWindow);
  if (pgcPadrao.activePage() != &tshDelivery) {
    pgcPadrao.setActivePage(&tshDelivery);
    pgcPadraoChange();
  }
  if (pgcDelivery.activePage() != &tshObsDel) {
    pgcDelivery.setActivePage(&tshObsDel);
    pgcDeliveryChange();
  }

  if (!cdsDelivery.editing()) cdsDelivery.edit();
  cdsDelivery.fieldByName("IDSITDEL").setAsString("4");
  try {
    cdsDelivery.post();
  } catch (...) {
    // A refused closing is given again with the command; the mode does not outlive it.
    avi.reset();
    if (closingMode()) endEditModes();
    throw;
  }
  if (paramValue("IDINTDLVPCP") == "2") reportClosing(kClosing, number, avi);
}

void TfrmManutDel::reopenDelivery(std::optional<house::ShowAvi>& avi) {
  const std::string number = deliveryValue("NRDELIVERY");
  pgcDelivery.setActivePage(&tshObsDel);
  try {
    cdsGrOperFecha.loadPacket(
        callServer("getGrOperFecha", {house::Operador(), medFilial.text()}).packetRef());
    if (cdsGrOperFecha.isEmpty()) {
      avi.reset();
      msgPadrao.Erro("Oper_Nao_Perm_CancFecha");
    }

    // The authorization asks the operator to authenticate: no progress window over it.
    avi.reset();
    bool authorized = false;
    onAutoriza([&] {
      // The key itself names the operation to the authorization server.
      authorized = house::Autoriza(dialogs(), netAutoriza, "OP_DEVE_AUTENTICADA");
    });
    if (!authorized) abortSilently();
    avi.emplace(*this, house::kAviScreen, msgPadrao.Msg("Fech_Delivery"));

    // The edit and post of the reopening do not dress the commands as an edit by the user does.
    {
      const StateChangesUnheard unheard(dtsDelivery);
      if (!cdsDelivery.editing()) cdsDelivery.edit();
      cdsDelivery.fieldByName("IDSITDEL").setAsString("1");
      cdsDelivery.post();
    }

    sbtFechamento.tag = 0;
    panCancelDeliv.setCaption(msgPadrao.Msg("Observ_Deli"));
    panCancelDeliv.setFontColor(forms::clNavy);
    dbrObsDelivery.setColor(forms::clWindow);
    if (paramValue("IDINTDLVPCP") == "2") reportClosing(kReopening, number, avi);
    pgcPadraoChange();
  } catch (...) {
    avi.reset();
    if (cdsDelivery.editing()) cdsDelivery.cancel();
    pgcPadraoChange();
    throw;
  }
}

void TfrmManutDel::reportClosing(const char* action, const std::string& number,
                                 std::optional<house::ShowAvi>& avi) {
  const Variant result =
      netManuDelivery.call("Fechamento", {medFilial.text(), std::string(action), house::Operador(), number});
  const auto failure = rpc::errorResultText(result);
  if (!failure) {
    unreportedClosings.erase(number);
    return;
  }
  // The new situation is saved by now; only the report to the integration failed. The closing
  // command offers to send it again.
  unreportedClosings[number] = action;
  avi.reset();
  const ServerErrorReading reading =
      readServerErrorText(ServerErrorPlace::ClosingReport, *failure,
                          [this](const std::string& key) { return msgPadrao.Msg(key); });
  if (reading.action == ServerErrorReading::Action::PassOn) throw std::runtime_error(*failure);
  house::MensErro(dialogs(), reading.text, true);
}

bool TfrmManutDel::retryClosingReport() {
  const std::string number = deliveryValue("NRDELIVERY");
  const auto pending = unreportedClosings.find(number);
  if (pending == unreportedClosings.end()) return false;
  // Only while the delivery still stands as that report left it.
  const bool closing = pending->second == kClosing;
  if (deliveryValue("IDSITDEL") != (closing ? "4" : "1")) {
    unreportedClosings.erase(pending);
    return false;
  }
  if (!msgPadrao.ShowMsg(closing ? "Fech_NInf" : "Reab_NInf", {number})) return false;
  const std::string action = pending->second;
  std::optional<house::ShowAvi> avi;
  avi.emplace(*this, house::kAviScreen, msgPadrao.Msg("Fech_Delivery"));
  reportClosing(action.c_str(), number, avi);
  avi.reset();
  dialogs().showMessage(forms::MessageKind::Information,
                        msgPadrao.Format(closing ? "Fech_Inf" : "Reab_Inf", {number}));
  return true;
}

}  // namespace dlv::module
