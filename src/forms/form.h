// Form: a window of the screen model. It owns its components (found by name), hosts its
// controls, keeps the one focused control, routes the user's keys and runs its lifecycle steps.
//
// Focus rules (moveFocus):
// - the exit step of the control losing the focus runs, then the exit steps of the containers
//   the focus leaves, innermost first; then the enter steps of the containers it enters,
//   outermost first; then the new control's enter step;
// - a step that throws (Abort or any error) stops the move: the focus stays where it was, or
//   where the step put it; a container the focus never logically left gets no enter step;
// - a focus move made inside one of these steps wins over the move that caused it.
// Keys (keyDown/keyPress): the control's key-down step, then the menu shortcuts, then F1 (the
// form's help at its help context, when it has one), then the control's own use of the key (Tab:
// next control); a character goes to the key-press step and then to the control.
// Single-threaded: a form and its controls live on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/control.h"
#include "forms/forms_error.h"

namespace dlv::forms {

class Dialogs;
class MenuItem;
class Button;

enum class WindowState { Normal, Minimized, Maximized };
const char* windowStateName(WindowState state);  // "normal", "minimized", "maximized"

enum class CloseAction { None, Hide, Free };

// What became of a key once the form had run its steps: the key-down step discarded it (set it to
// 0), a menu item's shortcut ran, F1 showed the help, Enter or Escape clicked the form's default
// or cancel button, or the key went to the control.
enum class KeyFate { Discarded, Shortcut, Help, DialogButton, Control };
enum class ModalResult { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

class Form : public Control {
 public:
  explicit Form(Dialogs& dialogs, std::string name = {});
  ~Form() override;

  Dialogs& dialogs() const { return *dialogs_; }

  // The form's help ("DlvHelp.hlp") and its topic; F1 opens it there (0: the form has no help).
  std::string helpFile;
  int helpContext = 0;
  void showHelp() const;

  // Releases every component now. A screen that keeps data sets or data sources as its own
  // members calls this first in its destructor, so that no data-aware control outlives them.
  void releaseComponents() { releaseOwned(); }

  // Creates a control owned by the form and hosted by `parent` (the form itself when null).
  template <class T, class... Args>
  T& add(std::string name, Control* parent = nullptr, Args&&... args) {
    T& control = make<T>(std::move(name), std::forward<Args>(args)...);
    control.setParent(parent ? parent : this);
    return control;
  }
  // A component by name, of the given kind; throws FormsError naming it otherwise.
  template <class T>
  T& get(std::string_view name) const {
    Component* c = findComponent(name);
    if (!c) throw FormsError("Form '" + this->name() + "' has no component '" + std::string(name) + "'");
    T* typed = dynamic_cast<T*>(c);
    if (!typed)
      throw FormsError("Component '" + std::string(name) + "' of form '" + this->name() +
                       "' is not of the kind asked for");
    return *typed;
  }

  bool takesFocus() const override { return false; }
  bool showing() const override { return visible(); }

  WindowState windowState() const { return windowState_; }
  void setWindowState(WindowState state) { windowState_ = state; }

  // Lifecycle. show() makes the form visible, runs onShow and activates it.
  void show();
  void activate();
  void deactivate();
  bool active() const { return active_; }
  // Runs onCloseQuery (which may refuse) and onClose (which chooses the action); unless the
  // action is None the form is hidden, and a modal form ends its modal run.
  bool close();
  CloseAction closeAction() const { return closeAction_; }

  // Modal run through the dialogs seam; returns once the form has closed.
  ModalResult showModal();
  bool modal() const { return modal_; }
  ModalResult modalResult() const { return modalResult_; }
  // A modal form closes when given a result.
  void setModalResult(ModalResult result);

  std::function<void(Form&)> onShow, onActivate, onDeactivate;
  // Runs after every user action that UserInput dispatched to this form, however it ended; the
  // rendering layer uses it to bring its widgets up to date with the model.
  std::function<void(Form&)> afterUserAction;
  std::function<void(Form&, bool& canClose)> onCloseQuery;
  std::function<void(Form&, CloseAction& action)> onClose;

  // Focus.
  Control* focused() const { return focused_; }
  void moveFocus(Control& target);
  // Moves the focus to the next (or previous) control in tab order; false when there is none.
  bool selectNext(Control* from, bool forward);
  // The controls Tab visits, in its order (those that cannot take the focus now included).
  std::vector<Control*> tabOrder() const;

  // Keys from the user, routed as described above. keyPress is false when the key-press step
  // discarded the character (set it to 0).
  KeyFate keyDown(Control& target, int key, ShiftState shift);
  bool keyPress(Control& target, char32_t ch);
  // Runs the menu item whose shortcut this is; false when no enabled item has it.
  bool dispatchShortcut(int key, ShiftState shift);
  MenuItem* findShortcut(int key, ShiftState shift) const;

  void forgetControl(Control& control);

 private:
  Button* findButton(bool wantDefault) const;
  Dialogs* dialogs_;
  WindowState windowState_ = WindowState::Normal;
  bool active_ = false;
  bool modal_ = false;
  ModalResult modalResult_ = ModalResult::None;
  CloseAction closeAction_ = CloseAction::Hide;
  Control* focused_ = nullptr;
  Control* activeChain_ = nullptr;  // deepest control the focus is logically inside of
  std::vector<Control*> exiting_;   // controls whose exit step is running
  unsigned focusSerial_ = 0;
};

}  // namespace dlv::forms
