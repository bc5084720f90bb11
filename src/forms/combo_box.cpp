/*
 * Keeps a selected index beside a separately stored text, and setItemIndex and setText update
 * both. A list-only box reads its text from the selected item, while a free-text box reads the
 * stored text, which may match no item. User actions go through these setters and then call
 * onChange, so a handler already sees the new state.
 */
#include "forms/combo_box.h"

#include "forms/forms_error.h"
#include "forms/utf.h"

namespace dlv::forms {

void ComboBox::checkIndex(int index, const char* operation) const {
  if (index < 0 || index >= itemCount())
    throw FormsError("Combo box '" + name() + "': " + operation + " item " + std::to_string(index) + " of " +
                     std::to_string(itemCount()));
}

int ComboBox::addItem(std::string text, std::unique_ptr<ItemObject> object) {
  items_.push_back({std::move(text), std::move(object)});
  return itemCount() - 1;
}

void ComboBox::insertItem(int index, std::string text, std::unique_ptr<ItemObject> object) {
  // An index equal to itemCount() is valid and appends. With 3 items, 3 inserts at the end, while
  // 4 reaches checkIndex and throws.
  if (index < 0 || index > itemCount()) checkIndex(index, "insert at");
  items_.insert(items_.begin() + index, Item{std::move(text), std::move(object)});
  // Keeps the same item selected: if item 2 is selected, inserting at 2 moves the selection to 3.
  // The -1 of no selection is below any valid index and stays.
  if (itemIndex_ >= index) ++itemIndex_;
}

void ComboBox::deleteItem(int index) {
  checkIndex(index, "delete");
  items_.erase(items_.begin() + index);
  if (itemIndex_ == index)
    itemIndex_ = -1;
  else if (itemIndex_ > index)
    --itemIndex_;
}

void ComboBox::clearItems() {
  items_.clear();
  itemIndex_ = -1;
  freeText_.clear();
}

const std::string& ComboBox::itemText(int index) const {
  checkIndex(index, "read");
  return items_[static_cast<std::size_t>(index)].text;
}

ItemObject* ComboBox::itemObject(int index) const {
  checkIndex(index, "read the object of");
  return items_[static_cast<std::size_t>(index)].object.get();
}

std::vector<std::string> ComboBox::items() const {
  std::vector<std::string> out;
  for (const auto& i : items_) out.push_back(i.text);
  return out;
}

int ComboBox::indexOf(std::string_view text) const {
  // The match is exact and case-sensitive, and the first of several equal texts wins.
  for (int i = 0; i < itemCount(); ++i)
    if (items_[static_cast<std::size_t>(i)].text == text) return i;
  return -1;
}

void ComboBox::setItemIndex(int index) {
  if (index != -1) checkIndex(index, "select");
  itemIndex_ = index;
  freeText_ = index >= 0 ? items_[static_cast<std::size_t>(index)].text : std::string();
}

std::string ComboBox::text() const {
  if (style_ == ComboStyle::DropDownList)
    return itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)].text : "";
  return freeText_;
}

void ComboBox::setText(std::string text) {
  // The lookup must come before the text is moved from below.
  const int i = indexOf(text);
  if (style_ == ComboStyle::DropDownList) {
    itemIndex_ = i;
    freeText_ = i >= 0 ? std::move(text) : std::string();
  } else {
    itemIndex_ = i;
    freeText_ = std::move(text);
  }
}

void ComboBox::userChoose(int index) {
  checkIndex(index, "choose");
  setItemIndex(index);
  if (onChange) onChange(*this);
}

void ComboBox::userEnter(std::string text) {
  if (style_ == ComboStyle::DropDownList)
    throw FormsError("Combo box '" + name() + "' takes no typed text (\"" + text +
                     "\"): it offers a list only");
  setText(std::move(text));
  if (onChange) onChange(*this);
}

void ComboBox::handleChar(char32_t ch) {
  if (style_ == ComboStyle::DropDownList) return;  // no free text
  // Editing code points lets backspace (8) remove a whole character, such as the two UTF-8 bytes
  // of "é". Other codes below 32 change nothing and run no step.
  std::u32string t = toUtf32(freeText_);
  if (ch == 8) {
    if (t.empty()) return;
    t.pop_back();
  } else if (ch >= 32) {
    t.push_back(ch);
  } else {
    return;
  }
  setText(toUtf8(t));
  if (onChange) onChange(*this);
}

void ComboBox::userClear() {
  if (style_ == ComboStyle::DropDownList || freeText_.empty()) return;
  setText({});
  if (onChange) onChange(*this);
}

}  // namespace dlv::forms
