// UserInput: what a user does to a form, for tests, the scenario runner and the Qt layer. Each
// call is one user entry and runs through the dispatcher (an Abort ends it silently, another
// error is shown through the dialogs seam); each returns true when the action ran to its end
// (key also says what the form did with the key).
// A step the user could not take (a disabled or hidden control, typing into a control without
// the focus, an item that is not there) throws HarnessError naming the control, without running
// anything.
#pragma once

#include <string>
#include <string_view>

#include "forms/form.h"

namespace dlv::forms {

class Control;
class DBGrid;

// What one key did: whether its steps ran to their end, and what the form did with it.
struct KeyReport {
  bool completed = false;             // no error, no Abort
  KeyFate fate = KeyFate::Discarded;  // meaningful when completed
  explicit operator bool() const { return completed; }
};

class UserInput {
 public:
  explicit UserInput(Form& form) : form_(form) {}
  Form& form() const { return form_; }

  bool focus(std::string_view control);
  bool clear(std::string_view control);
  // One character at a time: key down and key press for each (letter case and masks apply).
  bool typeText(std::string_view control, std::string_view text);
  // "Tab", "Enter", "Delete", "Backspace", "Escape", "F2", "Ctrl+R", ... Shortcuts of the form's
  // menus reach their items from here.
  KeyReport key(std::string_view control, std::string_view keyName);
  // A button, speed button, menu item or any control with a click step; "nav.Next" presses a
  // navigator's button.
  bool click(std::string_view name);
  bool pickTab(std::string_view tabSheet);
  // Picks the item of that text; in a free-text combo box (DropDown) a text that is no item is
  // taken as typed and confirmed by the user.
  bool choose(std::string_view comboBox, std::string_view itemText);
  bool gridColumn(std::string_view grid, std::string_view fieldName);
  bool gridRow(std::string_view grid, int row);
  bool gridButton(std::string_view grid);
  bool close();

 private:
  Control& reachable(std::string_view name) const;  // showing and enabled
  Control& withFocus(std::string_view name) const;
  DBGrid& grid(std::string_view name) const;
  bool run(const std::function<void()>& action);
  bool focusFor(Control& control);  // the focus moves to a control the user clicks
  Form& form_;
};

}  // namespace dlv::forms
