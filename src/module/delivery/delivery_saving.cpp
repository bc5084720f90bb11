// Editing and saving a delivery: the checks before a post, the save sequence after it, the
// command states while the record is edited, and the screen's Confirm and Cancel commands.
//
// The save sequence sends the delivery (setDelivery), then posts and sends the flight-plan leg
// (setPlanoVoo), and only then reloads the leg's deliveries: the reload reloads the leg as well
// (on the details page), so a leg change still pending at that point would never reach the
// server. A refused save reloads too, so that the screen shows what the server holds, and puts
// what the user had changed back into the reloaded records, pending, with the server's reason.
#include <exception>
#include <stdexcept>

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
namespace {

// Clears the module's save flags however the sequence ends.
class SaveSequenceEnd {
 public:
  // `keepConfirmation`: a command that writes more after the save (the cancellation's
  // CancelDeliv) drops the token itself.
  explicit SaveSequenceEnd(bool keepConfirmation = false) : keep_(keepConfirmation) {}
  ~SaveSequenceEnd() {
    ModuleState& st = mutableModuleState();
    st.boPeriodoFaturamento = false;
    if (!keep_) st.stConfirmacao.clear();
  }
  SaveSequenceEnd(const SaveSequenceEnd&) = delete;
  SaveSequenceEnd& operator=(const SaveSequenceEnd&) = delete;

 private:
  bool keep_;
};

constexpr std::initializer_list<const char*> kLegFields = {"DTHRABASTPV", "CDEQUIP", "SGEQUIP", "SGPREFIXO"};

}  // namespace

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
  ModuleState& st = mutableModuleState();
  if (depDtEmisDel.text().find_first_of("0123456789") == std::string::npos) {
    focusOn(depDtEmisDel);
    msgPadrao.Erro("dtMov_dev");
  }
  if (st.boPeriodoFaturamento) return;
  st.boPeriodoFaturamento = Vd_PeriodoFaturamento(&cdsDelivery);
  if (st.boPeriodoFaturamento) return;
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

