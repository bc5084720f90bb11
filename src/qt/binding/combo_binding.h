// A combo box on a QComboBox (editable for a free-text one). The list's own keys open and move
// it; a pick comes back as the user's choice in the model; every other key is the model's.
#pragma once

#include <string>
#include <vector>

#include "qt/binding/binding.h"

class QComboBox;

namespace dlv::qt {

class ComboBinding : public Binding {
 public:
  ComboBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  bool keyPressed(QKeyEvent& event) override;

 private:
  Paint paint() const override { return Paint::Input; }
  void applyOwn() override;
  QComboBox* box_;
  std::vector<std::string> items_;
};

}  // namespace dlv::qt
