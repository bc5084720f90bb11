// A data set navigator on a frame the binding fills with one tool button per navigator button;
// each press is the model's, and the model says which are shown and enabled.
#pragma once

#include <utility>
#include <vector>

#include "forms/db_controls.h"
#include "qt/binding/binding.h"

class QToolButton;

namespace dlv::qt {

class NavigatorBinding : public Binding {
 public:
  NavigatorBinding(BindingHost& host, forms::Control& control, QWidget* widget);

 private:
  void applyOwn() override;
  std::vector<std::pair<forms::NavButton, QToolButton*>> buttons_;
};

}  // namespace dlv::qt