void TfrmManutDel::cdsDeliveryAfterPost() {
  SaveSequenceEnd sequenceEnd(cancellationMode());
  if (pgcPadrao.activePage() != &tshDelivery) return;

  // The movement date is the leg's supply day too, also when the user is changing the leg's
  // aircraft at the same time (the page has no editor of its own for it). Only the day follows:
  // the supply time of the leg stays, so saving an observation never moves a supply to midnight.
  if (const std::optional<DateTime> supply = legSupplyFollowingMovement()) {
    if (cdsPlanoVoo.state() == DataSetState::Browse) {
      auto handler = std::move(dtsPlanoVoo.onStateChange);
      dtsPlanoVoo.onStateChange = nullptr;
      try {
        cdsPlanoVoo.edit();
      } catch (...) {
        dtsPlanoVoo.onStateChange = std::move(handler);
        throw;
      }
      dtsPlanoVoo.onStateChange = std::move(handler);
      legAtEdit = currentValues(cdsPlanoVoo, kLegFields);
    }
    cdsPlanoVoo.fieldByName("DTHRABASTPV").setAsDateTime(*supply);
  }

  const std::string number = deliveryValue("NRDELIVERY");
  house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Atual_Dados"));

  // What the user changed, should the server refuse it.
  const TypedValues deliveryChanges = loggedChanges(cdsDelivery);
  const TypedValues legChanges = cdsPlanoVoo.editing() ? changedSince(cdsPlanoVoo, legAtEdit) : TypedValues{};

  std::string refusal;
  if (cdsDelivery.hasChanges()) {
    try {
      const Variant result =
          netManuDelivery.call("setDelivery", withConfirmation({Variant(cdsDelivery.changePacket())}));
      if (auto text = rpc::errorResultText(result))
        refusal = text->empty() ? std::string("setDelivery: the server refused the change") : *text;
      else
        cdsDelivery.mergeChangeLog();
    } catch (const Abort&) {
      throw;
    } catch (const std::exception& e) {
      refusal = e.what();
    }
  }

  if (!refusal.empty()) {
    avi.hide();
    cdsDelivery.cancelUpdates();
    loadDelivery();
    cdsDelivery.locate("NRDELIVERY", Variant(number), {.caseInsensitive = true});
    restoreValues(cdsDelivery, deliveryChanges);
    if (cdsPlanoVoo.active() && !cdsPlanoVoo.isEmpty()) restoreValues(cdsPlanoVoo, legChanges);
    const ServerErrorReading reading =
        readServerErrorText(ServerErrorPlace::DeliverySave, refusal,
                            [this](const std::string& key) { return msgPadrao.Msg(key); });
    if (reading.action == ServerErrorReading::Action::PassOn) throw std::runtime_error(refusal);
    house::MensErro(dialogs(), reading.text);
    abortSilently();
  }

  // The leg follows the delivery, before the reload that reloads it.
  try {
    if (cdsPlanoVoo.state() == DataSetState::Edit) cdsPlanoVoo.post();
    sendPlanoVoo();
  } catch (...) {
    avi.hide();
    throw;
  }

  loadDelivery();
  cdsDelivery.locate("NRDELIVERY", Variant(number), {.caseInsensitive = true});
}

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
  const bool editing = editingCurrent();
  const std::string sit = deliveryValue("IDSITDEL");
  sbtCancelDeliv.setEnabled(!editing && sit == "1" && deliveryValue("IDDELIEXPSAP") == "N");
  mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
  sbtFechamento.setEnabled(!editing && !flightServicesShown() && (sit == "1" || sit == "4"));
  mnufechamento.setEnabled(sbtFechamento.enabled());
  applyCanExpDelSAPRule();
  if (pgcDelivery.activePage() == &tshServDel && cdsDelivery.state() == DataSetState::Edit &&
      cdsServicoDel.state() == DataSetState::Browse && !cdsServicoDel.isEmpty())
    cdsServicoDel.edit();
}

void TfrmManutDel::sbtConfirmarClick() {
  if (!cancellationMode()) {
    // The leg's confirmation belongs to the same save: the token is dropped once all is posted.
    SaveSequenceEnd sequenceEnd;
    if (cdsDelivery.editing()) cdsDelivery.post();
    if (cdsPlanoVoo.editing()) cdsPlanoVoo.post();
    house::TfrmPadraoGrid::sbtConfirmarClick();
    return;
  }
  if (EmptyString(dbrObsDelivery.plainText()) || EmptyObs()) {
    focusOn(dbrObsDelivery);
    msgPadrao.Erro("MotCanDel_Vaz");
  }
  auto leaveMode = [this] {
    house::DeactiveShowAvi(*this);
    sbtCancelDeliv.tag = 0;
    dbgDelivery.setEnabled(true);
  };
  // The reason's save and the cancellation are one change: a confirmation of the blocked period
  // covers both, and is dropped once both are done.
  SaveSequenceEnd sequenceEnd;
  try {
    if (cdsDelivery.editing()) cdsDelivery.post();
    house::ShowAvi checking(*this, house::kAviScreen, msgPadrao.Msg("Veri_Delivey"));
    const std::string number = deliveryValue("NRDELIVERY");
    const ModuleState& st = moduleState();
    const Variant answer = callServer(
        "CancelDeliv", withConfirmation({medFilial.text(), st.arCiaVooTre[0], st.arCiaVooTre[1],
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
  leaveMode();
}

void TfrmManutDel::sbtCancelarClick() {
  ClientDataSet* current = currentDataSet();
  if (!current || !current->editing()) return;
  if (!msgBase.ShowMsg("Canc")) return;
  current->cancel();
  if (cancellationMode() || closingMode()) endEditModes();
}

}  // namespace dlv::module
