#include "qt/form_binder.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <stdexcept>

#include "core/text_util.h"
#include "forms/dispatcher.h"
#include "forms/menus.h"
#include "qt/binding/binding.h"
#include "qt/binding/make_binding.h"
#include "qt/convert.h"
#include "qt/glyphs.h"
#include "qt/layouts.h"

namespace dlv::qt {
namespace {

// Follows the proxy chain to the widget that really holds the focus, because that is the one Qt
// reports as the focus widget. A null widget gives null.
QWidget* focusTarget(QWidget* w) {
  while (w && w->focusProxy()) w = w->focusProxy();
  return w;
}

}  // namespace

FormBinder::FormBinder(forms::Form& form, QWidget* parent, Qt::WindowFlags flags)
    : FormBinder(form, toQ(form.name()), parent, flags) {}

FormBinder::FormBinder(forms::Form& form, const QString& layout, QWidget* parent, Qt::WindowFlags flags)
    : form_(form), input_(form) {
  window_ = loadLayout(layout, parent, &form);
  if (flags) window_->setWindowFlags(flags);
  setParent(window_);
  const std::vector<std::string> faults = layoutFaults(form, *window_);
  if (!faults.empty()) {
    std::string text = "Layout '" + fromQ(layout) + "' does not fit form '" + form.name() + "':";
    for (const auto& f : faults) text += "\n  " + f;
    setParent(nullptr);
    delete window_.data();
    throw std::runtime_error(text);
  }
  for (QWidget* w : window_->findChildren<QWidget*>())
    if (!w->objectName().isEmpty()) named_.insert(w->objectName(), w);
  attach(form, window_);  // the form's own binding binds the controls it hosts
  buildMenus();
  if (menuBar_ && window_->layout()) window_->layout()->setMenuBar(menuBar_);
  window_->installEventFilter(this);
  fitToScreen(*window_);
  wasVisible_ = form.visible();
  refresh();
}

FormBinder::~FormBinder() {
  for (const auto& owned : form_.components())
    if (auto* popup = dynamic_cast<forms::PopupMenu*>(owned.get())) popup->onPopup = nullptr;
}

// ---- what the bindings ask of the binder

void FormBinder::attach(forms::Control& control, QWidget* widget) {
  std::unique_ptr<Binding> made = makeBinding(*this, control, widget);
  Binding& b = *made;
  widget->setObjectName(toQ(control.name()));
  if (b.outer() != widget && b.outer()->objectName().isEmpty())
    b.outer()->setObjectName(toQ(control.name() + "_box"));
  byObject_.insert(widget, &b);
  byControl_.insert(&control, &b);
  bound_.push_back(std::move(made));
  if (widget != window_) widget->installEventFilter(this);
  b.attachParts();
}

void FormBinder::attachChildren(forms::Control& container) {
  for (forms::Control* child : container.controls()) attach(*child, named_.value(toQ(child->name())));
}

void FormBinder::watch(QObject& part, Binding& binding) {
  part.installEventFilter(this);
  byObject_.insert(&part, &binding);
}

void FormBinder::sendPastModel(QWidget& widget, QKeyEvent& event) {
  passThrough_ = true;
  QCoreApplication::sendEvent(&widget, &event);
  passThrough_ = false;
}

void FormBinder::keepGlyph(const std::string& word, const QIcon& icon) { glyphs_.insert(toQ(word), icon); }

QIcon FormBinder::glyph(const std::string& word, QWidget& on) const {
  const auto kept = glyphs_.find(toQ(word));
  return kept != glyphs_.end() ? *kept : glyphIcon(word, on.style());
}

Binding* FormBinder::bindingOf(const forms::Control& control) const {
  return byControl_.value(&control, nullptr);
}

QWidget* FormBinder::layoutWidget(const std::string& name) const { return named_.value(toQ(name)); }

Binding* FormBinder::boundFor(QObject* object) const { return byObject_.value(object, nullptr); }

QWidget* FormBinder::widgetFor(const forms::Control& control) const {
  Binding* b = bindingOf(control);
  return b ? b->widget() : nullptr;
}

// Null when no component has the name, when it is not a control (a menu, for instance), or when no
// widget was bound to it.
QWidget* FormBinder::widget(std::string_view controlName) const {
  auto* c = dynamic_cast<forms::Control*>(form_.findComponent(controlName));
  return c ? widgetFor(*c) : nullptr;
}

// Finds items at any menu depth, because buildMenuItems records submenu entries in the same flat
// list. For an item with children the result is the action that opens its submenu.
QAction* FormBinder::action(std::string_view menuItemName) const {
  for (const MenuBound& m : menuItems_)
    if (equalsIgnoreCase(m.item->name(), menuItemName)) return m.action;
  return nullptr;
}

QMenu* FormBinder::popupMenu(std::string_view popupMenuName) const {
  for (const auto& [name, menu] : popups_)
    if (equalsIgnoreCase(name, popupMenuName)) return menu;
  return nullptr;
}

void FormBinder::fitToScreen(QWidget& window) {
  // The layout's size, grown to what its content needs, within the screen's free area.
  if (window.layout()) window.layout()->activate();
  QSize size = window.size().expandedTo(window.minimumSizeHint());
  if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableGeometry().size() - QSize(16, 40);  // the frame around it
    size = size.boundedTo(room);
  }
  window.resize(size);
}

