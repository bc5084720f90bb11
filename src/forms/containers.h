// Passive controls: containers (panel, group box), labels and glyph-holding images. None of them
// takes the focus; containers have enter and exit steps that the focus manager runs when the
// focus moves into or out of them.
#pragma once

#include <string>

#include "forms/control.h"

namespace dlv::forms {

class Panel : public Control {
 public:
  bool takesFocus() const override { return false; }
};

class GroupBox : public Control {
 public:
  bool takesFocus() const override { return false; }
};

class Label : public Control {
 public:
  bool takesFocus() const override { return false; }
};

// Holds a glyph by reference (a resource name the rendering layer resolves).
class Image : public Control {
 public:
  bool takesFocus() const override { return false; }
  const std::string& glyph() const { return glyph_; }
  void setGlyph(std::string glyph) { glyph_ = std::move(glyph); }

 private:
  std::string glyph_;
};

}  // namespace dlv::forms
