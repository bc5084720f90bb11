/*
 * Ties one control of the form model to the Qt widget that shows it. State goes outward through
 * apply, which mostly compares before it sets so that repeated calls cause little repainting. User
 * input goes inward through takeFocus and sendKey, which pass the host an action naming the
 * control rather than changing the control themselves.
 */
#include "qt/binding/binding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "forms/control.h"
#include "forms/form.h"
#include "forms/page_control.h"
#include "forms/user_input.h"
#include "forms/utf.h"
#include "qt/convert.h"

namespace dlv::qt {

// "&Save && Close" becomes "Save & Close": a single mark is dropped, a pair gives one character,
// and the extra step keeps its second half from being read as a new mark.
QString withoutAccelerator(const std::string& caption) {
  QString out;
  const QString in = toQ(caption);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == QLatin1Char('&')) {
      if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}

// Without an outer widget both pointers are the same. Visibility and enabling go to the outer one,
// hint and colours to the inner one.
Binding::Binding(BindingHost& host, forms::Control& control, QWidget* widget, QWidget* outer)
    : host_(host), control_(control), widget_(widget), outer_(outer ? outer : widget) {}

void Binding::apply() {
  forms::Control& c = control_;
  // The window shows itself, and a tab sheet shows while its page is the current one.
  if (outer_ != host_.window() && !dynamic_cast<forms::TabSheet*>(&c)) {
    // isVisibleTo ignores hidden ancestors; isVisible would report a difference for each control
    // on a hidden parent.
    if (outer_->isVisibleTo(outer_->parentWidget()) != c.visible()) outer_->setVisible(c.visible());
  }
  if (outer_->isEnabled() != c.enabled() || outer_->isEnabledTo(outer_->parentWidget()) != c.enabled())
    outer_->setEnabled(c.enabled());
  const QString hint = toQ(c.hint());
  if (widget_->toolTip() != hint) widget_->setToolTip(hint);
  applyColors();
  applyOwn();
}

void Binding::applyColors() {
  const forms::Color color = control_.color();
  const forms::Color font = control_.fontColor();
  if (colorsSet_ && color_ == color && fontColor_ == font) return;
  // Default colours stay the style's; only what a screen set is painted over it.
  const bool defaultColors =
      !colorsSet_ && font == forms::clWindowText && (color == forms::clBtnFace || color == forms::clWindow);
  // Set even when nothing is painted, so only the first call can skip default colours. A later
  // return to them is painted, replacing what was there.
  colorsSet_ = true;
  color_ = color;
  fontColor_ = font;
  if (defaultColors) return;
  QPalette pal = widget_->palette();
  const QPalette base = QApplication::palette(widget_);
  switch (paint()) {
    case Paint::Input:
      pal.setColor(QPalette::Base, toQColor(color, base));
      pal.setColor(QPalette::Text, toQColor(font, base));
      break;
    case Paint::Button:
      pal.setColor(QPalette::Button, toQColor(color, base));
      pal.setColor(QPalette::ButtonText, toQColor(font, base));
      break;
    case Paint::Surface:
      pal.setColor(QPalette::Window, toQColor(color == forms::clWindow ? forms::clBtnFace : color, base));
      pal.setColor(QPalette::WindowText, toQColor(font, base));
      if (color != forms::clBtnFace) widget_->setAutoFillBackground(true);
      break;
  }
  widget_->setPalette(pal);
}

bool Binding::takeFocus() {
  forms::Form& form = host_.form();
  if (form.focused() == &control_) return true;
  if (!control_.canFocus()) return false;
  const std::string name = control_.name();
  host_.act([this, name] { return host_.input().focus(name); });
  // Asked again after the action, because running it does not prove that the focus arrived.
  return form.focused() == &control_;
}

bool Binding::sendKey(const QKeyEvent& event) {
  const std::string name = control_.name();
  // A key that yields a character is sent as text, others as a named stroke. False means the key
  // has neither form; true means it was handed over, not that its action completed.
  if (const char32_t ch = typedChar(event)) {
    const std::string text = forms::toUtf8(ch);
    host_.act([this, name, text] { return host_.input().typeText(name, text); });
    return true;
  }
  const auto stroke = toKeyStroke(event);
  if (!stroke) return false;
  const std::string keyName = forms::keyText(*stroke);
  host_.act([this, name, keyName] { return host_.input().key(name, keyName).completed; });
  return true;
}

}  // namespace dlv::qt
