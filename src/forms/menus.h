// Menus: a main menu or popup menu holds menu items; an item holds a caption with its '&'
// accelerator, an optional shortcut ("Ctrl+R"), a check mark and its sub-items. The item's click
// and its shortcut run the same step. An item is usable when it and every item above it are
// enabled and visible.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/component.h"
#include "forms/keys.h"

namespace dlv::forms {

class MenuItem;

class MenuItemList : public Component {
 public:
  // Creates a sub-item owned by this one. `shortcut` as "Ctrl+R"; empty for none.
  MenuItem& addItem(std::string name, std::string caption, std::string_view shortcut = {});
  const std::vector<MenuItem*>& items() const { return items_; }
  // The usable item below this one whose shortcut is the stroke.
  MenuItem* findShortcut(const KeyStroke& stroke) const;

 private:
  std::vector<MenuItem*> items_;
};

class MenuItem : public MenuItemList {
 public:
  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption) { caption_ = std::move(caption); }
  // The caption without its accelerator marks ("&Fechar" shows "Fechar", "&&" shows "&").
  std::string displayCaption() const;

  const std::optional<KeyStroke>& shortcut() const { return shortcut_; }
  // Throws FormsError naming the item for a text that is no key.
  void setShortcut(std::string_view text);
  void clearShortcut() { shortcut_.reset(); }

  bool checked() const { return checked_; }
  void setChecked(bool on) { checked_ = on; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool visible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  MenuItem* parentItem() const { return dynamic_cast<MenuItem*>(owner()); }
  bool usable() const;  // it and every item above it enabled and visible

  std::function<void(MenuItem&)> onClick;
  void click();

 private:
  std::string caption_;
  std::optional<KeyStroke> shortcut_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
};

class Menu : public MenuItemList {};
class MainMenu : public Menu {};
class Control;

// A pop-up menu is opened from code at a control: the rendering layer shows it (onPopup, which it
// sets) at the control's top-left corner moved by the offset; without one the request is only
// remembered, for tests.
class PopupMenu : public Menu {
 public:
  struct Request {
    const Control* anchor = nullptr;
    int dx = 0;
    int dy = 0;
  };
  void popup(const Control& anchor, int dx, int dy);
  const std::optional<Request>& lastPopup() const { return lastPopup_; }
  std::function<void(const Control& anchor, int dx, int dy)> onPopup;

 private:
  std::optional<Request> lastPopup_;
};

}  // namespace dlv::forms
