// Editing and saving a delivery: the checks before a post, the command states while the record is
// edited, and the screen's Confirm and Cancel commands. The writes of a save, their order and
// what a refusal leaves are the save sequence's (save_sequence.h).
#include <algorithm>
#include <vector>

#include "core/abort.h"
#include "core/house_routines.h"
#include "core/server_error_text.h"
#include "core/text_util.h"
#include "forms/edits.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/delivery/typed_values.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {

void TfrmManutDel::wireEditingEvents() {
  cdsDelivery.beforeInsert = [this](ClientDataSet&) { cdsDeliveryBeforeInsert(); };
  cdsDelivery.beforePost = [this](ClientDataSet&) { cdsDeliveryBeforePost(); };
  cdsDelivery.afterPost = [this](ClientDataSet&) { cdsDeliveryAfterPost(); };
  dtsDelivery.onStateChange = [this](DataSource&) { dtsDeliveryStateChange(); };

  sbtCancelDeliv.onClick = [this](forms::Control&) { sbtCancelDelivClick(); };

  sbtImp.onClick = [this](forms::Control&) { sbtImpClick(); };
  mnuImpArquivo.onClick = [this](forms::MenuItem&) { mnuImpArquivoClick(); };
  mnuImpReceita.onClick = [this](forms::MenuItem&) { mnuImpReceitaClick(); };
  sbtSalva.onClick = [this](forms::Control&) { sbtSalvaClick(); };
  sbtLimpar.onClick = [this](forms::Control&) { sbtLimparClick(); };
  dbrObsDelivery.onKeyPress = [this](forms::Control&, char32_t& key) { dbrObsDeliveryKeyPress(key); };
  dbrObsDelivery.onKeyDown = [this](forms::Control&, int& key, forms::ShiftState) {
    dbrObsDeliveryKeyDown(key);
  };

  btpEquip.beforePesq = [this](house::TBtnPesquisa&) { btpEquipBeforePesq(); };
  btpEquip.afterPesq = [this](house::TBtnPesquisa&) { btpEquipAfterPesq(); };
  btpPrefixo.beforePesq = [this](house::TBtnPesquisa&) { btpPrefixoBeforePesq(); };
  btpPrefixo.afterPesq = [this](house::TBtnPesquisa&) { btpPrefixoAfterPesq(); };
  dbeSgEquip.onChange = [this](forms::Control&) { dbeSgEquipChange(); };
  dbeSgEquip.onExit = [this](forms::Control&) { dbeSgEquipExit(); };
  dbeSgPrefixo.onExit = [this](forms::Control&) { dbeSgPrefixoExit(); };
  cdsPlanoVoo.fieldByName("SGEQUIP").onChange = [this](Field&) { cdsPlanoVooSGEQUIPChange(); };
  cdsPlanoVoo.fieldByName("SGPREFIXO").onChange = [this](Field&) { cdsPlanoVooSGPREFIXOChange(); };
  cdsPlanoVoo.beforePost = [this](ClientDataSet&) { cdsPlanoVooBeforePost(); };
  cdsPlanoVoo.afterPost = [this](ClientDataSet&) { cdsPlanoVooAfterPost(); };
  cdsPlanoVoo.afterCancel = [this](ClientDataSet&) { cdsPlanoVooAfterCancel(); };
  dtsPlanoVoo.onStateChange = [this](DataSource&) { dtsPlanoVooStateChange(); };
}

void TfrmManutDel::cdsDeliveryBeforeInsert() { abortSilently(); }

void TfrmManutDel::cdsDeliveryBeforePost() {
  if (depDtEmisDel.text().find_first_of("0123456789") == std::string::npos) {
    focusOn(depDtEmisDel);
    msgPadrao.Erro("dtMov_dev");
  }
  bool passed = false;
  try {
    passed = save.passBillingPeriod(&cdsDelivery);
  } catch (...) {
    // A blocked period without an authorising group abandons the edit with its message: the
    // modes end with it, as for any refusal of the check.
    if (!cdsDelivery.editing() && (cancellationMode() || closingMode())) endEditModes();
    throw;
  }
  if (passed) return;
  if (ClientDataSet* current = currentDataSet(); current && current->editing()) current->cancel();
  if (cancellationMode() || closingMode()) endEditModes();
  abortSilently();
}

void TfrmManutDel::endEditModes() {
  panCancelDeliv.setCaption(msgPadrao.Msg("Observ_Deli"));
  panCancelDeliv.setFontColor(forms::clWindowText);
  dbrObsDelivery.setColor(forms::clWindow);
  sbtCancelDeliv.tag = 0;
  sbtFechamento.tag = 0;
  ConfigFechaDel();
}

