// A page control on a QTabWidget, its sheets the widget's pages. A tab picked with the mouse is
// asked of the model first: the widget follows the model's active page.
#pragma once

#include <vector>

#include "qt/binding/binding.h"

class QTabWidget;

namespace dlv::forms {
class TabSheet;
}

namespace dlv::qt {

class TabsBinding : public Binding {
 public:
  TabsBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  void attachParts() override;
  bool keyPressed(QKeyEvent& event) override;
  bool mousePressed(QObject& part, QMouseEvent& event) override;

 private:
  void applyOwn() override;
  forms::TabSheet* sheetAt(int index) const;
  QTabWidget* tabs_;
  std::vector<forms::TabSheet*> sheets_;
};

}  // namespace dlv::qt
