// FormBinder: real Qt widgets for a form of the control model, kept in step both ways.
//
// - Building: the widgets come from the form's layout, a Qt Designer file (layouts.h) holding one
//   widget per control, named after it (edits -> QLineEdit, combo boxes -> QComboBox, buttons ->
//   QPushButton, speed buttons -> QToolButton, page controls -> QTabWidget and their sheets its
//   pages, grids -> GridView, rich-text editors -> QTextEdit (with a FormatBar put above it unless
//   the form has the house format bar, which is a FormatBar whose buttons are the bar's own
//   controls), navigators -> a frame the binder fills with tool buttons, labels, data texts and
//   images -> QLabel, panels -> frames, group boxes or caption strips (QLabel)). The model carries
//   no geometry: where and how large each widget is, and the glyph a button shows, is the
//   layout's. The binder sets what the model rules: focus policies, texts, states, items.
// - User to model: typing, keys, clicks, tab picks, combo picks, focus moves and menu items all
//   go through forms::UserInput (and so through the one dispatcher); the widgets never change
//   their own content. A focus move the model refuses is undone: after every action the Qt focus
//   is put back on the control that holds the model's focus.
// - Model to widgets: the model has no observer hooks for controls, so after each action the
//   binder runs refresh(), which copies text, enabled, visible, caption, hint, check marks,
//   colours, items, active tab, grid shape and rows into the widgets. A host that changes the
//   model outside a user action (a timer, a server answer) calls refresh() itself.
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

class QAction;
class QMenu;
class QKeyEvent;
class QMenuBar;
class QMouseEvent;
class QTabWidget;

namespace dlv::forms {
class TabSheet;
}

namespace dlv::forms {
class DBRichEdit;
class MenuItem;
class MenuItemList;
}  // namespace dlv::forms

namespace dlv::qt {

class FormatBar;
class GridView;

class FormBinder : public QObject {
  Q_OBJECT
 public:
  // Builds the window of `form`: a child widget of `parent` when given, or a window of its own
  // (Qt::Dialog in `flags` makes it a dialog window over `parent`).
  // The layout is the form's (<form name>.ui, see layouts.h), or the one named. Throws
  // std::runtime_error naming every fault when the layout does not fit the form.
  explicit FormBinder(forms::Form& form, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  FormBinder(forms::Form& form, const QString& layout, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~FormBinder() override;

  forms::Form& form() const { return form_; }
  forms::UserInput& input() { return input_; }
  // The form's window; the binder is its child and goes with it.
  QWidget* window() const { return window_; }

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
  FormatBar* formatBar(std::string_view richEditName) const;

  // Copies the model's state into the widgets.
  void refresh();
  // Runs after every user action and its refresh (a modal run watches the form close here).
  std::function<void()> afterAction;

  // Runs one user action through the model, then refreshes. A step the user could not take
  // (HarnessError: the widgets were behind the model) is reported through qWarning.
  bool act(const std::function<bool()>& action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Kind {
    Container,
    Label,
    LineEdit,
    Combo,
    PushButton,
    SpeedButton,
    Tabs,
    Grid,
    RichEdit,
    Navigator,
    Image,
    FormatPanel,
    FormatTool
  };
  struct Bound;
  struct MenuBound {
    forms::MenuItem* item;
    QAction* action;
  };

  void attach(forms::Control& control, QWidget* widget);
  void attachChildren(forms::Control& container);
  forms::TabSheet* sheetAt(const Bound& tabs, int index) const;
  static void fitToScreen(QWidget& window);
  void buildMenus();
  void buildMenuItems(forms::MenuItemList& list, QMenu* into, QMenuBar* bar);
  Bound& bind(forms::Control& control, Kind kind, QWidget* widget, QWidget* outer);
  Bound* boundFor(QObject* object) const;
  void apply(Bound& b);
  void applyColors(Bound& b);
  void syncFocus();
  void applyWindowState();
  bool routeKey(Bound& b, QKeyEvent* event);
  bool routeRichKey(Bound& b, QKeyEvent* event);
  bool pressTab(Bound& b, QMouseEvent* event);
  bool bubbledFrom(QObject* watched) const;
  bool isHostShortcut(const QKeyEvent& event) const;
  bool routeFormKey(QKeyEvent& event);
  void writeRich(Bound& b);
  void focusIn(Bound& b, Qt::FocusReason reason);

  forms::Form& form_;
  forms::UserInput input_;
  QPointer<QWidget> window_;
  QMenuBar* menuBar_ = nullptr;
  std::vector<std::unique_ptr<Bound>> bound_;
  QHash<const QObject*, Bound*> byObject_;
  QHash<const forms::Control*, Bound*> byControl_;
  std::vector<MenuBound> menuItems_;
  QHash<QString, QWidget*> named_;  // the layout's widgets by name
  QHash<QString, QIcon> glyphs_;    // the glyphs the layout names, by the model's glyph word
  std::vector<std::pair<std::string, QMenu*>> popups_;
  bool hasFormatPanel_ = false;  // the screen brings its own format bar: editors get none of ours
  bool syncing_ = false;
  bool passThrough_ = false;
  bool wasVisible_ = false;
  forms::WindowState shownState_ = forms::WindowState::Normal;
  int depth_ = 0;
};

}  // namespace dlv::qt
