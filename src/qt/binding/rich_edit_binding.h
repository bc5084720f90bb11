// A data-aware rich-text editor on a QTextEdit. Each key goes to the model first; a key the model
// took (not discarded by a step) the editor then applies where its cursor is, with its
// formatting, and what it holds then becomes the control's content. The format bar's edits come
// back through writeBack().
#pragma once

#include <string>

#include "qt/binding/binding.h"

class QTextEdit;

namespace dlv::qt {

class RichEditBinding : public Binding {
 public:
  RichEditBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  QTextEdit* editor() const { return edit_; }
  bool keyPressed(QKeyEvent& event) override;
  // What the editor holds becomes the control's content.
  void writeBack();

 private:
  Paint paint() const override { return Paint::Input; }
  void applyOwn() override;
  // The editor applies a key the model took.
  void applyTakenKey(QKeyEvent& event);
  QTextEdit* edit_;
  std::string shownRich_;     // the content last loaded or written
  bool holdContent_ = false;  // while a key is applied, the model's content is not loaded over it
};

}  // namespace dlv::qt
