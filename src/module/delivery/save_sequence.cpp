#include "module/delivery/save_sequence.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/abort.h"
#include "core/display_format.h"
#include "core/server_error_text.h"
#include "forms/flag_guard.h"
#include "forms/richtext/rtf.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {
namespace {

constexpr std::initializer_list<const char*> kLegFields = {"DTHRABASTPV", "CDEQUIP", "SGEQUIP", "SGPREFIXO"};

// Fields a command sets rather than the user: put back as a plain edit they would be saved
// without the command's own steps (a closing without its report to the integration).
bool setByCommand(const std::string& field) { return field == "IDSITDEL"; }

// The supply date only follows the movement date; it is derived again at the next save.
bool derived(const std::string& field) { return field == "DTHRABASTPV"; }

}  // namespace

bool SaveSequence::passBillingPeriod(ClientDataSet* dataSet) {
  if (periodPassed_) return true;
  periodPassed_ = screen_.Vd_PeriodoFaturamento(dataSet);
  return periodPassed_;
}

std::vector<Variant> SaveSequence::withConfirmation(std::vector<Variant> args) const {
  if (!token_.empty()) args.emplace_back(token_);
  return args;
}

void SaveSequence::end() {
  periodPassed_ = false;
  if (!token_.empty()) tokensToEnd_.push_back(std::move(token_));
  token_.clear();
}

void SaveSequence::userActionEnded() {
  if (underWay()) return;
  end();
  std::vector<std::string> tokens;
  tokens.swap(tokensToEnd_);
  for (const std::string& token : tokens) screen_.endConfirmation(token);
}

void SaveSequence::rememberLegAtEdit() { legAtEdit_ = currentValues(screen_.cdsPlanoVoo, kLegFields); }

SaveSequence::Pending SaveSequence::pendingChanges() const {
  TfrmManutDel& s = screen_;
  Pending pending;
  pending.delivery = without(loggedPending(s.cdsDelivery), setByCommand);
  if (s.cdsPlanoVoo.editing()) pending.leg = without(pendingSince(s.cdsPlanoVoo, legAtEdit_), derived);
  // A stored line being changed; a new line is posted on its own (the grid posts it when the
  // user leaves the row) and is not carried.
  ClientDataSet& lines = s.cdsServicoDel;
  if (lines.state() == DataSetState::Edit && lines.modified()) {
    pending.line = pendingEdit(lines);
    pending.lineItem = lines.fieldByName("NRITEMPLANSP").value();
  }
  return pending;
}

std::string SaveSequence::caption(const ClientDataSet& dataSet, const std::string& field) const {
  TfrmManutDel& s = screen_;
  if (field == "TXOBSDEL") return s.msgPadrao.Msg("Observ_Deli");
  if (field == "DTEMISDEL") return s.lblDtMovimento.caption();
  if (field == "SGEQUIP" || field == "CDEQUIP") return s.lblEquip.caption();
  if (field == "SGPREFIXO") return s.lblPrefixo.caption();
  const Field* f = dataSet.findField(field);
  return f ? f->label() : field;
}

std::string SaveSequence::shown(const std::string& field, const Variant& value) {
  if (value.isNull()) return {};
  if (field == "TXOBSDEL") return richtext::readDocument(value.toText()).plainText();
  if (value.kind() == VariantKind::DateTime) return dateToText(value.toDateTime());
  if (value.kind() == VariantKind::Float || value.kind() == VariantKind::Int)
    return floatToText(value.toFloat());
  return value.toText();
}

void SaveSequence::putBack(ClientDataSet& dataSet, const PendingRecord& pending,
                           std::vector<std::string>& notices) {
  const PutBack back = whatToPutBack(dataSet, pending);
  std::vector<std::string> named;
  for (const std::string& field : back.clashing) {
    const std::string name = caption(dataSet, field);
    if (std::find(named.begin(), named.end(), name) != named.end()) continue;
    named.push_back(name);
    std::string typed;
    for (const auto& [f, v] : pending.typed.fields)
      if (f == field) typed = shown(field, v);
    notices.push_back(screen_.msgPadrao.Format("Campo_Outro", {name, typed}));
  }
  if (back.kept.empty()) return;
  if (!dataSet.editing()) dataSet.edit();
  restoreValues(dataSet, back.kept);
}

SaveSequence::Kept SaveSequence::reloadKeeping(const std::string& number, const Pending& pending) {
  TfrmManutDel& s = screen_;
  Kept kept;
  s.loadDelivery();
  if (!s.cdsDelivery.locate("NRDELIVERY", Variant(number), {.caseInsensitive = true})) {
    kept.deliveryFound = false;
    return kept;
  }
  // The line first: positioning the lines while the delivery is edited would abandon the edit
  // the delivery's state step puts them into.
  const bool lineFound = !pending.line.empty() && s.cdsServicoDel.active() &&
                         s.cdsServicoDel.locate("NRITEMPLANSP", pending.lineItem);
  putBack(s.cdsDelivery, pending.delivery, kept.notices);
  if (s.cdsPlanoVoo.active() && !s.cdsPlanoVoo.isEmpty()) putBack(s.cdsPlanoVoo, pending.leg, kept.notices);
  if (lineFound) putBack(s.cdsServicoDel, pending.line, kept.notices);
  return kept;
}

