/*
 * Shows errors and questions through the dialogs seam and ends the running handler where the
 * caller must not go on. TMessages resolves a key to its text first, then finds the dialogs of its
 * owning form, and passes both to the free functions.
 */
#include "house/messages.h"

#include <stdexcept>

#include "core/abort.h"
#include "forms/form.h"
#include "rpc/call_result.h"

namespace dlv::house {

void MensErro(forms::Dialogs& dialogs, std::string_view text, bool abortAfter) {
  dialogs.showMessage(forms::MessageKind::Error, text);
  if (abortAfter) abortSilently();
}

int MsgAlert(forms::Dialogs& dialogs, std::string_view text, AlertType /*type*/,
             const std::vector<std::string>& captions, int /*helpContext*/) {
  if (captions.empty())
    throw std::invalid_argument("MsgAlert: no button caption given for the question \"" + std::string(text) +
                                "\"");
  const int index = dialogs.question(text, captions);
  // The seam answers with a position counted from 0: with two captions 0 and 1 are valid, and 1 is
  // returned as 11.
  if (index < 0 || index >= static_cast<int>(captions.size()))
    throw std::out_of_range("MsgAlert: answer " + std::to_string(index) + " is no button of the question \"" +
                            std::string(text) + "\"");
  return kMsgAlertFirstButton + index;
}

const std::vector<std::string>& yesNoButtons() {
  // The escapes are the UTF-8 bytes of "ã". Yes must stay first, since AskYesNo tests for position
  // 0.
  static const std::vector<std::string> buttons{"&Sim", "&N\xC3\xA3o"};
  return buttons;
}

bool AskYesNo(forms::Dialogs& dialogs, std::string_view text) {
  // Any answer other than the first button counts as No.
  return dialogs.question(text, yesNoButtons()) == 0;
}

std::string TMessages::Format(std::string_view key, std::initializer_list<std::string_view> args) const {
  return formatMessage(Msg(key), args);
}

const std::string& TMessages::requireText(std::string_view key) const {
  // Msg would give an empty text for an unknown key, so it is caught here before a blank box is
  // shown.
  if (!catalogue_.contains(key))
    throw std::invalid_argument("Message table '" + name() + "' has no entry '" + std::string(key) + "'");
  return catalogue_.Msg(key);
}

forms::Dialogs& TMessages::dialogs() const {
  // Climbs the owner chain, so the table may sit several components below its form.
  for (Component* c = owner(); c; c = c->owner())
    if (auto* form = dynamic_cast<forms::Form*>(c)) return form->dialogs();
  throw std::logic_error("Message table '" + name() + "' belongs to no form, so it cannot show a message");
}

bool TMessages::ShowMsg(std::string_view key, std::initializer_list<std::string_view> args) const {
  const std::string text = formatMessage(requireText(key), args);
  return AskYesNo(dialogs(), text);
}

void TMessages::Erro(std::string_view key, std::initializer_list<std::string_view> args) const {
  const std::string text = formatMessage(requireText(key), args);
  MensErro(dialogs(), text, true);
  abortSilently();  // not reached; keeps the [[noreturn]] promise visible to the compiler
}

Variant CheckResultServ(forms::Dialogs& dialogs, const Variant& result, bool report, int /*helpContext*/) {
  if (auto text = rpc::errorResultText(result)) {
    // With report off the text is not shown, but the handler is still aborted.
    if (report) dialogs.showMessage(forms::MessageKind::Error, *text);
    abortSilently();
  }
  return result;
}

}  // namespace dlv::house
