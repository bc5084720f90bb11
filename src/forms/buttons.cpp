/*
 * Runs the control's click step before setting the form's modal result.
 */
#include "forms/buttons.h"

namespace dlv::forms {

void Button::click() {
  Control::click();
  if (modalResult_ != ModalResult::None)
    if (Form* f = form()) f->setModalResult(modalResult_);
}

}  // namespace dlv::forms
