// Errors of the control model itself: a control that does not exist or cannot do what was asked
// (focus on a disabled control, a combo item that is not there). The text names the control.
#pragma once

#include <stdexcept>

namespace dlv::forms {

class FormsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of whatever drives the model in place of a user (a test, the scenario runner): a
// question with no scripted answer, a step on a control the user could not reach. The
// dispatcher lets it through, so the driver sees it instead of an error box.
class HarnessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dlv::forms
