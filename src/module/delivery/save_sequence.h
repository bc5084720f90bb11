// One save of the main screen: what a Confirm (or a line's post, a closing, a cancellation)
// carries through its writes, in one place.
//
// - The billing-period pass: the check runs at most once per save; once passed (with the
//   authorising operator's confirmation token when the period is blocked) the later posts of the
//   same save do not ask again, and every write of the save carries the token. The pass belongs
//   to the save under way: it ends with the outermost scope of the save, and at the latest with
//   the user action that granted it, so it never lifts the block for a later, unrelated save.
// - The order of the writes: the delivery (setDelivery), then the flight-plan leg (setPlanoVoo),
//   then the reload of the leg's deliveries (which reloads the leg and the lines on the details
//   page), then the service line the user was changing, posted by the Confirm itself.
// - What each refusal leaves: the screen shows what the server holds (reloaded) and what the user
//   had typed is put back, pending, into the row it came from, to be confirmed again or
//   cancelled: the delivery's typed fields (not the situation a closing or reopening set: such a
//   command is given again, never saved as a plain edit), the leg's equipment and registration
//   (not its supply date, which only follows the movement date), and the line's typed values.
//   Only into fields nobody else changed meanwhile: a field another user stored a new value in
//   keeps that value, and the user is shown what they had typed there, to type it again if it
//   should still win.
//
// Single-threaded: the host's user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "core/variant.h"
#include "module/delivery/typed_values.h"

namespace dlv::module {

class TfrmManutDel;

class SaveSequence {
 public:
  explicit SaveSequence(TfrmManutDel& screen) : screen_(screen) {}
  SaveSequence(const SaveSequence&) = delete;
  SaveSequence& operator=(const SaveSequence&) = delete;

  // A save under way; scopes nest, and the end of the outermost ends the save.
  class [[nodiscard]] Scope {
   public:
    explicit Scope(SaveSequence& owner) : owner_(&owner) { ++owner.depth_; }
    Scope(Scope&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;
    ~Scope() {
      if (owner_ && --owner_->depth_ == 0) owner_->end();
    }

   private:
    SaveSequence* owner_;
  };
  Scope open() { return Scope(*this); }
  bool underWay() const { return depth_ > 0; }

  // ---- the billing-period pass
  bool periodPassed() const { return periodPassed_; }
  // True when the period may be worked on in this save: a pass already given, or the check
  // (Vd_PeriodoFaturamento, which abandons `dataSet`'s edit on a refusal) gives it now.
  bool passBillingPeriod(ClientDataSet* dataSet);
  // The authorising operator's token for this save ("" drops it).
  void keepConfirmation(std::string token) { token_ = std::move(token); }
  const std::string& confirmation() const { return token_; }
  // `args` with the save's confirmation token appended, when there is one.
  std::vector<Variant> withConfirmation(std::vector<Variant> args) const;
  // The pass and its token are gone. Runs at the end of the outermost scope, and after every user
  // action of the screen that left no scope open (a post outside any command).
  void end();
  // After every user action of the screen: a save that is over has its token ended on the server
  // too, so that one confirmation lifts the block for that one save (not from a destructor: it
  // calls the server).
  void userActionEnded();

  // ---- the writes
  // After a post of cdsDelivery: the delivery, the leg, the reload, and what the line being
  // changed carries over the reload. A refusal reloads, puts back what was typed and shows the
  // server's reason (the operation ends); a refusal that is no server text is passed on.
  void afterDeliveryPost();
  // After a post of cdsPlanoVoo outside the delivery's save: the leg alone, its refusal kept
  // pending as the delivery's is.
  void afterLegPost();
  // The leg's change log sent (setPlanoVoo) and merged; "" when sent or nothing to send, else
  // the server's refusal text.
  std::string sendLeg();
  // `dataSet`'s change log sent by `method` with the save's confirmation and merged; "" when
  // stored, else the refusal's text (a failed call's included).
  std::string write(const std::string& method, ClientDataSet& dataSet);

  // The leg's equipment, registration and supply date as they were when its edit began.
  void rememberLegAtEdit();

 private:
  struct Pending {
    PendingRecord delivery;
    PendingRecord leg;
    PendingRecord line;
    Variant lineItem;  // NRITEMPLANSP of the line being changed
  };
  // What a reload did with the pending changes.
  struct Kept {
    bool deliveryFound = true;
    std::vector<std::string> notices;  // one per field another user changed: what was typed there
  };
  // What the user typed into the delivery, the leg and the line being changed.
  Pending pendingChanges() const;
  // The leg's deliveries reloaded; back on `number`, with `pending` put back into its rows (when
  // the delivery is no longer in the list, nothing is put back anywhere).
  Kept reloadKeeping(const std::string& number, const Pending& pending);
  // Puts back what nobody else changed; a notice for each field another user did.
  void putBack(ClientDataSet& dataSet, const PendingRecord& pending, std::vector<std::string>& notices);
  // The field as the screen names it, and a typed value as the user reads it.
  std::string caption(const ClientDataSet& dataSet, const std::string& field) const;
  static std::string shown(const std::string& field, const Variant& value);
  // Shows a refusal read as a server error text of the delivery-save kind, then what became of
  // the typed changes, and ends the operation; passes on a text that is no catalogue message.
  // `number` names the delivery the changes came from.
  [[noreturn]] void refuse(const std::string& reason, const std::string& number, const Kept& kept);

  TfrmManutDel& screen_;
  int depth_ = 0;
  bool periodPassed_ = false;
  std::string token_;
  std::vector<std::string> tokensToEnd_;  // of saves that are over, for the server to end
  TypedValues legAtEdit_;
  bool deliveryUnderWay_ = false;  // the delivery's save is posting the leg
};

}  // namespace dlv::module
