/*
 * Turns presses of two kinds of button into clicks on the control's name in the model, and shows
 * the model's caption and state on the widget. Each press runs through the host's act, which
 * copies the model back afterwards, so applyOwn also undoes what Qt changed on the button by
 * itself. The speed button's applyOwn relies on the glyph word its constructor recorded.
 */
#include "qt/binding/button_bindings.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include "forms/buttons.h"
#include "forms/user_input.h"
#include "qt/convert.h"

namespace dlv::qt {

PushButtonBinding::PushButtonBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), button_(qobject_cast<QPushButton*>(widget)) {
  button_->setFocusPolicy(Qt::TabFocus);  // the model's click moves the focus, and may refuse
  QObject::connect(button_, &QPushButton::clicked, host_.signalContext(), [this] {
    if (!host_.syncing()) host_.act([this] { return host_.input().click(this->control().name()); });
  });
}

bool PushButtonBinding::keyPressed(QKeyEvent& event) {
  // The click runs on the press, and the key counts as taken even when the action fails, so Qt
  // does not click again on release.
  if (event.key() == Qt::Key_Space && event.modifiers() == Qt::NoModifier) {
    host_.act([this] { return host_.input().click(control().name()); });
    return true;
  }
  return keyToModel(event);
}

void PushButtonBinding::applyOwn() {
  const QString caption = toQ(control().caption());
  if (button_->text() != caption) button_->setText(caption);
  button_->setDefault(static_cast<forms::Button&>(control()).isDefault());
}

SpeedButtonBinding::SpeedButtonBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), button_(qobject_cast<QToolButton*>(widget)) {
  auto& speed = static_cast<forms::SpeedButton&>(control);
  button_->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
  button_->setAutoRaise(speed.flat());
  // The layout names the glyph the button shows; a glyph the screen sets later is looked up
  // among the glyphs the layout names (an image holding it), then among the house's.
  if (!button_->icon().isNull() && !speed.glyph().empty()) host.keepGlyph(speed.glyph(), button_->icon());
  glyph_ = speed.glyph();
  layoutGlyph_ = !button_->icon().isNull();
  QObject::connect(button_, &QToolButton::clicked, host_.signalContext(), [this] {
    if (!host_.syncing()) host_.act([this] { return host_.input().click(this->control().name()); });
  });
}

void SpeedButtonBinding::applyOwn() {
  auto& speed = static_cast<forms::SpeedButton&>(control());
  const QString caption = toQ(speed.caption());
  if (button_->text() != caption) button_->setText(caption);
  button_->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  // A changed word replaces the icon. A word the model had from the start equals glyph_ already,
  // so the second branch draws it when the layout gave no icon.
  if (speed.glyph() != glyph_) {
    glyph_ = speed.glyph();
    button_->setIcon(host_.glyph(glyph_, *button_));
  } else if (!layoutGlyph_ && button_->icon().isNull() && !glyph_.empty()) {
    button_->setIcon(host_.glyph(glyph_, *button_));
  }
  // Checkable comes first because Qt ignores setChecked on a button that is not checkable. A click
  // unchecks a down button in Qt; this restores it while the model keeps it down.
  button_->setCheckable(speed.down());
  button_->setChecked(speed.down());
}

}  // namespace dlv::qt
