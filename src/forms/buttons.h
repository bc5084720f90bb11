// Buttons. A push button takes the focus when clicked (the exit steps of the control that had
// it run first); a toolbar speed button never takes it, so a click leaves the focus where it was.
// A push button with a modal result closes its modal form with that result after its click step.
#pragma once

#include <string>

#include "forms/control.h"
#include "forms/form.h"

namespace dlv::forms {

class Button : public Control {
 public:
  bool isDefault() const { return default_; }  // Enter in the form clicks it
  void setDefault(bool on) { default_ = on; }
  bool isCancel() const { return cancel_; }  // Escape in the form clicks it
  void setCancel(bool on) { cancel_ = on; }
  ModalResult modalResult() const { return modalResult_; }
  void setModalResult(ModalResult r) { modalResult_ = r; }
  void click() override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  ModalResult modalResult_ = ModalResult::None;
};

class SpeedButton : public Control {
 public:
  bool takesFocus() const override { return false; }
  const std::string& glyph() const { return glyph_; }
  void setGlyph(std::string glyph) { glyph_ = std::move(glyph); }
  bool flat() const { return flat_; }
  void setFlat(bool on) { flat_ = on; }
  bool down() const { return down_; }
  void setDown(bool on) { down_ = on; }

 private:
  std::string glyph_;
  bool flat_ = true;
  bool down_ = false;
};

}  // namespace dlv::forms
