/*
 * Keeps the ownership tree of named components: an owner holds its children oldest first and
 * refuses a second direct child whose name differs only in case.
 */
#include "forms/component.h"

#include "core/text_util.h"
#include "forms/forms_error.h"

namespace dlv::forms {

Component::~Component() { releaseOwned(); }

void Component::releaseOwned() {
  while (!owned_.empty()) {
    // The child leaves the list before its destructor runs, so code run by that destructor can
    // walk owned_ without meeting the dying child.
    auto last = std::move(owned_.back());
    owned_.pop_back();
    last.reset();
  }
}

void Component::setName(std::string name) {
  if (owner_) throw FormsError("Component '" + name_ + "' is named by its owner '" + owner_->name_ + "'");
  name_ = std::move(name);
}

void Component::adopt(std::unique_ptr<Component> child, std::string name) {
  // Unnamed children skip the check, so one owner can hold several.
  if (!name.empty()) {
    for (const auto& c : owned_)
      if (equalsIgnoreCase(c->name_, name))
        throw FormsError("A component named '" + name + "' already exists in '" + name_ + "'");
  }
  child->name_ = std::move(name);
  child->owner_ = this;
  owned_.push_back(std::move(child));
}

Component* Component::findComponent(std::string_view name) const {
  // Direct children win over deeper ones, because names are unique only within one owner.
  for (const auto& c : owned_)
    if (equalsIgnoreCase(c->name_, name)) return c.get();
  for (const auto& c : owned_)
    if (Component* found = c->findComponent(name)) return found;
  return nullptr;
}

void Component::release(Component& child) {
  for (auto it = owned_.begin(); it != owned_.end(); ++it) {
    if (it->get() == &child) {
      auto doomed = std::move(*it);
      owned_.erase(it);
      doomed.reset();
      return;
    }
  }
  throw FormsError("'" + child.name() + "' is not owned by '" + name_ + "'");
}

}  // namespace dlv::forms
