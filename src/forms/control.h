// Control: a visible part of a form, hosted by a parent control (a panel, a tab sheet, the form).
//
// Rules kept here:
// - enabled/visible are the control's own; effectiveEnabled() and showing() also ask every
//   parent, and a tab sheet shows only while it is its page control's active page;
// - setting enabled, caption, hint or colours from code runs no step;
// - click() from code runs the click step, as a user's click does;
// - the enter and exit steps are run by the form's focus manager (form.h), never directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/color.h"
#include "forms/component.h"
#include "forms/keys.h"

namespace dlv::forms {

class Form;

class Control : public Component {
 public:
  using Step = std::function<void(Control&)>;
  using KeyPressStep = std::function<void(Control&, char32_t& key)>;  // key 0: discarded
  using KeyDownStep = std::function<void(Control&, int& key, ShiftState shift)>;

  Control() = default;
  ~Control() override;

  // Parent: the control that hosts this one; a control without parent belongs to no form.
  Control* parent() const { return parent_; }
  void setParent(Control* parent);
  const std::vector<Control*>& controls() const { return controls_; }
  bool contains(const Control& other) const;  // itself or hosted at any depth
  Form* form() const;                         // the form at the top of the parent chain

  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool effectiveEnabled() const;
  bool visible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  virtual bool showing() const;

  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption) { caption_ = std::move(caption); }
  const std::string& hint() const { return hint_; }
  void setHint(std::string hint) { hint_ = std::move(hint); }
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  Color fontColor() const { return fontColor_; }
  void setFontColor(Color c) { fontColor_ = c; }

  int tabOrder() const { return tabOrder_; }
  void setTabOrder(int order) { tabOrder_ = order; }
  bool tabStop() const { return tabStop_; }
  void setTabStop(bool on) { tabStop_ = on; }

  // The text the control shows: an edit's text, a label's or panel's caption.
  virtual std::string text() const { return caption_; }

  // Whether this kind of control ever takes the focus (speed buttons, labels and panels don't).
  virtual bool takesFocus() const { return true; }
  bool canFocus() const { return takesFocus() && showing() && effectiveEnabled(); }
  bool focused() const;
  // Moves the focus here from code: exit steps of the control losing it run first.
  void setFocus();

  // Runs the click step (from code, or for a user's click after the focus rules).
  virtual void click();

  Step onEnter, onExit, onClick;
  KeyPressStep onKeyPress;
  KeyDownStep onKeyDown;

  // Called by the focus manager.
  virtual void doEnter();
  virtual void doExit();

  // What the control does with a key after its key-down step (Tab moves to the next control
  // unless the control takes Tab itself). Returns true when the key was used.
  virtual bool handleKeyDown(int key, ShiftState shift);
  // Whether a key that produces a character (Tab, Enter, Backspace, Escape) reaches the
  // key-press step of this control.
  virtual bool wantsKeyChar(int key) const { return key != vk::Tab; }
  // Whether Enter and Escape stay with the control instead of clicking the form's default or
  // cancel button.
  virtual bool wantsDialogKeys() const { return false; }
  // Whether the key is the control's own even when a menu item has it as its shortcut (a text
  // editor's copy and paste keys).
  virtual bool ownsKey(int, ShiftState) const { return false; }
  // Before the control's own key acts (the rendering layer applies it to its widget): false
  // discards it, as an editor that may not change does with its paste.
  virtual bool beforeOwnKey(int, ShiftState) { return true; }
  // What the control does with a typed character after its key-press step.
  virtual void handleChar(char32_t) {}
  // The user's "select all and delete".
  virtual void userClear() {}

 protected:
  virtual void childAdded(Control&) {}
  virtual void childRemoved(Control&) {}

 private:
  Control* parent_ = nullptr;
  std::vector<Control*> controls_;
  bool enabled_ = true;
  bool visible_ = true;
  std::string caption_;
  std::string hint_;
  Color color_ = clBtnFace;
  Color fontColor_ = clWindowText;
  int tabOrder_ = 0;
  bool tabStop_ = true;
};

// Enables or disables every control hosted directly by the container.
void SetChildEnabled(Control& container, bool on);

}  // namespace dlv::forms
