/*
 * Connects a formatting toolbar, its tools and the rich text editor it works on. attachParts
 * creates a widget for each model control that has an action, then installs the callbacks. A
 * button or box reports its action, toolFor finds the control for it, and the model runs the click
 * or choice; the resulting command returns through onAction and changes the editor. The tools' own
 * bindings only show state and connect no signals.
 */
#include "qt/binding/format_bar_binding.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QTextEdit>
#include <QToolButton>

#include "forms/combo_box.h"
#include "forms/user_input.h"
#include "house/controls.h"
#include "qt/binding/rich_edit_binding.h"
#include "qt/convert.h"
#include "qt/format_bar.h"

namespace dlv::qt {

FormatBarBinding::FormatBarBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), bar_(qobject_cast<FormatBar*>(widget)) {}

FormatBarBinding::~FormatBarBinding() {
  // The model may outlive the bar's widgets.
  panel().onAction = nullptr;
}

house::TFormatPanel& FormatBarBinding::panel() const { return static_cast<house::TFormatPanel&>(control()); }

// Gives the first control with this action, or null when the panel has none; callers then do
// nothing.
const forms::Control* FormatBarBinding::toolFor(house::FormatAction action) const {
  for (const forms::Control* tool : panel().controls())
    if (const auto a = panel().actionOf(*tool); a == action) return tool;
  return nullptr;
}

void FormatBarBinding::attachParts() {
  house::TFormatPanel& model = panel();
  for (forms::Control* tool : model.controls()) {
    const auto action = model.actionOf(*tool);
    // Controls of the panel without an action get no widget here and are not attached.
    if (!action) continue;
    const QString name = toQ(tool->name());
    QWidget* part = dynamic_cast<forms::ComboBox*>(tool) ? static_cast<QWidget*>(bar_->addBox(name, *action))
                                                         : bar_->addButton(name, *action);
    // The names are set before the tool is attached, so the model has its font list by the time
    // the binding exists.
    if (auto* fonts = qobject_cast<QFontComboBox*>(part)) {
      // Only the platform knows its fonts: they become the font box's items in the model.
      std::vector<std::string> families;
      for (int i = 0; i < fonts->count(); ++i) families.push_back(fromQ(fonts->itemText(i)));
      model.setFontNames(families);
    }
    host_.attach(*tool, part);
  }
  bar_->onButton = [this](house::FormatAction action) {
    const forms::Control* tool = toolFor(action);
    if (!tool) return;
    const std::string name = tool->name();
    host_.act([this, name] { return host_.input().click(name); });
  };
  bar_->onBoxPicked = [this](house::FormatAction action, const QString& text) {
    const forms::Control* tool = toolFor(action);
    if (!tool) return;
    const std::string name = tool->name();
    const std::string picked = fromQ(text);
    host_.act([this, name, picked] { return host_.input().choose(name, picked); });
  };
  // The command's editor is set on the bar before perform, as it need not be the one the bar held.
  // Content is written back to the model only when perform returns true.
  model.onAction = [this](forms::DBRichEdit& editor, const house::FormatCommand& command) {
    auto* rich = dynamic_cast<RichEditBinding*>(host_.bindingOf(editor));
    if (!rich) return;
    bar_->setEditor(rich->editor());
    if (bar_->perform(command)) rich->writeBack();
  };
}

// With no editor attached, or one not bound as a rich edit, the bar is given null, so it does not
// keep a previous editor.
void FormatBarBinding::applyOwn() {
  Binding* attached = panel().richEdit() ? host_.bindingOf(*panel().richEdit()) : nullptr;
  auto* rich = dynamic_cast<RichEditBinding*>(attached);
  QTextEdit* editor = rich ? rich->editor() : nullptr;
  if (bar_->editor() != editor) bar_->setEditor(editor);
  if (const forms::Control* colour = toolFor(house::FormatAction::Color))
    bar_->setColourTitle(toQ(colour->hint()));
}

FormatToolBinding::FormatToolBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget) {}

void FormatToolBinding::applyOwn() {
  if (auto* button = qobject_cast<QToolButton*>(widget())) {
    const QString caption = withoutAccelerator(control().caption());
    if (button->text() != caption) button->setText(caption);
    return;
  }
  // The font box lists the platform's fonts itself (each in its own face); the other boxes list
  // the model's items.
  auto* box = qobject_cast<QComboBox*>(widget());
  if (!box || qobject_cast<QFontComboBox*>(box)) return;
  std::vector<std::string> items = static_cast<forms::ComboBox&>(control()).items();
  if (items == items_) return;
  // Filling an emptied box makes Qt select its first item. If the box showed "10" and the new
  // items start with "8", it would switch to "8" without this saved text.
  const QString shown = box->currentText();
  box->clear();
  for (const auto& i : items) box->addItem(toQ(i));
  if (!shown.isEmpty()) box->setEditText(shown);  // what the box showed stays; a new box shows its first item
  items_ = std::move(items);
}

}  // namespace dlv::qt