void TfrmManutDel::cdsDeliveryAfterPost() { save.afterDeliveryPost(); }

std::optional<DateTime> TfrmManutDel::legSupplyFollowingMovement() const {
  if (!cdsPlanoVoo.active() || cdsPlanoVoo.isEmpty() || !cdsDelivery.active() || cdsDelivery.isEmpty())
    return std::nullopt;
  const Field& movement = cdsDelivery.fieldByName("DTEMISDEL");
  const Field& supply = cdsPlanoVoo.fieldByName("DTHRABASTPV");
  if (movement.isNull()) return std::nullopt;
  const DateTime day = movement.asDateTime().date();
  if (supply.isNull()) return day;
  const DateTime was = supply.asDateTime();
  if (was.date() == day) return std::nullopt;
  return DateTime::fromMillis(day.millis() + (was.millis() - was.date().millis()));
}

void TfrmManutDel::dtsDeliveryStateChange() {
  const bool editing = editingPage();
  const std::string sit = deliveryValue("IDSITDEL");
  sbtCancelDeliv.setEnabled(!editing && sit == "1" && deliveryValue("IDDELIEXPSAP") == "N");
  mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
  sbtFechamento.setEnabled(!editing && !flightServicesShown() && (sit == "1" || sit == "4"));
  mnufechamento.setEnabled(sbtFechamento.enabled());
  applyCanExpDelSAPRule();
  if (pgcDelivery.activePage() == &tshServDel && cdsDelivery.state() == DataSetState::Edit)
    editLinesWithPage();
  applyPageEditRule();
}

void TfrmManutDel::sbtConfirmarClick() {
  // Everything the Confirm posts is one save: one billing-period check, one confirmation.
  const SaveSequence::Scope scope = save.open();
  if (!cancellationMode()) {
    if (cdsDelivery.editing()) cdsDelivery.post();
    if (cdsPlanoVoo.editing()) cdsPlanoVoo.post();
    // A line the page put into edit with the delivery or the leg, and left untouched, has
    // nothing to store.
    if (cdsServicoDel.state() == DataSetState::Edit && !cdsServicoDel.modified()) cdsServicoDel.cancel();
    house::TfrmPadraoGrid::sbtConfirmarClick();
    return;
  }
  if (EmptyString(dbrObsDelivery.plainText()) || EmptyObs()) {
    focusOn(dbrObsDelivery);
    msgPadrao.Erro("MotCanDel_Vaz");
  }
  // The reason's save and the cancellation are one change. A refused save of the reason keeps
  // the mode with the reason pending, so that the next Confirm cancels; any other way out ends it.
  auto leaveMode = [this] {
    house::DeactiveShowAvi(*this);
    if (cdsDelivery.editing()) {
      dressCancellationMode();
      return;
    }
    if (cancellationMode()) endEditModes();
    dbgDelivery.setEnabled(true);
  };
  try {
    if (cdsDelivery.editing()) cdsDelivery.post();
    house::ShowAvi checking(*this, house::kAviScreen, msgPadrao.Msg("Veri_Delivey"));
    const std::string number = deliveryValue("NRDELIVERY");
    const ModuleState& st = moduleState();
    const Variant answer = callServer(
        "CancelDeliv", save.withConfirmation({medFilial.text(), st.arCiaVooTre[0], st.arCiaVooTre[1],
                                              st.arCiaVooTre[2], flightDate(), number,
                                              cdsDelivery.fieldByName("VRDESCCOND").isNull()
                                                  ? Variant(0.0)
                                                  : Variant(cdsDelivery.fieldByName("VRDESCCOND").asFloat()),
                                              house::Operador()}));
    cdsDelivery.loadPacket(answer.packetRef());
    checking.hide();
    cdsDelivery.locate("NRDELIVERY", Variant(number), {.caseInsensitive = true});
  } catch (...) {
    leaveMode();
    throw;
  }
  sbtCancelDeliv.tag = 0;
  leaveMode();
}

void TfrmManutDel::sbtCancelarClick() {
  // The page is confirmed or abandoned together: the delivery, its leg and the line being changed.
  std::vector<ClientDataSet*> editing;
  for (ClientDataSet* ds : {currentDataSet(), &cdsServicoDel, &cdsPlanoVoo, &cdsDelivery})
    if (ds && ds->active() && ds->editing() && std::find(editing.begin(), editing.end(), ds) == editing.end())
      editing.push_back(ds);
  if (editing.empty()) return;
  if (!msgBase.ShowMsg("Canc")) return;
  for (ClientDataSet* ds : editing)
    if (ds->editing()) ds->cancel();
  if (cancellationMode() || closingMode()) endEditModes();
  dbgDelivery.setEnabled(true);
}

}  // namespace dlv::module
