/*
 * Keeps a combo box and its model in step: a picked row goes to the model as its text, and
 * applyOwn copies items, index and text back. Keys are split between the two, so the list still
 * opens and moves natively while typing passes through the model.
 */
#include "qt/binding/combo_binding.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "forms/combo_box.h"
#include "forms/user_input.h"
#include "qt/convert.h"

namespace dlv::qt {

ComboBinding::ComboBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), box_(qobject_cast<QComboBox*>(widget)) {
  auto& combo = static_cast<forms::ComboBox&>(control);
  box_->setFocusPolicy(Qt::TabFocus);
  box_->setEditable(combo.style() == forms::ComboStyle::DropDown);
  if (QLineEdit* line = box_->lineEdit()) {
    host.watch(*line, *this);
    line->setContextMenuPolicy(Qt::NoContextMenu);
  }
  // Qt emits activated for a user's pick, not for setCurrentIndex. The text is copied before the
  // action runs, so the action does not depend on the row afterwards.
  QObject::connect(box_, &QComboBox::activated, host_.signalContext(), [this, &combo](int index) {
    if (host_.syncing() || index < 0 || index >= combo.itemCount()) return;
    const std::string text = combo.itemText(index);
    host_.act([this, &combo, text] { return host_.input().choose(combo.name(), text); });
  });
}

bool ComboBinding::keyPressed(QKeyEvent& event) {
  const int k = event.key();
  const bool listKey = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown ||
                       k == Qt::Key_F4 || (k == Qt::Key_Space && !box_->isEditable());
  if (listKey) return false;
  return keyToModel(event);
}

void ComboBinding::applyOwn() {
  auto& combo = static_cast<forms::ComboBox&>(control());
  std::vector<std::string> items = combo.items();
  if (items != items_) {
    box_->clear();
    for (const auto& i : items) box_->addItem(toQ(i));
    items_ = std::move(items);
  }
  // The index goes before the text, since setting it rewrites an editable box's line: with index
  // -1 and text "abc", the line is emptied first and then shows "abc".
  if (box_->currentIndex() != combo.itemIndex()) box_->setCurrentIndex(combo.itemIndex());
  if (box_->isEditable() && box_->currentText() != toQ(combo.text())) box_->setEditText(toQ(combo.text()));
}

}  // namespace dlv::qt
