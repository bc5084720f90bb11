/*
 * Maintains the tree of hosted controls and answers questions by walking up it. The form is found
 * as the topmost parent, so focus requests and Tab work only while the chain of parents reaches
 * one. Enabled and showing states likewise depend on the ancestors, not just on the control's own
 * flags.
 */
#include "forms/control.h"

#include <algorithm>

#include "forms/form.h"
#include "forms/forms_error.h"

namespace dlv::forms {

Control::~Control() {
  releaseOwned();
  for (Control* child : controls_) child->parent_ = nullptr;
  controls_.clear();
  // The form is reached through parent_, so this must precede setParent(nullptr), which cuts that
  // link.
  if (Form* f = form()) f->forgetControl(*this);
  setParent(nullptr);
}

void Control::setParent(Control* parent) {
  if (parent == parent_) return;
  // contains() also counts the control itself, so this rejects both self-hosting and longer
  // cycles, which would make the upward walks endless.
  if (parent && contains(*parent)) throw FormsError("'" + name() + "' cannot be hosted by its own child");
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_->childRemoved(*this);
  }
  parent_ = parent;
  if (parent_) {
    // Taken before the push, so a control joining two siblings gets 2.
    tabOrder_ = static_cast<int>(parent_->controls_.size());
    parent_->controls_.push_back(this);
    parent_->childAdded(*this);
  }
}

bool Control::contains(const Control& other) const {
  for (const Control* c = &other; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

Form* Control::form() const {
  const Control* top = this;
  while (top->parent_) top = top->parent_;
  return dynamic_cast<Form*>(const_cast<Control*>(top));
}

bool Control::effectiveEnabled() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->enabled_) return false;
  return true;
}

bool Control::showing() const {
  if (!visible_) return false;
  // A chain whose top is not a Form never shows, even if each control in it is visible.
  return parent_ ? parent_->showing() : dynamic_cast<const Form*>(this) != nullptr;
}

bool Control::focused() const {
  const Form* f = form();
  return f && f->focused() == this;
}

void Control::setFocus() {
  Form* f = form();
  if (!f) throw FormsError("Cannot focus '" + name() + "': it is on no form");
  f->moveFocus(*this);
}

void Control::click() {
  if (onClick) onClick(*this);
}

void Control::doEnter() {
  if (onEnter) onEnter(*this);
}

void Control::doExit() {
  if (onExit) onExit(*this);
}

bool Control::handleKeyDown(int key, ShiftState shift) {
  if (key == vk::Tab && !shift.ctrl && !shift.alt) {
    if (Form* f = form()) f->selectNext(this, !shift.shift);
    return true;
  }
  return false;
}

void SetChildEnabled(Control& container, bool on) {
  // Only direct children are switched; deeper ones keep their own flag but follow through
  // effectiveEnabled().
  for (Control* c : container.controls()) c->setEnabled(on);
}

}  // namespace dlv::forms
