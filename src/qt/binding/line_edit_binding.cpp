#include "qt/binding/line_edit_binding.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include "forms/edits.h"
#include "forms/form.h"
#include "forms/user_input.h"
#include "forms/utf.h"
#include "qt/convert.h"

namespace dlv::qt {

LineEditBinding::LineEditBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), line_(qobject_cast<QLineEdit*>(widget)) {
  line_->setContextMenuPolicy(Qt::NoContextMenu);
  line_->setAcceptDrops(false);
  line_->setDragEnabled(false);
  line_->setFocusPolicy(Qt::StrongFocus);
}

bool LineEditBinding::keyPressed(QKeyEvent& event) {
  if (!takeFocus()) return true;
  const std::string name = control().name();
  // The editor models typing at the end of its text; the one selection it knows is the whole
  // text, which a key that types or deletes replaces: the user's "select all and delete".
  const char32_t ch = typedChar(event);
  const auto stroke = toKeyStroke(event);
  const bool wholeSelected = line_->hasSelectedText() && line_->selectedText() == line_->text();
  const bool deletes = stroke && !stroke->shift.ctrl && !stroke->shift.alt &&
                       (stroke->key == forms::vk::Delete || stroke->key == forms::vk::Back);
  if (wholeSelected && (ch != 0 || deletes)) {
    host_.act([this, name] { return host_.input().clear(name); });
    if (ch == 0) return true;
  }
  if (!sendKey(event)) return false;
  if (event.matches(QKeySequence::SelectAll) && host_.form().focused() == &control()) line_->selectAll();
  return true;
}

void LineEditBinding::applyOwn() {
  auto& edit = static_cast<forms::Edit&>(control());
  const auto* masked = dynamic_cast<forms::MaskEdit*>(&edit);
  const bool hasMask = masked && !masked->editMask().empty();
  QString shown = toQ(hasMask ? masked->editText() : edit.text());
  if (edit.passwordChar() != 0)
    shown = QString(static_cast<qsizetype>(forms::toUtf32(edit.text()).size()),
                    QChar(static_cast<char16_t>(edit.passwordChar())));
  if (line_->text() != shown) {
    line_->setText(shown);
    // Typing goes on at the end of what was typed, as the model types.
    line_->setCursorPosition(static_cast<int>(toQ(edit.text()).size()));
  }
  if (edit.wholeSelected() && !line_->hasSelectedText()) line_->selectAll();
  line_->setReadOnly(edit.readOnly());
  if (!hasMask && edit.maxLength() > 0 && line_->maxLength() != edit.maxLength())
    line_->setMaxLength(edit.maxLength());
}

}  // namespace dlv::qt
