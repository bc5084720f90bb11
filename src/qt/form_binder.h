// FormBinder: real Qt widgets for a form of the control model, kept in step both ways.
//
// - Building: the widgets come from the form's layout, a Qt Designer file (layouts.h) holding one
//   widget per control, named after it. Each control gets the binding of its kind (binding/), which
//   sets its widget up; the house format bar is a FormatBar whose buttons and boxes are the bar's own
//   tools. The model carries no geometry: where and how large each widget is, and the glyph a button
//   shows, is the layout's. The bindings set what the model rules: focus policies, texts, states, items.
// - User to model: typing, keys, clicks, tab picks, combo picks, focus moves and menu items all
//   go through forms::UserInput (and so through the one dispatcher); the widgets never change
//   their own content. A focus move the model refuses is undone: after every action the Qt focus
//   is put back on the control that holds the model's focus.
// - Model to widgets: the model has no observer hooks for controls, so after each action the
//   binder runs refresh(), which has every binding copy its control's state into its widgets,
//   and copies the window's title and state and the menu items. A host that changes the model
//   outside a user action (a timer, a server answer) calls refresh() itself.
//
// Closing: the window's close button asks the model (Form::close, which may refuse); a screen
// that closes itself hides the window, or closes the child-window frame (QMdiSubWindow) the
// window sits in. A host that frees the form does so after the window has gone.
//
// The widgets are bound once, to the controls the form holds then: build the binder after the
// screen's creation step. The window opens at the layout's size grown to what its content needs,
// within the screen's free area. The form must outlive the binder and its window. The binder does not
// show the form in the model (Form::show runs the screen's show step; the host calls it).
// One thread: the GUI thread.
#pragma once

#include "qt/keywords.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"
#include "forms/user_input.h"
#include "qt/binding/binding_host.h"

class QAction;
class QMenu;
class QKeyEvent;
class QMenuBar;

namespace dlv::forms {
class MenuItem;
class MenuItemList;
}  // namespace dlv::forms

namespace dlv::qt {

class Binding;

class FormBinder : public QObject, public BindingHost {
  Q_OBJECT
 public:
  // Builds the window of `form`: a child widget of `parent` when given, or a window of its own
  // (Qt::Dialog in `flags` makes it a dialog window over `parent`).
  // The layout is the form's (<form name>.ui, see layouts.h), or the one named. Throws
  // std::runtime_error naming every fault when the layout does not fit the form.
  explicit FormBinder(forms::Form& form, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  FormBinder(forms::Form& form, const QString& layout, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~FormBinder() override;

  forms::Form& form() const override { return form_; }
  forms::UserInput& input() override { return input_; }
  // The form's window; the binder is its child and goes with it.
  QWidget* window() const override { return window_; }

  // The widget that takes the user's input for a control (for a rich-text editor, the QTextEdit).
  QWidget* widgetFor(const forms::Control& control) const;
  QWidget* widget(std::string_view controlName) const;
  template <class W>
  W* widgetAs(std::string_view controlName) const {
    return qobject_cast<W*>(widget(controlName));
  }
  QAction* action(std::string_view menuItemName) const;
  QMenu* popupMenu(std::string_view popupMenuName) const;
  QMenuBar* menuBar() const { return menuBar_; }

  // Copies the model's state into the widgets.
  void refresh() override;
  // Runs after every user action and its refresh (a modal run watches the form close here).
  std::function<void()> afterAction;

  // Runs one user action through the model, then refreshes. A step the user could not take
  // (HarnessError: the widgets were behind the model) is reported through qWarning.
  bool act(const std::function<bool()>& action) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct MenuBound {
    forms::MenuItem* item;
    QAction* action;
  };

  // What the bindings ask of the binder.
  bool syncing() const override { return syncing_; }
  QObject* signalContext() override { return this; }
  Binding* bindingOf(const forms::Control& control) const override;
  QWidget* layoutWidget(const std::string& name) const override;
  void attach(forms::Control& control, QWidget* widget) override;
  void attachChildren(forms::Control& container) override;
  void watch(QObject& part, Binding& binding) override;
  void sendPastModel(QWidget& widget, QKeyEvent& event) override;
  void keepGlyph(const std::string& word, const QIcon& icon) override;
  QIcon glyph(const std::string& word, QWidget& on) const override;

  static void fitToScreen(QWidget& window);
  void buildMenus();
  void buildMenuItems(forms::MenuItemList& list, QMenu* into, QMenuBar* bar);
  Binding* boundFor(QObject* object) const;
  void syncFocus();
  void applyWindowState();
  bool bubbledFrom(QObject* watched) const;
  bool isHostShortcut(const QKeyEvent& event) const;
  bool routeFormKey(QKeyEvent& event);
  void focusIn(Binding& b, Qt::FocusReason reason);

  forms::Form& form_;
  forms::UserInput input_;
  QPointer<QWidget> window_;
  QMenuBar* menuBar_ = nullptr;
  std::vector<std::unique_ptr<Binding>> bound_;
  QHash<const QObject*, Binding*> byObject_;
  QHash<const forms::Control*, Binding*> byControl_;
  std::vector<MenuBound> menuItems_;
  QHash<QString, QWidget*> named_;  // the layout's widgets by name
  QHash<QString, QIcon> glyphs_;    // the glyphs the layout names, by the model's glyph word
  std::vector<std::pair<std::string, QMenu*>> popups_;
  bool syncing_ = false;
  bool passThrough_ = false;
  bool wasVisible_ = false;
  forms::WindowState shownState_ = forms::WindowState::Normal;
};

}  // namespace dlv::qt
