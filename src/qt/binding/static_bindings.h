// The bindings of controls that show and take no input of their own: containers (the form,
// panels, group boxes, caption strips, tab sheets), labels and data texts, images.
#pragma once

#include "qt/binding/binding.h"

class QGroupBox;
class QLabel;

namespace dlv::qt {

// A container shows its caption as a group box's title or a caption strip's text; the controls
// it hosts are bound with it.
class ContainerBinding : public Binding {
 public:
  ContainerBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  void attachParts() override;

 private:
  void applyOwn() override;
  QGroupBox* group_ = nullptr;
  QLabel* strip_ = nullptr;
};

// A label shows its caption, a data text its field's text, both as plain text.
class LabelBinding : public Binding {
 public:
  LabelBinding(BindingHost& host, forms::Control& control, QWidget* widget);

 private:
  void applyOwn() override;
  QLabel* label_;
  bool caption_;
};

// An image shows the layout's picture, or the house's glyph for its word.
class ImageBinding : public Binding {
 public:
  ImageBinding(BindingHost& host, forms::Control& control, QWidget* widget);
};

}  // namespace dlv::qt