// ---- menus

void FormBinder::buildMenus() {
  for (const auto& owned : form_.components()) {
    if (auto* main = dynamic_cast<forms::MainMenu*>(owned.get())) {
      if (!menuBar_) {
        menuBar_ = new QMenuBar(window_);
        menuBar_->setObjectName(toQ(main->name()));
      }
      buildMenuItems(*main, nullptr, menuBar_);
    } else if (auto* popup = dynamic_cast<forms::PopupMenu*>(owned.get())) {
      auto* menu = new QMenu(window_);
      menu->setObjectName(toQ(popup->name()));
      buildMenuItems(*popup, menu, nullptr);
      popups_.emplace_back(popup->name(), menu);
      popup->onPopup = [this, menu](const forms::Control& anchor, int dx, int dy) {
        QWidget* at = widgetFor(anchor);
        menu->popup(at ? at->mapToGlobal(QPoint(dx, dy)) : QCursor::pos());
      };
    }
  }
}

// Builds one level and calls itself for submenus. The caller passes either a menu or a bar to fill
// and null for the other.
void FormBinder::buildMenuItems(forms::MenuItemList& list, QMenu* into, QMenuBar* bar) {
  for (forms::MenuItem* item : list.items()) {
    QAction* a = nullptr;
    if (!item->items().empty()) {
      auto* sub = new QMenu(toQ(item->caption()), window_);
      sub->setObjectName(toQ(item->name()));
      buildMenuItems(*item, sub, nullptr);
      // The submenu's own action stands for the item, so refresh updates its caption and state
      // like any other. No click is connected, as choosing it only opens the submenu.
      a = sub->menuAction();
    } else {
      a = new QAction(window_);
      // The shortcut is shown, not bound: keys reach the model, which runs the item's step.
      connect(a, &QAction::triggered, this, [this, item] {
        if (!syncing_) act([this, item] { return input_.click(item->name()); });
      });
    }
    a->setObjectName(toQ(item->name()));
    if (into) into->addAction(a);
    if (bar) bar->addAction(a);
    menuItems_.push_back({item, a});
  }
}

// ---- user to model

bool FormBinder::act(const std::function<bool()>& action) {
  bool ok = false;
  try {
    ok = action();
  } catch (const forms::HarnessError& e) {
    qWarning("Form '%s': a user action the model does not allow: %s", form_.name().c_str(), e.what());
  }
  refresh();
  if (afterAction) afterAction();
  return ok;
}

