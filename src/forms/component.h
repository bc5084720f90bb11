// Component: a named part of a form, owned by another component (its owner releases it), with
// the integer tag the screens use as a flag. Ownership and the visual parent of a control are
// separate, as in the classic control library: a form owns every control, a panel only hosts them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dlv::forms {

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& name() const { return name_; }
  // Names a component that has no owner (a form, a screen): owned ones are named by their owner,
  // which keeps names unique. Throws FormsError for an owned component.
  void setName(std::string name);
  Component* owner() const { return owner_; }
  int tag = 0;

  // Creates a component owned by this one. Throws FormsError when the owner already holds
  // a component of that name.
  template <class T, class... Args>
  T& make(std::string name, Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *child;
    adopt(std::move(child), std::move(name));
    return ref;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return owned_; }
  // Searches the components this one owns, and theirs, by name (case-insensitive).
  Component* findComponent(std::string_view name) const;
  // Releases one owned component now.
  void release(Component& child);

 protected:
  // Releases every owned component, newest first. Derived classes call it at the start of
  // their destructor so that children see their owner whole while they go.
  void releaseOwned();

 private:
  void adopt(std::unique_ptr<Component> child, std::string name);
  std::string name_;
  Component* owner_ = nullptr;
  std::vector<std::unique_ptr<Component>> owned_;
};

}  // namespace dlv::forms
