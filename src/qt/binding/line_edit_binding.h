// An edit (plain, masked, data-aware, date) on a QLineEdit. The widget never types by itself:
// every key goes to the model, and the widget shows the model's text.
#pragma once

#include "qt/binding/binding.h"

class QLineEdit;

namespace dlv::qt {

class LineEditBinding : public Binding {
 public:
  LineEditBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  bool keyPressed(QKeyEvent& event) override;
  bool swallowsKeyRelease() const override { return true; }

 private:
  Paint paint() const override { return Paint::Input; }
  void applyOwn() override;
  QLineEdit* line_;
};

}  // namespace dlv::qt
