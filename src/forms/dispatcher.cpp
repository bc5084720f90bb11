#include "forms/dispatcher.h"

#include <exception>
#include <iostream>

#include "core/abort.h"
#include "core/user_text.h"
#include "forms/dialogs.h"
#include "forms/forms_error.h"

namespace dlv::forms {

bool Dispatcher::run(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const Abort&) {
    return false;  // a refusal whose message, if any, was already shown
  } catch (const HarnessError&) {
    throw;
  } catch (const std::exception& e) {
    // The user reads the error's own words; a text that names internals goes to the log.
    const std::string shown = userText(e);
    if (shown != e.what()) std::cerr << "dlv: " << e.what() << "\n";
    dialogs_.showMessage(MessageKind::Error, shown);
    return false;
  } catch (...) {
    dialogs_.showMessage(MessageKind::Error, "Erro inesperado ao atender a a\xC3\xA7\xC3\xA3o.");
    return false;
  }
}

}  // namespace dlv::forms
