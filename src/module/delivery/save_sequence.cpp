#include "module/delivery/save_sequence.h"

#include <exception>
#include <stdexcept>

#include "core/abort.h"
#include "core/server_error_text.h"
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

TypedValues without(TypedValues values, bool (*dropped)(const std::string&)) {
  std::erase_if(values.fields, [dropped](const auto& entry) { return dropped(entry.first); });
  return values;
}

// Runs `step` with the data source's state-change handler detached (and re-attached however the
// step ends).
template <class Step>
void withoutStateHandler(DataSource& source, Step&& step) {
  auto handler = std::move(source.onStateChange);
  source.onStateChange = nullptr;
  try {
    step();
  } catch (...) {
    source.onStateChange = std::move(handler);
    throw;
  }
  source.onStateChange = std::move(handler);
}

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
  token_.clear();
}

void SaveSequence::rememberLegAtEdit() { legAtEdit_ = currentValues(screen_.cdsPlanoVoo, kLegFields); }

SaveSequence::Pending SaveSequence::pendingChanges() const {
  TfrmManutDel& s = screen_;
  Pending pending;
  pending.delivery = without(loggedChanges(s.cdsDelivery), setByCommand);
  if (s.cdsPlanoVoo.editing()) pending.leg = without(changedSince(s.cdsPlanoVoo, legAtEdit_), derived);
  // A stored line being changed; a new line is posted on its own (the grid posts it when the
  // user leaves the row) and is not carried.
  ClientDataSet& lines = s.cdsServicoDel;
  if (lines.state() == DataSetState::Edit && lines.modified()) {
    for (int i = 0; i < lines.fieldCount(); ++i) {
      const Field& field = lines.field(i);
      if (!(field.value() == field.oldValue())) pending.line.fields.emplace_back(field.name(), field.value());
    }
    pending.lineItem = lines.fieldByName("NRITEMPLANSP").value();
  }
  return pending;
}

bool SaveSequence::reloadKeeping(const std::string& number, const Pending& pending) {
  TfrmManutDel& s = screen_;
  s.loadDelivery();
  if (!s.cdsDelivery.locate("NRDELIVERY", Variant(number), {.caseInsensitive = true})) return false;
  // The line first: positioning the lines while the delivery is edited would abandon the edit
  // the delivery's state step puts them into.
  const bool lineFound = !pending.line.empty() && s.cdsServicoDel.active() &&
                         s.cdsServicoDel.locate("NRITEMPLANSP", pending.lineItem);
  restoreValues(s.cdsDelivery, pending.delivery);
  if (s.cdsPlanoVoo.active() && !s.cdsPlanoVoo.isEmpty() && !pending.leg.empty()) {
    if (s.cdsPlanoVoo.state() == DataSetState::Browse) s.cdsPlanoVoo.edit();
    restoreValues(s.cdsPlanoVoo, pending.leg);
  }
  if (lineFound) restoreValues(s.cdsServicoDel, pending.line);
  return true;
}

void SaveSequence::refuse(const std::string& reason, const std::string& number, bool deliveryFound) {
  TfrmManutDel& s = screen_;
  const ServerErrorReading reading = readServerErrorText(
      ServerErrorPlace::DeliverySave, reason, [&s](const std::string& key) { return s.msgPadrao.Msg(key); });
  const bool passOn = reading.action == ServerErrorReading::Action::PassOn;
  if (!deliveryFound) {
    // The reason first, then where the typed changes went: nowhere.
    house::MensErro(s.dialogs(), passOn ? reason : reading.text, false);
    s.msgPadrao.Erro("Del_Ausente", {number});
  }
  if (passOn) throw std::runtime_error(reason);
  house::MensErro(s.dialogs(), reading.text);
  abortSilently();
}

std::string SaveSequence::sendLeg() {
  ClientDataSet& leg = screen_.cdsPlanoVoo;
  if (!leg.active() || !leg.hasChanges()) return {};
  try {
    const Variant result =
        screen_.netManuDelivery.call("setPlanoVoo", withConfirmation({Variant(leg.changePacket())}));
    if (auto text = rpc::errorResultText(result))
      return text->empty() ? std::string("setPlanoVoo: the server refused the change") : *text;
  } catch (const Abort&) {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  }
  leg.mergeChangeLog();
  return {};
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
      withoutStateHandler(s.dtsPlanoVoo, [&s] { s.cdsPlanoVoo.edit(); });
      rememberLegAtEdit();
    }
    s.cdsPlanoVoo.fieldByName("DTHRABASTPV").setAsDateTime(*supply);
  }

  const std::string number = s.deliveryValue("NRDELIVERY");
  house::ShowAvi avi(s, house::kAviScreen, s.msgPadrao.Msg("Atual_Dados"));

  std::string refusal;
  if (s.cdsDelivery.hasChanges()) {
    try {
      const Variant result =
          s.netManuDelivery.call("setDelivery", withConfirmation({Variant(s.cdsDelivery.changePacket())}));
      if (auto text = rpc::errorResultText(result))
        refusal = text->empty() ? std::string("setDelivery: the server refused the change") : *text;
      else
        s.cdsDelivery.mergeChangeLog();
    } catch (const Abort&) {
      throw;
    } catch (const std::exception& e) {
      refusal = e.what();
    }
  }
  if (!refusal.empty()) {
    avi.hide();
    s.cdsDelivery.cancelUpdates();
    if (s.cdsPlanoVoo.editing()) s.cdsPlanoVoo.cancel();
    refuse(refusal, number, reloadKeeping(number, pending));
  }
  // The delivery is stored: nothing of it is pending any more.
  pending.delivery = {};

  // The leg follows the delivery, before the reload that reloads it.
  if (s.cdsPlanoVoo.state() == DataSetState::Edit) {
    deliveryUnderWay_ = true;
    try {
      s.cdsPlanoVoo.post();
    } catch (...) {
      deliveryUnderWay_ = false;
      avi.hide();
      throw;
    }
    deliveryUnderWay_ = false;
  }
  refusal = sendLeg();
  if (!refusal.empty()) {
    avi.hide();
    s.cdsPlanoVoo.cancelUpdates();
    refuse(refusal, number, reloadKeeping(number, pending));
  }

  pending.leg = {};
  reloadKeeping(number, pending);
}

void SaveSequence::afterLegPost() {
  // The delivery's save sends the leg itself, and keeps what a refusal leaves.
  if (deliveryUnderWay_) return;
  const Scope scope = open();
  TfrmManutDel& s = screen_;
  if (!s.cdsPlanoVoo.active() || !s.cdsPlanoVoo.hasChanges()) return;
  // What the user typed into the leg, taken from its change log: the post has ended its edit.
  Pending pending;
  pending.leg = without(loggedChanges(s.cdsPlanoVoo), derived);
  const std::string refusal = sendLeg();
  if (refusal.empty()) return;
  s.cdsPlanoVoo.cancelUpdates();
  const std::string number = s.deliveryValue("NRDELIVERY");
  refuse(refusal, number, reloadKeeping(number, pending));
}

}  // namespace dlv::module
