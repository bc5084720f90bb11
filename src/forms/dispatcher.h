// The one dispatcher of user actions. Every entry from the user into the model (click, key,
// typing, focus change, tab change, menu shortcut, combo pick) runs through run(): the silent
// Abort ends the action without a message; any other error is shown through the dialogs seam
// as an error with its own text (the user text of a core/user_text.h error, whose detail goes to
// the log). A HarnessError (forms_error.h) is let through to the driver.
#pragma once

#include <functional>

namespace dlv::forms {

class Dialogs;

class Dispatcher {
 public:
  explicit Dispatcher(Dialogs& dialogs) : dialogs_(dialogs) {}
  // True when the action ran to its end; false when it was aborted or failed.
  bool run(const std::function<void()>& action);

 private:
  Dialogs& dialogs_;
};

}  // namespace dlv::forms
