// What a control's binding asks of the binder that holds it (form_binder.h): the user's way into
// the model, the widgets of the other bindings, and the layout's widgets.
#pragma once

#include "qt/keywords.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <string>

namespace dlv::forms {
class Control;
class Form;
class UserInput;
}  // namespace dlv::forms

class QKeyEvent;
class QObject;
class QWidget;

namespace dlv::qt {

class Binding;

class BindingHost {
 public:
  virtual forms::Form& form() const = 0;
  virtual forms::UserInput& input() = 0;
  // Runs one user action through the model (forms::UserInput), then copies the model into every
  // widget. False when the action did not run to its end.
  virtual bool act(const std::function<bool()>& action) = 0;
  virtual void refresh() = 0;
  // While the binder copies the model into the widgets, a widget's signal is no user's.
  virtual bool syncing() const = 0;
  // The form's window.
  virtual QWidget* window() const = 0;
  // The context of the bindings' signal connections: they end with the binder, not with the
  // widget, so no signal reaches a binding that is gone.
  virtual QObject* signalContext() = 0;
  virtual Binding* bindingOf(const forms::Control& control) const = 0;
  // The layout's widget of that name (null when there is none).
  virtual QWidget* layoutWidget(const std::string& name) const = 0;
  // Binds a control found inside a binding's widget (a tab sheet, a tool of the format bar), and
  // the controls it hosts.
  virtual void attach(forms::Control& control, QWidget* widget) = 0;
  virtual void attachChildren(forms::Control& container) = 0;
  // The events of a part of a widget (a viewport, a tab bar, an editable box's line) go to the
  // binding too.
  virtual void watch(QObject& part, Binding& binding) = 0;
  // Hands a key to the widget itself, past the model (the model took it and the editor applies it).
  virtual void sendPastModel(QWidget& widget, QKeyEvent& event) = 0;
  // The glyphs the layout showed, by the model's glyph word: a glyph a screen sets later is the
  // one the layout drew for that word.
  virtual void keepGlyph(const std::string& word, const QIcon& icon) = 0;
  virtual QIcon glyph(const std::string& word, QWidget& on) const = 0;

 protected:
  ~BindingHost() = default;
};

}  // namespace dlv::qt
