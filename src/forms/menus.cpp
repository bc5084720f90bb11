/*
 * Builds menu trees, finds the item for a key stroke and records popup requests. A list keeps its
 * items in the order they were added; findShortcut() returns an item without running it, and
 * click() runs its step.
 */
#include "forms/menus.h"

#include "forms/forms_error.h"

namespace dlv::forms {

MenuItem& MenuItemList::addItem(std::string name, std::string caption, std::string_view shortcut) {
  MenuItem& item = make<MenuItem>(std::move(name));
  item.setCaption(std::move(caption));
  if (!shortcut.empty()) item.setShortcut(shortcut);
  items_.push_back(&item);
  return item;
}

MenuItem* MenuItemList::findShortcut(const KeyStroke& stroke) const {
  for (MenuItem* item : items_) {
    // Skipping here leaves out the whole subtree, so a shortcut under a disabled or hidden item is
    // not found.
    if (!item->enabled() || !item->visible()) continue;
    if (item->shortcut() && *item->shortcut() == stroke) return item;
    if (MenuItem* inner = item->findShortcut(stroke)) return inner;
  }
  return nullptr;
}

std::string MenuItem::displayCaption() const {
  std::string out;
  for (std::size_t i = 0; i < caption_.size(); ++i) {
    if (caption_[i] == '&') {
      if (i + 1 < caption_.size() && caption_[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption_[i];
  }
  return out;
}

void MenuItem::setShortcut(std::string_view text) {
  const auto stroke = parseKey(text);
  // Throwing before the assignment leaves the former shortcut in place.
  if (!stroke) throw FormsError("Menu item '" + name() + "': '" + std::string(text) + "' is not a shortcut");
  shortcut_ = *stroke;
}

bool MenuItem::usable() const {
  // The walk ends at the menu, since parentItem() gives null for an owner that is no MenuItem.
  for (const MenuItem* item = this; item; item = item->parentItem())
    if (!item->enabled_ || !item->visible_) return false;
  return true;
}

void MenuItem::click() {
  if (onClick) onClick(*this);
}

void PopupMenu::popup(const Control& anchor, int dx, int dy) {
  // Stored before the callback, so a handler can already read lastPopup(). The anchor is a plain
  // pointer, valid while the control lives.
  lastPopup_ = Request{&anchor, dx, dy};
  if (onPopup) onPopup(anchor, dx, dy);
}

}  // namespace dlv::forms
