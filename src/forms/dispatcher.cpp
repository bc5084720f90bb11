/*
 * Runs a user action behind a ladder of handlers whose order matters: HarnessError derives from
 * std::exception, so its handler must stay above that one or the driver's failures would end as
 * message boxes.
 */
#include "forms/dispatcher.h"

#include <exception>

#include "core/abort.h"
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
    dialogs_.showMessage(MessageKind::Error, e.what());
    return false;
  } catch (...) {
    dialogs_.showMessage(MessageKind::Error, "Unknown error while handling a user action");
    return false;
  }
}

}  // namespace dlv::forms
