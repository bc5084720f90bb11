// The house format bar on a FormatBar: one widget per tool of the bar, in its order. A click or a
// pick is the user's step in the model (the tool's click or choice); the model's command comes
// back through the bar's action step and is performed on the attached editor, whose new content
// then becomes the editor control's.
#pragma once

#include <string>
#include <vector>

#include "qt/binding/binding.h"

namespace dlv::house {
class TFormatPanel;
enum class FormatAction;
}  // namespace dlv::house

namespace dlv::qt {

class FormatBar;

class FormatBarBinding : public Binding {
 public:
  FormatBarBinding(BindingHost& host, forms::Control& control, QWidget* widget);
  ~FormatBarBinding() override;
  void attachParts() override;

 private:
  void applyOwn() override;
  house::TFormatPanel& panel() const;
  const forms::Control* toolFor(house::FormatAction action) const;
  FormatBar* bar_;
};

// A tool of the format bar: the model's hint, visibility, enabled state, caption (a button's
// letter) and items (the size box) on the bar's widget.
class FormatToolBinding : public Binding {
 public:
  FormatToolBinding(BindingHost& host, forms::Control& control, QWidget* widget);

 private:
  void applyOwn() override;
  std::vector<std::string> items_;
};

}  // namespace dlv::qt