void FormBinder::focusIn(Binding& b, Qt::FocusReason reason) {
  if (syncing_ || !b.control().takesFocus() || form_.focused() == &b.control()) return;
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
    syncFocus();  // the window came back: the focus belongs where the model holds it
    return;
  }
  if (!b.control().canFocus()) {
    syncFocus();
    return;
  }
  const std::string name = b.control().name();
  act([this, name] { return input_.focus(name); });
}

bool FormBinder::routeFormKey(QKeyEvent& event) {
  // No control holds the focus (a dialog just shown, say): the window's own keys, its menu
  // shortcuts and F1 for its help, still reach the model.
  const auto stroke = toKeyStroke(event);
  if (!stroke) return false;
  const bool plain = !stroke->shift.ctrl && !stroke->shift.alt && !stroke->shift.shift;
  const bool help = stroke->key == forms::vk::F1 && plain && form_.helpContext != 0;
  if (!help && !form_.findShortcut(stroke->key, stroke->shift)) return false;
  act([this, help, s = *stroke] {
    return forms::Dispatcher(form_.dialogs()).run([this, help, s] {
      if (!form_.dispatchShortcut(s.key, s.shift) && help) form_.showHelp();
    });
  });
  return true;
}

bool FormBinder::isHostShortcut(const QKeyEvent& event) const {
  const auto mods = event.modifiers();
  const int key = event.key();
  const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
  if (!functionKey && !mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::MetaModifier)) return false;
  const auto stroke = toKeyStroke(event);
  // The screen's own shortcuts are the model's, and so are the editing keys of the control that
  // has the focus (paste in the observation editor, not the host's menu item on the same keys).
  if (stroke && form_.findShortcut(stroke->key, stroke->shift)) return false;
  if (stroke && form_.focused() && form_.focused()->ownsKey(stroke->key, stroke->shift)) return false;
  QWidget* top = window_ ? window_->window() : nullptr;
  if (!top || top == window_) return false;
  const QKeySequence pressed(event.keyCombination());
  for (QAction* a : top->findChildren<QAction*>()) {
    if (!a->isEnabled() || window_->isAncestorOf(qobject_cast<QWidget*>(a->parent()))) continue;
    if (a->shortcuts().contains(pressed)) return true;
  }
  return false;
}

bool FormBinder::bubbledFrom(QObject* watched) const {
  auto* w = qobject_cast<QWidget*>(watched);
  QWidget* focus = QApplication::focusWidget();
  if (!w || !focus || focus == w || !w->isAncestorOf(focus)) return false;
  for (QWidget* f = focus; f && f != w; f = f->parentWidget())
    if (byObject_.contains(f)) return true;
  return false;
}

