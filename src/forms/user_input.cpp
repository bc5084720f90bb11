#include "forms/user_input.h"

#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/db_controls.h"
#include "forms/dialogs.h"
#include "forms/dispatcher.h"
#include "forms/grid.h"
#include "forms/menus.h"
#include "forms/page_control.h"
#include "forms/utf.h"

namespace dlv::forms {

// afterUserAction is called on both paths, so an observer also sees the form after a step that
// failed; the exception then goes on to the caller.
bool UserInput::run(const std::function<void()>& action) {
  bool completed = false;
  try {
    completed = Dispatcher(form_.dialogs()).run(action);
  } catch (...) {
    if (form_.afterUserAction) form_.afterUserAction(form_);
    throw;
  }
  if (form_.afterUserAction) form_.afterUserAction(form_);
  return completed;
}

// The checks go from existence to type, visibility and enabled state, so the message names the
// first obstacle.
Control& UserInput::reachable(std::string_view name) const {
  Component* c = form_.findComponent(name);
  if (!c) throw HarnessError("Form '" + form_.name() + "' has no control '" + std::string(name) + "'");
  auto* control = dynamic_cast<Control*>(c);
  if (!control)
    throw HarnessError("'" + std::string(name) + "' is no control of form '" + form_.name() + "'");
  if (!control->showing()) throw HarnessError("Control '" + std::string(name) + "' is hidden");
  if (!control->effectiveEnabled()) throw HarnessError("Control '" + std::string(name) + "' is disabled");
  return *control;
}

// Compares addresses, so focus on a parent or child of the named control does not count.
Control& UserInput::withFocus(std::string_view name) const {
  Control& c = reachable(name);
  if (form_.focused() != &c)
    throw HarnessError(
        "Control '" + std::string(name) + "' does not have the focus (" +
        (form_.focused() ? "'" + form_.focused()->name() + "' has it" : std::string("nothing has it")) + ")");
  return c;
}

DBGrid& UserInput::grid(std::string_view name) const {
  auto* g = dynamic_cast<DBGrid*>(&reachable(name));
  if (!g) throw HarnessError("'" + std::string(name) + "' is no grid");
  return *g;
}

// A control that cannot take the focus counts as success, because a click on it goes ahead without
// moving anything. Otherwise the focus is compared after the move, since the control being left
// can refuse its exit and keep it. Callers run this inside their action and skip the rest on
// false.
bool UserInput::focusFor(Control& control) {
  if (!control.canFocus()) return true;
  form_.moveFocus(control);
  return form_.focused() == &control;
}

bool UserInput::focus(std::string_view name) {
  Control& c = reachable(name);
  // focusFor answers true when there is no focus to move, so such a control has to be turned away
  // here.
  if (!c.takesFocus()) throw HarnessError("Control '" + std::string(name) + "' does not take the focus");
  bool arrived = false;
  const bool ran = run([&] { arrived = focusFor(c); });
  return ran && arrived;
}

bool UserInput::clear(std::string_view name) {
  Control& c = withFocus(name);
  return run([&] { c.userClear(); });
}

// The focus is checked once up front, so even an empty text needs it. Each character then runs as
// two actions, which means "ab" calls afterUserAction four times. A stopped action does not end
// the typing; it only makes the result false.
bool UserInput::typeText(std::string_view name, std::string_view text) {
  withFocus(name);
  bool all = true;
  for (char32_t ch : toUtf32(text)) {
    // A step may move the focus while typing (an editor that jumps on when full): the rest goes
    // where the cursor now is.
    Control* target = form_.focused();
    if (!target)
      throw HarnessError("Typing into '" + std::string(name) + "': no control has the focus any more");
    // Bound before the key down, so the key press goes to the same control even if the key down
    // moves the focus.
    Control& c = *target;
    const int code = keyCodeForChar(ch);
    ShiftState shift;
    // Only A to Z set the shift flag; an accented capital or a symbol is sent without it.
    shift.shift = ch >= U'A' && ch <= U'Z';
    // run stands left of the &&, otherwise the first false would short-circuit and skip the
    // remaining keystrokes.
    all = run([&] {
            if (code != 0) form_.keyDown(c, code, shift);
          }) &&
          all;
    all = run([&] { form_.keyPress(c, ch); }) && all;
  }
  return all;
}

KeyReport UserInput::key(std::string_view name, std::string_view keyName) {
  Control& c = withFocus(name);
  const auto stroke = parseKey(keyName);
  if (!stroke) throw HarnessError("'" + std::string(keyName) + "' is not a key");
  KeyReport report;
  report.completed = run([&] { report.fate = form_.keyDown(c, stroke->key, stroke->shift); });
  return report;
}

bool UserInput::click(std::string_view name) {
  // The first dot splits the name: "nav.Next" looks up the control "nav" and the button "Next".
  const auto dot = name.find('.');
  if (dot != std::string_view::npos) {
    auto* nav = dynamic_cast<DBNavigator*>(&reachable(name.substr(0, dot)));
    const auto button = navButtonByName(name.substr(dot + 1));
    if (!nav || !button) throw HarnessError("'" + std::string(name) + "' is no navigator button");
    if (!nav->buttonEnabled(*button))
      throw HarnessError("Navigator button '" + std::string(name) + "' is disabled");
    return run([&] { nav->press(*button); });
  }
  Component* component = form_.findComponent(name);
  // Menu items are tried before reachable and are judged by usable() instead of its showing and
  // enabled checks.
  if (auto* item = dynamic_cast<MenuItem*>(component)) {
    if (!item->usable()) throw HarnessError("Menu item '" + std::string(name) + "' is disabled or hidden");
    return run([&] { item->click(); });
  }
  Control& c = reachable(name);
  return run([&] {
    // The click is left out when the focus is held back, for example by a date editor refusing its
    // text.
    if (focusFor(c)) c.click();
  });
}

bool UserInput::pickTab(std::string_view name) {
  // Does not go through reachable, because a sheet that is not showing is just what a user picks a
  // tab for. The page control and the tab itself are checked instead.
  auto* sheet = dynamic_cast<TabSheet*>(form_.findComponent(name));
  if (!sheet || !sheet->pageControl())
    throw HarnessError("'" + std::string(name) + "' is no tab sheet of a page control");
  PageControl& pc = *sheet->pageControl();
  if (!pc.showing() || !pc.effectiveEnabled())
    throw HarnessError("Page control '" + pc.name() + "' is hidden or disabled");
  if (!sheet->tabVisible() || !sheet->enabled())
    throw HarnessError("Tab '" + std::string(name) + "' is hidden or disabled");
  bool changed = false;
  const bool ran = run([&] { changed = pc.userPickTab(*sheet); });
  return ran && changed;
}

bool UserInput::choose(std::string_view name, std::string_view itemText) {
  auto* combo = dynamic_cast<ComboBox*>(&reachable(name));
  if (!combo) throw HarnessError("'" + std::string(name) + "' is no combo box");
  const int index = combo->indexOf(itemText);
  if (index < 0 && combo->style() == ComboStyle::DropDown) {
    return run([&] {
      if (focusFor(*combo)) combo->userEnter(std::string(itemText));
    });
  }
  if (index < 0) {
    std::string items;
    for (const auto& i : combo->items()) items += (items.empty() ? "\"" : ", \"") + i + "\"";
    throw HarnessError("Combo box '" + std::string(name) + "' has no item \"" + std::string(itemText) +
                       "\" (items: " + items + ")");
  }
  return run([&] {
    if (focusFor(*combo)) combo->userChoose(index);
  });
}

bool UserInput::gridColumn(std::string_view name, std::string_view fieldName) {
  DBGrid& g = grid(name);
  const int col = g.columnIndex(fieldName);
  if (col < 0)
    throw HarnessError("Grid '" + std::string(name) + "' has no column of field '" + std::string(fieldName) +
                       "'");
  bool done = false;
  const bool ran = run([&] {
    if (!focusFor(g)) return;
    g.userSelectColumn(col);
    // Read back after the selection, so the result tells whether the grid really ended on that
    // column.
    done = g.selectedIndex() == col;
  });
  return ran && done;
}

bool UserInput::gridRow(std::string_view name, int row) {
  DBGrid& g = grid(name);
  const ClientDataSet* ds = g.dataSet();
  // Rows count from 1 to viewRowCount(), so row 0 is refused, as is any row without an active data
  // set.
  if (!ds || !ds->active() || row < 1 || row > ds->viewRowCount())
    throw HarnessError("Grid '" + std::string(name) + "' has no row " + std::to_string(row));
  return run([&] {
    if (focusFor(g)) g.userSelectRow(row);
  });
}

bool UserInput::gridButton(std::string_view name) {
  DBGrid& g = grid(name);
  // The name picks only the grid, so the wanted column must be selected beforehand, for instance
  // with gridColumn.
  const Column* c = g.selectedColumn();
  if (!c || c->buttonStyle != ColumnButton::Ellipsis)
    throw HarnessError("The selected column of grid '" + std::string(name) + "' has no cell button");
  return run([&] { g.userPressCellButton(); });
}

bool UserInput::close() {
  bool closed = false;
  const bool ran = run([&] { closed = form_.close(); });
  return ran && closed;
}

}  // namespace dlv::forms
