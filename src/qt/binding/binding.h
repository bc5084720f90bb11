// Binding: one control of the model and the widget that shows it. The base keeps what every kind
// shares: visibility, enabled state, hint and colours copied from the model, and the way a key
// reaches the model (the focus first, then the typed character or the key's name). Each kind of
// control has its own binding (make_binding.h), which sets its widget up, copies the rest of its
// state, and routes its widget's signals and events to forms::UserInput.
#pragma once

#include "qt/keywords.h"

#include <QPalette>

#include "forms/color.h"
#include "qt/binding/binding_host.h"

class QKeyEvent;
class QMouseEvent;
class QObject;
class QWidget;

namespace dlv::forms {
class Control;
}

namespace dlv::qt {

class Binding {
 public:
  // `widget` takes the input; `outer` (the widget itself unless given) is shown, hidden and enabled.
  Binding(BindingHost& host, forms::Control& control, QWidget* widget, QWidget* outer = nullptr);
  virtual ~Binding() = default;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  forms::Control& control() const { return control_; }
  QWidget* widget() const { return widget_; }
  QWidget* outer() const { return outer_; }

  // Binds what the widget holds (pages, tools) once the binding itself is known to the host.
  virtual void attachParts() {}
  // Copies the model's state into the widgets.
  void apply();
  // A key pressed in the widget or one of its watched parts: true when the binding took it.
  virtual bool keyPressed(QKeyEvent&) { return false; }
  // A key the model typed already: its release is not the widget's either.
  virtual bool swallowsKeyRelease() const { return false; }
  virtual bool mousePressed(QObject&, QMouseEvent&) { return false; }

 protected:
  // The palette roles a colour the screen set paints.
  enum class Paint { Input, Button, Surface };
  virtual Paint paint() const { return Paint::Surface; }
  virtual void applyOwn() {}

  // Keys go where the model holds the focus: brings it here first, as a click would. False when
  // the model keeps it elsewhere.
  bool takeFocus();
  // The key as the model knows it: a typed character, or the key's name. False for a key the
  // model has no name for (left to the widget).
  bool sendKey(const QKeyEvent& event);
  // Both: the key goes where the model holds the focus, or nowhere (taken) when the model keeps
  // the focus elsewhere.
  bool keyToModel(const QKeyEvent& event) { return !takeFocus() || sendKey(event); }

  BindingHost& host_;

 private:
  void applyColors();
  forms::Control& control_;
  QWidget* widget_;
  QWidget* outer_;
  bool colorsSet_ = false;
  forms::Color color_{}, fontColor_{};
};

// Captions keep the classic '&' accelerator; Qt reads the same mark on buttons, tabs and menus,
// but a label shows it literally.
QString withoutAccelerator(const std::string& caption);

}  // namespace dlv::qt
