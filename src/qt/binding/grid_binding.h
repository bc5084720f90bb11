// A data-aware grid on a GridView. A click on a cell moves to its row and column through the
// model, as the user's own moves; the cell button and the keys are the model's too.
#pragma once

#include "qt/binding/binding.h"

namespace dlv::qt {

class GridView;

class GridBinding : public Binding {
 public:
  GridBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  bool keyPressed(QKeyEvent& event) override;
  bool swallowsKeyRelease() const override { return true; }

 private:
  Paint paint() const override { return Paint::Input; }
  void applyOwn() override;
  GridView* view_;
};

}  // namespace dlv::qt
