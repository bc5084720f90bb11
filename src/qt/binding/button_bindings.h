// Buttons: a button on a QPushButton (it takes the focus when the model's click gives it),
// a speed button on a QToolButton (never focused; shows the glyph the layout or the screen names,
// and its down state).
#pragma once

#include <string>

#include "qt/binding/binding.h"

class QPushButton;
class QToolButton;

namespace dlv::qt {

class PushButtonBinding : public Binding {
 public:
  PushButtonBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  bool keyPressed(QKeyEvent& event) override;

 private:
  Paint paint() const override { return Paint::Button; }
  void applyOwn() override;
  QPushButton* button_;
};

class SpeedButtonBinding : public Binding {
 public:
  SpeedButtonBinding(BindingHost& host, forms::Control& control, QWidget* widget);

 private:
  Paint paint() const override { return Paint::Button; }
  void applyOwn() override;
  QToolButton* button_;
  std::string glyph_;         // the glyph the button shows
  bool layoutGlyph_ = false;  // the layout named it
};

}  // namespace dlv::qt