bool FormBinder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    if (syncing_ || !form_.visible()) return false;
    act([this] { return input_.close(); });
    if (form_.visible()) {
      event->ignore();
      return true;
    }
    return false;
  }
  if (watched == window_ && event->type() == QEvent::KeyPress && !passThrough_)
    return routeFormKey(*static_cast<QKeyEvent*>(event));
  Binding* b = boundFor(watched);
  if (!b || passThrough_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      focusIn(*b, static_cast<QFocusEvent*>(event)->reason());
      // The model put the focus elsewhere meanwhile: this widget no longer has it and must not
      // act on the focus-in (a line edit would go on drawing its caret).
      if (watched->isWidgetType() && QApplication::focusWidget() != watched) return true;
      break;
    case QEvent::ShortcutOverride:
      // Every key goes to the model first; no widget shortcut (undo, select all) runs by itself.
      // Alt+letter stays with Qt: the accelerators of captions and menus open and press them.
      if (static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::AltModifier)) break;
      // A shortcut of the host's own menus (outside this screen) is left to Qt, which runs it.
      if (isHostShortcut(*static_cast<QKeyEvent*>(event))) return true;
      event->accept();
      return true;
    case QEvent::KeyPress:
      // A key the focused widget left (a lone Shift, say) travels up its parents: it is not a key
      // pressed in them, and routing it there would move the model's focus to a container.
      if (bubbledFrom(watched)) return false;
      if (b->keyPressed(*static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (b->mousePressed(*watched, *static_cast<QMouseEvent*>(event))) return true;
      break;
    case QEvent::KeyRelease:
      return b->swallowsKeyRelease();
    case QEvent::InputMethod:
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- model to widgets

void FormBinder::applyWindowState() {
  // The window state belongs to the window, or to the child-window frame it sits in.
  QWidget* frame = qobject_cast<QMdiSubWindow*>(window_->parentWidget());
  // A window embedded as a plain child widget has no frame, and its state is then not applied.
  if (!frame) frame = window_->isWindow() ? window_.data() : nullptr;
  // Compared with the state applied last and not with the frame itself, so a window the user has
  // resized or maximized is left alone until the model's state changes.
  if (!frame || form_.windowState() == shownState_) return;
  shownState_ = form_.windowState();
  // Clears just the two bits the model controls and keeps the others, such as the active flag.
  Qt::WindowStates states = frame->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
  if (shownState_ == forms::WindowState::Maximized) states |= Qt::WindowMaximized;
  if (shownState_ == forms::WindowState::Minimized) states |= Qt::WindowMinimized;
  frame->setWindowState(states);
}

void FormBinder::syncFocus() {
  if (!window_ || !window_->isVisible()) return;
  forms::Control* focused = form_.focused();
  if (!focused) {
    // Qt hands the focus to some widget when the window is activated; the model has none yet, so
    // neither does the window, and the user's first click is a real focus move.
    QWidget* current = QApplication::focusWidget();
    if (current && window_->isAncestorOf(current)) {
      const bool was = syncing_;
      syncing_ = true;
      current->clearFocus();
      syncing_ = was;
    }
    return;
  }
  QWidget* w = widgetFor(*focused);
  if (!w) return;
  // A child window that is not the active one keeps its focus to itself: a step of it may have
  // brought another child window to the front, which keeps the keyboard.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(window_->parentWidget())) {
    if (QMdiArea* area = frame->mdiArea();
        area && area->activeSubWindow() && area->activeSubWindow() != frame)
      return;
  }
  QWidget* target = focusTarget(w);
  if (QApplication::focusWidget() == target || !target->isVisible() || !target->isEnabled()) return;
  const bool was = syncing_;
  syncing_ = true;
  target->setFocus(Qt::OtherFocusReason);
  syncing_ = was;
}

void FormBinder::refresh() {
  if (!window_) return;
  const bool was = syncing_;
  syncing_ = true;
  const QString title = toQ(form_.caption());
  if (window_->windowTitle() != title) window_->setWindowTitle(title);
  applyWindowState();
  for (auto& b : bound_) b->apply();
  for (const MenuBound& m : menuItems_) {
    QString text = toQ(m.item->caption());
    if (m.item->shortcut()) text += QLatin1Char('\t') + toQ(forms::keyText(*m.item->shortcut()));
    if (m.action->text() != text) m.action->setText(text);
    m.action->setEnabled(m.item->enabled());
    m.action->setVisible(m.item->visible());
    m.action->setCheckable(m.item->checked() || m.action->isCheckable());
    m.action->setChecked(m.item->checked());
  }
  syncing_ = was;
  if (wasVisible_ && !form_.visible()) {
    // The screen closed itself. A window inside a child-window frame closes the frame, later:
    // the frame may delete this binder with it, and this call is still running.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window_->parentWidget()))
      QTimer::singleShot(0, frame, &QWidget::close);
    else
      window_->hide();
  } else if (!wasVisible_ && form_.visible() && window_->isWindow() && !window_->isVisible()) {
    window_->show();
  }
  wasVisible_ = form_.visible();
  syncFocus();
}

}  // namespace dlv::qt
