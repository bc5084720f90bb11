/*
 * Runs a window's opening and closing, its focus moves and the routing of its keys. focused_ is
 * the control that has the focus, while activeChain_ records how far the enter and exit steps have
 * got; moveFocus keeps the two in step even when a step throws or moves the focus itself. A key
 * falls through the stages of keyDown until one takes it, and one that reaches the control may go
 * on to keyPress as a character. Tab order, menus and buttons are collected afresh from the trees
 * on each request.
 */
#include "forms/form.h"

#include <algorithm>

#include "forms/buttons.h"
#include "forms/dialogs.h"
#include "forms/menus.h"

namespace dlv::forms {
namespace {

// Depth-first: a control's children come directly after it and before its next sibling, even when
// the control itself takes no focus. A panel of tab order 0 holding A and B beside an edit C of
// tab order 1 gives A, B, C; equal numbers keep the order of controls().
void collectTabOrder(const Control& parent, std::vector<Control*>& out) {
  std::vector<Control*> kids = parent.controls();
  std::stable_sort(kids.begin(), kids.end(),
                   [](Control* a, Control* b) { return a->tabOrder() < b->tabOrder(); });
  for (Control* k : kids) {
    if (k->takesFocus() && k->tabStop()) out.push_back(k);
    collectTabOrder(*k, out);
  }
}

void collectMenus(const Component& root, std::vector<Menu*>& out) {
  for (const auto& c : root.components()) {
    if (auto* menu = dynamic_cast<Menu*>(c.get()))
      out.push_back(menu);
    else if (!dynamic_cast<MenuItem*>(c.get()))
      collectMenus(*c, out);
  }
}

void collectButtons(const Control& parent, std::vector<Button*>& out) {
  for (Control* k : parent.controls()) {
    if (auto* b = dynamic_cast<Button*>(k)) out.push_back(b);
    collectButtons(*k, out);
  }
}

}  // namespace

const char* windowStateName(WindowState state) {
  switch (state) {
    case WindowState::Normal:
      return "normal";
    case WindowState::Minimized:
      return "minimized";
    case WindowState::Maximized:
      return "maximized";
  }
  return "normal";
}

Form::Form(Dialogs& dialogs, std::string name) : dialogs_(&dialogs) {
  setName(std::move(name));
  setVisible(false);
}

Form::~Form() {
  releaseOwned();
  focused_ = nullptr;
  activeChain_ = nullptr;
}

void Form::show() {
  setVisible(true);
  if (onShow) onShow(*this);
  activate();
}

void Form::activate() {
  if (active_) return;
  active_ = true;
  if (onActivate) onActivate(*this);
}

void Form::deactivate() {
  if (!active_) return;
  active_ = false;
  if (onDeactivate) onDeactivate(*this);
}

bool Form::close() {
  bool canClose = true;
  if (onCloseQuery) onCloseQuery(*this, canClose);
  if (!canClose) return false;
  CloseAction action = CloseAction::Hide;
  if (onClose) onClose(*this, action);
  closeAction_ = action;
  if (action == CloseAction::None) return false;
  // A modal form closed without a result counts as cancelled; a result that setModalResult stored
  // before calling close is kept.
  if (modal_ && modalResult_ == ModalResult::None) modalResult_ = ModalResult::Cancel;
  active_ = false;
  setVisible(false);
  return true;
}

ModalResult Form::showModal() {
  // Set before show, so that an onShow handler giving a result already closes the form; Reset
  // clears the flag on every way out, exceptions included.
  modal_ = true;
  modalResult_ = ModalResult::None;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{modal_};
  show();
  dialogs_->showModal(*this);
  return modalResult_;
}

void Form::setModalResult(ModalResult result) {
  modalResult_ = result;
  if (modal_ && visible() && result != ModalResult::None) {
    if (!close()) modalResult_ = ModalResult::None;
  }
}

// Climbs from activeChain_ until a control contains the target, then descends to the target. From
// A in panel P to B in panel Q: A and P exit, focused_ becomes B, Q and B enter.
void Form::moveFocus(Control& target) {
  if (!contains(target) || &target == this)
    throw FormsError("Cannot focus '" + target.name() + "': it is not a control of form '" + name() + "'");
  if (!target.canFocus())
    throw FormsError("Cannot focus '" + target.name() + "' of form '" + name() +
                     "': it is disabled or hidden");
  if (focused_ == &target && activeChain_ == &target) return;
  // Each move takes its own number. A step that moves the focus itself raises focusSerial_, and
  // the outer move, finding another number after the step, returns without touching the result.
  const unsigned serial = ++focusSerial_;
  Control* const previous = focused_;
  if (!activeChain_) activeChain_ = this;
  try {
    while (!activeChain_->contains(target)) {
      Control* leaving = activeChain_;
      // A control whose exit step is running (and moves the focus itself) is not exited twice.
      if (std::find(exiting_.begin(), exiting_.end(), leaving) == exiting_.end()) {
        exiting_.push_back(leaving);
        struct Pop {
          std::vector<Control*>& list;
          ~Pop() { list.pop_back(); }
        } pop{exiting_};
        leaving->doExit();
      }
      if (focusSerial_ != serial) return;
      activeChain_ = leaving->parent() ? leaving->parent() : this;
    }
  } catch (...) {
    // When a container refuses after the inner control has already exited, the chain goes back to
    // the control that still has the focus, so the next attempt runs both exit steps again.
    if (focusSerial_ == serial) activeChain_ = previous;
    throw;
  }
  focused_ = &target;
  try {
    while (activeChain_ != &target) {
      Control* next = &target;
      while (next->parent() != activeChain_) next = next->parent();
      activeChain_ = next;
      next->doEnter();
      if (focusSerial_ != serial) return;
    }
  } catch (...) {
    if (focusSerial_ == serial) activeChain_ = &target;
    throw;
  }
}

std::vector<Control*> Form::tabOrder() const {
  std::vector<Control*> order;
  collectTabOrder(*this, order);
  return order;
}

bool Form::selectNext(Control* from, bool forward) {
  std::vector<Control*> order = tabOrder();
  if (order.empty()) return false;
  const int n = static_cast<int>(order.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (order[static_cast<std::size_t>(i)] == from) start = i;
  if (start < 0) start = forward ? n - 1 : 0;
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second remainder keeps the index in range, because C++ gives a negative
    // remainder here: of 4 controls, backward from 0 is -1, then 3.
    const int i = ((start + (forward ? step : -step)) % n + n) % n;
    Control* candidate = order[static_cast<std::size_t>(i)];
    if (candidate == from) break;
    if (candidate->canFocus()) {
      moveFocus(*candidate);
      return true;
    }
  }
  return false;
}

void Form::showHelp() const { dialogs().showHelp(helpFile, helpContext); }

Button* Form::findButton(bool wantDefault) const {
  std::vector<Button*> buttons;
  collectButtons(*this, buttons);
  for (Button* b : buttons)
    if ((wantDefault ? b->isDefault() : b->isCancel()) && b->showing() && b->effectiveEnabled()) return b;
  return nullptr;
}

KeyFate Form::keyDown(Control& target, int key, ShiftState shift) {
  if (target.onKeyDown) target.onKeyDown(target, key, shift);
  if (key == 0) return KeyFate::Discarded;
  // A control that owns the key keeps it from the menu shortcuts, and its beforeOwnKey can still
  // discard it.
  if (target.ownsKey(key, shift)) {
    if (!target.beforeOwnKey(key, shift)) return KeyFate::Discarded;
  } else if (dispatchShortcut(key, shift)) {
    return KeyFate::Shortcut;
  }
  if (key == vk::F1 && !shift.ctrl && !shift.alt && !shift.shift && helpContext != 0) {
    showHelp();
    return KeyFate::Help;
  }
  if ((key == vk::Return || key == vk::Escape) && !target.wantsDialogKeys() &&
      !dynamic_cast<Button*>(&target)) {
    if (Button* b = findButton(key == vk::Return)) {
      b->click();
      return KeyFate::DialogButton;
    }
  }
  target.handleKeyDown(key, shift);
  const char32_t ch = charForKey(key);
  if (ch != 0 && !shift.ctrl && !shift.alt && target.wantsKeyChar(key)) keyPress(target, ch);
  return KeyFate::Control;
}

bool Form::keyPress(Control& target, char32_t ch) {
  if (target.onKeyPress) target.onKeyPress(target, ch);
  if (ch == 0) return false;
  target.handleChar(ch);
  return true;
}

MenuItem* Form::findShortcut(int key, ShiftState shift) const {
  std::vector<Menu*> menus;
  collectMenus(*this, menus);
  const KeyStroke stroke{key, shift};
  for (Menu* m : menus)
    if (MenuItem* item = m->findShortcut(stroke)) return item;
  return nullptr;
}

bool Form::dispatchShortcut(int key, ShiftState shift) {
  MenuItem* item = findShortcut(key, shift);
  if (!item) return false;
  item->click();
  return true;
}

void Form::forgetControl(Control& control) {
  // Controls inside the one being forgotten count as well. With activeChain_ null the next
  // moveFocus starts at the form and runs no exit step for them.
  if (focused_ && control.contains(*focused_)) focused_ = nullptr;
  if (activeChain_ && control.contains(*activeChain_)) activeChain_ = nullptr;
}

}  // namespace dlv::forms
