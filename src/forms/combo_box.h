// ComboBox: a list of items, each with a text and an optional object the combo box owns (released
// when its item is deleted or the list cleared). Selecting from code runs no step; the change
// step runs only when the user picks an item (or types into a free-text combo box).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/control.h"

namespace dlv::forms {

// Base of the objects items carry.
class ItemObject {
 public:
  virtual ~ItemObject() = default;
};

enum class ComboStyle { DropDown, DropDownList };

class ComboBox : public Control {
 public:
  ComboBox() { setColor(clWindow); }
  ComboStyle style() const { return style_; }
  void setStyle(ComboStyle s) { style_ = s; }

  int addItem(std::string text, std::unique_ptr<ItemObject> object = nullptr);
  void insertItem(int index, std::string text, std::unique_ptr<ItemObject> object = nullptr);
  void deleteItem(int index);  // throws FormsError for an index out of range
  void clearItems();
  int itemCount() const { return static_cast<int>(items_.size()); }
  const std::string& itemText(int index) const;
  ItemObject* itemObject(int index) const;
  template <class T>
  T* itemObjectAs(int index) const {
    return dynamic_cast<T*>(itemObject(index));
  }
  std::vector<std::string> items() const;
  int indexOf(std::string_view text) const;  // -1 when absent

  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int index);  // -1 clears the selection; no step runs
  std::string text() const override;
  void setText(std::string text);  // selects the item of that text (no step runs)

  std::function<void(Control&)> onChange;
  // The user picks an item: the selection changes and the change step runs.
  void userChoose(int index);
  // The user types a text and confirms it: the text is set and the change step runs. Free-text
  // combo boxes only; a DropDownList one throws FormsError.
  void userEnter(std::string text);

  void handleChar(char32_t ch) override;
  void userClear() override;

 private:
  struct Item {
    std::string text;
    std::unique_ptr<ItemObject> object;
  };
  void checkIndex(int index, const char* operation) const;
  ComboStyle style_ = ComboStyle::DropDownList;
  std::vector<Item> items_;
  int itemIndex_ = -1;
  std::string freeText_;
};

}  // namespace dlv::forms