void SaveSequence::refuse(const std::string& reason, const std::string& number, const Kept& kept) {
  TfrmManutDel& s = screen_;
  const ServerErrorReading reading = readServerErrorText(
      ServerErrorPlace::DeliverySave, reason, [&s](const std::string& key) { return s.msgPadrao.Msg(key); });
  const bool passOn = reading.action == ServerErrorReading::Action::PassOn;
  if (!kept.deliveryFound || !kept.notices.empty()) {
    // The reason first, then where the typed changes went.
    house::MensErro(s.dialogs(), passOn ? reason : reading.text, false);
    if (!kept.deliveryFound) s.msgPadrao.Erro("Del_Ausente", {number});
    for (const std::string& notice : kept.notices)
      s.dialogs().showMessage(forms::MessageKind::Warning, notice);
    abortSilently();
  }
  if (passOn) throw std::runtime_error(reason);
  house::MensErro(s.dialogs(), reading.text);
  abortSilently();
}

std::string SaveSequence::write(const std::string& method, ClientDataSet& dataSet) {
  try {
    const Variant result =
        screen_.netManuDelivery.call(method, withConfirmation({Variant(dataSet.changePacket())}));
    if (auto text = rpc::errorResultText(result))
      return text->empty() ? method + ": the server refused the change" : *text;
  } catch (const Abort&) {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  }
  dataSet.mergeChangeLog();
  return {};
}

std::string SaveSequence::sendLeg() {
  ClientDataSet& leg = screen_.cdsPlanoVoo;
  if (!leg.active() || !leg.hasChanges()) return {};
  return write("setPlanoVoo", leg);
}

void SaveSequence::afterDeliveryPost() {
  const Scope scope = open();
  TfrmManutDel& s = screen_;
  if (s.pgcPadrao.activePage() != &s.tshDelivery) return;

  Pending pending = pendingChanges();
  // The movement date is the leg's supply day too, also when the user is changing the leg's
  // aircraft at the same time (the page has no editor of its own for it). Only the day follows:
  // the supply time of the leg stays, so saving an observation never moves a supply to midnight.
  if (const std::optional<DateTime> supply = s.legSupplyFollowingMovement()) {
    if (s.cdsPlanoVoo.state() == DataSetState::Browse) {
      // Its state step would put the lines into edit; this edit is the save's, not the user's.
      const StateChangesUnheard unheard(s.dtsPlanoVoo);
      s.cdsPlanoVoo.edit();
      rememberLegAtEdit();
    }
    s.cdsPlanoVoo.fieldByName("DTHRABASTPV").setAsDateTime(*supply);
  }

  const std::string number = s.deliveryValue("NRDELIVERY");
  house::ShowAvi avi(s, house::kAviScreen, s.msgPadrao.Msg("Atual_Dados"));

  std::string refusal = s.cdsDelivery.hasChanges() ? write("setDelivery", s.cdsDelivery) : std::string();
  if (!refusal.empty()) {
    avi.hide();
    s.cdsDelivery.cancelUpdates();
    if (s.cdsPlanoVoo.editing()) s.cdsPlanoVoo.cancel();
    refuse(refusal, number, reloadKeeping(number, pending));
  }
  // The delivery is stored: nothing of it is pending any more.
  pending.delivery = PendingRecord{};

  // The leg follows the delivery, before the reload that reloads it.
  if (s.cdsPlanoVoo.state() == DataSetState::Edit) {
    const forms::FlagGuard underWay(deliveryUnderWay_);
    try {
      s.cdsPlanoVoo.post();
    } catch (...) {
      avi.hide();
      throw;
    }
  }
  refusal = sendLeg();
  if (!refusal.empty()) {
    avi.hide();
    s.cdsPlanoVoo.cancelUpdates();
    refuse(refusal, number, reloadKeeping(number, pending));
  }

  pending.leg = PendingRecord{};
  for (const std::string& notice : reloadKeeping(number, pending).notices)
    s.dialogs().showMessage(forms::MessageKind::Warning, notice);
}

void SaveSequence::afterLegPost() {
  // The delivery's save sends the leg itself, and keeps what a refusal leaves.
  if (deliveryUnderWay_) return;
  const Scope scope = open();
  TfrmManutDel& s = screen_;
  if (!s.cdsPlanoVoo.active() || !s.cdsPlanoVoo.hasChanges()) return;
  // What the user typed into the leg, taken from its change log: the post has ended its edit.
  Pending pending;
  pending.leg = without(loggedPending(s.cdsPlanoVoo), derived);
  const std::string refusal = sendLeg();
  if (refusal.empty()) return;
  s.cdsPlanoVoo.cancelUpdates();
  const std::string number = s.deliveryValue("NRDELIVERY");
  refuse(refusal, number, reloadKeeping(number, pending));
}

}  // namespace dlv::module
