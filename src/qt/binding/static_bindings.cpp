/*
 * Keeps group boxes, caption strips, labels and data texts showing their controls' current text,
 * and gives an image its picture once, at construction. After a container's binding is made,
 * attachParts() has the host bind the controls inside it. The applyOwn() methods compare before
 * they write, so an unchanged text does not touch the widget.
 */
#include "qt/binding/static_bindings.h"

#include <QGroupBox>
#include <QLabel>

#include "forms/containers.h"
#include "forms/db_controls.h"
#include "qt/convert.h"
#include "qt/glyphs.h"

namespace dlv::qt {

ContainerBinding::ContainerBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget),
      group_(qobject_cast<QGroupBox*>(widget)),
      strip_(qobject_cast<QLabel*>(widget)) {
  if (strip_) strip_->setTextFormat(Qt::PlainText);
}

void ContainerBinding::attachParts() { host_.attachChildren(control()); }

void ContainerBinding::applyOwn() {
  // A widget that is neither a group box nor a label leaves both pointers null and shows no
  // caption here.
  if (group_) {
    const QString title = toQ(control().caption());
    if (group_->title() != title) group_->setTitle(title);
  } else if (strip_) {
    const QString caption = withoutAccelerator(control().caption());
    if (strip_->text() != caption) strip_->setText(caption);
  }
}

LabelBinding::LabelBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget),
      label_(qobject_cast<QLabel*>(widget)),
      caption_(dynamic_cast<forms::Label*>(&control) != nullptr) {
  label_->setTextFormat(Qt::PlainText);
}

void LabelBinding::applyOwn() {
  const QString text = caption_ ? withoutAccelerator(control().caption()) : toQ(control().text());
  if (label_->text() != text) label_->setText(text);
}

ImageBinding::ImageBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget) {
  auto& image = static_cast<forms::Image&>(control);
  auto* label = qobject_cast<QLabel*>(widget);
  const QPixmap shown = label->pixmap();
  // The layout's picture wins and is kept under the glyph word, so the host's glyph() returns it
  // for that word too.
  if (!shown.isNull() && !image.glyph().empty()) host.keepGlyph(image.glyph(), QIcon(shown));
  if (shown.isNull()) label->setPixmap(glyphIcon(image.glyph(), label->style()).pixmap(32, 32));
}

}  // namespace dlv::qt
