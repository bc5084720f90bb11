// The house message routines: the error display that ends a handler, questions with own button
// captions, the screens' message table component and the check of server results.
//
// All of them show through the dialogs seam (forms/dialogs.h): Qt shows real message boxes,
// tests and scenarios script the answers and read what was shown.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_catalogue.h"
#include "core/variant.h"
#include "forms/component.h"
#include "forms/dialogs.h"

namespace dlv::house {

// Shows `text` as an error. With `abortAfter` (the screens always pass true) it then ends the
// running handler with the silent Abort, which the forms dispatcher swallows; in a data set's
// "before" event that also cancels the pending operation.
void MensErro(forms::Dialogs& dialogs, std::string_view text, bool abortAfter = true);

// The look of a MsgAlert box. The seam shows every question alike; the type is kept for the
// rendering layer's icon and has no effect on the answer.
enum class AlertType { Warning, Error, Information, Confirmation, Custom };

// Answers of MsgAlert: the first button answers 10, the second 11, and so on.
inline constexpr int kMsgAlertFirstButton = 10;

// A question with the caller's own button captions, in order. Returns 10 for the first button,
// 11 for the second... The last argument (a help context in the classic call) is accepted and
// unused. Throws std::invalid_argument when no caption is given.
int MsgAlert(forms::Dialogs& dialogs, std::string_view text, AlertType type,
             const std::vector<std::string>& captions, int helpContext = 0);

// The captions of a house Yes/No question, "&Sim" first, then "&Não".
const std::vector<std::string>& yesNoButtons();
// A Yes/No question; true when the user answers Yes.
bool AskYesNo(forms::Dialogs& dialogs, std::string_view text);

// TMessages: a screen's message table (msgPadrao), a component owned by its form. Msg looks a
// key up (letter case ignored; an unknown key gives an empty text); ShowMsg asks the Yes/No
// question of a key through the owning form's dialogs.
class TMessages : public forms::Component {
 public:
  TMessages() = default;
  explicit TMessages(MessageCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

  const MessageCatalogue& catalogue() const { return catalogue_; }
  void setCatalogue(MessageCatalogue catalogue) { catalogue_ = std::move(catalogue); }

  const std::string& Msg(std::string_view key) const { return catalogue_.Msg(key); }
  // Msg(key) with its "%s" filled in order.
  std::string Format(std::string_view key, std::initializer_list<std::string_view> args) const;

  // Yes/No question with the text of `key` ("%s" filled from `args`); true on Yes. Throws
  // std::invalid_argument naming the key and the table when the table has no such entry, and
  // std::logic_error when the table belongs to no form.
  bool ShowMsg(std::string_view key, std::initializer_list<std::string_view> args = {}) const;
  // Shows the text of `key` as an error and aborts (MensErro through the owning form).
  [[noreturn]] void Erro(std::string_view key, std::initializer_list<std::string_view> args = {}) const;

  // The dialogs seam of the owning form.
  forms::Dialogs& dialogs() const;

 private:
  const std::string& requireText(std::string_view key) const;
  MessageCatalogue catalogue_;
};

// The house result check. A server result that is an error result (the convention of
// rpc/call_result.h for a connection with ThrowException off) is reported: its text is shown as
// an error (only when `report` is true), then the handler ends with the silent Abort. Any other
// result is the data and is returned unchanged. The last argument (a help context in the
// classic call) is accepted and unused.
Variant CheckResultServ(forms::Dialogs& dialogs, const Variant& result, bool report = true,
                        int helpContext = 0);

}  // namespace dlv::house
