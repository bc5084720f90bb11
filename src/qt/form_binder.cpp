#include "qt/form_binder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/text_util.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/dispatcher.h"
#include "forms/edits.h"
#include "forms/grid.h"
#include "forms/menus.h"
#include "forms/page_control.h"
#include "forms/utf.h"
#include "house/controls.h"
#include "qt/convert.h"
#include "qt/format_bar.h"
#include "qt/glyphs.h"
#include "qt/grid_view.h"
#include "qt/layouts.h"
#include "qt/rich_text_bridge.h"

namespace dlv::qt {

struct FormBinder::Bound {
  forms::Control* control = nullptr;
  Kind kind = Kind::Container;
  QWidget* widget = nullptr;  // takes the input
  QWidget* outer = nullptr;   // shown, hidden, enabled, laid out
  QLabel* captionLabel = nullptr;
  FormatBar* formatBar = nullptr;
  QTabWidget* tabs = nullptr;
  std::vector<forms::TabSheet*> sheets;
  std::vector<std::pair<forms::NavButton, QToolButton*>> navButtons;
  std::vector<std::string> items;
  std::string lastRich;
  bool holdContent = false;  // the editor applies a key the model took; its content is not reloaded meanwhile
  bool colorsSet = false;
  forms::Color color, fontColor;
  std::string glyph;         // the glyph a speed button shows
  bool layoutGlyph = false;  // the layout named it
};

namespace {

// Captions keep the classic '&' accelerator; Qt reads the same mark on buttons, tabs and menus,
// but a label shows it literally.
QString withoutAccelerator(const std::string& caption) {
  QString out;
  const QString in = toQ(caption);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == QLatin1Char('&')) {
      if (i + 1 < in.size() && in[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}

QWidget* focusTarget(QWidget* w) {
  while (w && w->focusProxy()) w = w->focusProxy();
  return w;
}

bool holdsFormatPanel(const forms::Component& c) {
  for (const auto& owned : c.components())
    if (dynamic_cast<const house::TFormatPanel*>(owned.get()) || holdsFormatPanel(*owned)) return true;
  return false;
}

// The house bar's actions in the bar's order; font name and size are the two boxes.
std::optional<FormatBar::Button> barButton(house::FormatAction a) {
  switch (a) {
    case house::FormatAction::Cut:
      return FormatBar::Cut;
    case house::FormatAction::Copy:
      return FormatBar::Copy;
    case house::FormatAction::Paste:
      return FormatBar::Paste;
    case house::FormatAction::Undo:
      return FormatBar::Undo;
    case house::FormatAction::Bold:
      return FormatBar::Bold;
    case house::FormatAction::Italic:
      return FormatBar::Italic;
    case house::FormatAction::Underline:
      return FormatBar::Underline;
    case house::FormatAction::AlignLeft:
      return FormatBar::AlignLeft;
    case house::FormatAction::AlignCenter:
      return FormatBar::AlignCenter;
    case house::FormatAction::AlignRight:
      return FormatBar::AlignRight;
    case house::FormatAction::Bullets:
      return FormatBar::Bullets;
    case house::FormatAction::Color:
      return FormatBar::Colour;
    case house::FormatAction::FontName:
    case house::FormatAction::FontSize:
      break;
  }
  return std::nullopt;
}

// The navigator's buttons show the glyph files kept beside the layouts.
QIcon navigatorIcon(forms::NavButton nb, QStyle* style) {
  static const char* files[] = {"go-first.svg",      "go-previous.svg",   "go-next.svg",
                                "go-last.svg",       "list-add.svg",      "list-remove.svg",
                                "document-edit.svg", "object-select.svg", "process-stop.svg"};
  const QString file = glyphFile(QString::fromLatin1(files[static_cast<int>(nb)]));
  return file.isEmpty() ? glyphIcon(forms::navButtonName(nb), style) : QIcon(file);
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
  hasFormatPanel_ = holdsFormatPanel(form);
  bind(form, Kind::Container, window_, window_);
  buildMenus();
  if (menuBar_ && window_->layout()) window_->layout()->setMenuBar(menuBar_);
  attachChildren(form);
  window_->installEventFilter(this);
  fitToScreen(*window_);
  wasVisible_ = form.visible();
  refresh();
}

FormBinder::~FormBinder() {
  // The house format bar calls back into these widgets; the form may outlive them.
  for (auto& b : bound_)
    if (b->kind == Kind::FormatPanel) static_cast<house::TFormatPanel*>(b->control)->onAction = nullptr;
  for (const auto& owned : form_.components())
    if (auto* popup = dynamic_cast<forms::PopupMenu*>(owned.get())) popup->onPopup = nullptr;
}

FormBinder::Bound& FormBinder::bind(forms::Control& control, Kind kind, QWidget* widget, QWidget* outer) {
  auto b = std::make_unique<Bound>();
  b->control = &control;
  b->kind = kind;
  b->widget = widget;
  b->outer = outer;
  widget->setObjectName(toQ(control.name()));
  if (outer != widget && outer->objectName().isEmpty()) outer->setObjectName(toQ(control.name() + "_box"));
  Bound* raw = b.get();
  byObject_.insert(widget, raw);
  byControl_.insert(&control, raw);
  bound_.push_back(std::move(b));
  if (widget != window_) widget->installEventFilter(this);
  return *raw;
}

FormBinder::Bound* FormBinder::boundFor(QObject* object) const { return byObject_.value(object, nullptr); }

QWidget* FormBinder::widgetFor(const forms::Control& control) const {
  Bound* b = byControl_.value(&control, nullptr);
  return b ? b->widget : nullptr;
}

QWidget* FormBinder::widget(std::string_view controlName) const {
  auto* c = dynamic_cast<forms::Control*>(form_.findComponent(controlName));
  return c ? widgetFor(*c) : nullptr;
}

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

FormatBar* FormBinder::formatBar(std::string_view richEditName) const {
  auto* c = dynamic_cast<forms::Control*>(form_.findComponent(richEditName));
  Bound* b = c ? byControl_.value(c, nullptr) : nullptr;
  return b ? b->formatBar : nullptr;
}

forms::TabSheet* FormBinder::sheetAt(const Bound& tabs, int index) const {
  for (forms::TabSheet* sheet : tabs.sheets)
    if (tabs.tabs->indexOf(widgetFor(*sheet)) == index) return sheet;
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

// ---- building

void FormBinder::attachChildren(forms::Control& container) {
  for (forms::Control* child : container.controls()) attach(*child, named_.value(toQ(child->name())));
}

void FormBinder::attach(forms::Control& c, QWidget* found) {
  if (auto* grid = dynamic_cast<forms::DBGrid*>(&c)) {
    auto* view = qobject_cast<GridView*>(found);
    view->setFocusPolicy(Qt::TabFocus);  // a click reaches the model first, which moves the focus
    Bound& b = bind(c, Kind::Grid, view, view);
    view->viewport()->installEventFilter(this);
    byObject_.insert(view->viewport(), &b);
    view->onCellClicked = [this, grid](int row, int column) {
      act([this, grid, row, column] {
        ClientDataSet* ds = grid->dataSet();
        const std::string name = grid->name();
        bool ok = true;
        const bool otherRow = !ds || !ds->active() || ds->currentViewRow() != row;
        if (otherRow) ok = input_.gridRow(name, row + 1);
        if (ok && (!otherRow || column != grid->selectedIndex()))
          ok = input_.gridColumn(name, grid->column(column).fieldName);
        return ok;
      });
    };
    view->onButtonClicked = [this, grid] { act([this, grid] { return input_.gridButton(grid->name()); }); };
    return;
  }
  if (auto* panel = dynamic_cast<house::TFormatPanel*>(&c)) {
    auto* bar = qobject_cast<FormatBar*>(found);
    Bound& b = bind(c, Kind::FormatPanel, bar, bar);
    b.formatBar = bar;
    // The bar's buttons and boxes are the panel's own controls, found by name.
    for (forms::Control* tool : panel->controls())
      if (auto* part = bar->findChild<QWidget*>(toQ(tool->name()))) bind(*tool, Kind::FormatTool, part, part);
    bar->onButton = [this, bar](FormatBar::Button button) {
      const std::string name = fromQ(bar->button(button)->objectName());
      act([this, name] { return input_.click(name); });
    };
    bar->onBoxPicked = [this, panel, bar](bool fontBox) {
      auto* combo = dynamic_cast<forms::ComboBox*>(panel->findComponent(fontBox ? "cbbFonte" : "cbbTamanho"));
      if (!combo) return;
      const std::string text = fromQ(fontBox ? bar->fontBox()->currentText() : bar->sizeBox()->currentText());
      act([this, combo, text] {
        // A pick in the box is the user's choice in the model's box.
        if (!combo->showing() || !combo->effectiveEnabled()) return false;
        return input_.choose(combo->name(), text);
      });
    };
    panel->onAction = [this, bar](forms::DBRichEdit& editor, const house::FormatCommand& command) {
      Bound* eb = byControl_.value(&editor, nullptr);
      if (!eb) return;
      bar->setEditor(qobject_cast<QTextEdit*>(eb->widget));
      bool changed = false;
      if (command.action == house::FormatAction::FontName)
        changed = bar->applyFont(toQ(command.fontName));
      else if (command.action == house::FormatAction::FontSize)
        changed = bar->applySize(command.points);
      else if (const auto button = barButton(command.action))
        changed = bar->perform(*button);
      if (changed) writeRich(*eb);
    };
    return;
  }
  if (auto* rich = dynamic_cast<forms::DBRichEdit*>(&c)) {
    auto* edit = qobject_cast<QTextEdit*>(found);
    edit->setAcceptRichText(true);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAcceptDrops(false);
    Bound& b = bind(c, Kind::RichEdit, edit, edit);
    if (!hasFormatPanel_) {
      // A form without the house bar: the editor gets ours, right above it.
      auto* bar = new FormatBar(edit->parentWidget());
      bar->setObjectName(toQ(c.name() + "_formatBar"));
      if (auto* box = qobject_cast<QBoxLayout*>(edit->parentWidget()->layout()))
        box->insertWidget(box->indexOf(edit), bar);
      b.formatBar = bar;
      bar->setEditor(edit);
      bar->beforeFormat = [rich] { return !rich->readOnly() && rich->effectiveEnabled(); };
      bar->onFormatted = [this, &b] {
        forms::Dispatcher(form_.dialogs()).run([this, &b] { writeRich(b); });
        refresh();
        if (afterAction) afterAction();
      };
    }
    edit->viewport()->installEventFilter(this);
    byObject_.insert(edit->viewport(), &b);
    return;
  }
  if (dynamic_cast<forms::DBNavigator*>(&c)) {
    QWidget* box = found;
    auto* row = qobject_cast<QBoxLayout*>(box->layout());
    if (!row) {
      row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(0);
    }
    Bound& b = bind(c, Kind::Navigator, box, box);
    for (int i = 0; i <= static_cast<int>(forms::NavButton::Cancel); ++i) {
      const auto nb = static_cast<forms::NavButton>(i);
      auto* tb = new QToolButton(box);
      const QString buttonName = QString::fromLatin1(forms::navButtonName(nb));
      tb->setObjectName(toQ(c.name()) + QLatin1Char('.') + buttonName);
      tb->setIcon(navigatorIcon(nb, box->style()));
      tb->setToolTip(buttonName);
      tb->setFocusPolicy(Qt::NoFocus);
      tb->setAutoRaise(false);
      row->addWidget(tb);
      b.navButtons.emplace_back(nb, tb);
      const std::string target = c.name() + "." + forms::navButtonName(nb);
      connect(tb, &QToolButton::clicked, this,
              [this, target] { act([this, target] { return input_.click(target); }); });
    }
    return;
  }
  if (auto* dbText = dynamic_cast<forms::DBText*>(&c)) {
    auto* label = qobject_cast<QLabel*>(found);
    label->setTextFormat(Qt::PlainText);
    bind(*dbText, Kind::Label, label, label);
    return;
  }
  if (dynamic_cast<forms::Edit*>(&c)) {
    auto* line = qobject_cast<QLineEdit*>(found);
    line->setContextMenuPolicy(Qt::NoContextMenu);
    line->setAcceptDrops(false);
    line->setDragEnabled(false);
    line->setFocusPolicy(Qt::StrongFocus);
    bind(c, Kind::LineEdit, line, line);
    return;
  }
  if (auto* combo = dynamic_cast<forms::ComboBox*>(&c)) {
    auto* box = qobject_cast<QComboBox*>(found);
    box->setFocusPolicy(Qt::TabFocus);
    box->setEditable(combo->style() == forms::ComboStyle::DropDown);
    Bound& b = bind(c, Kind::Combo, box, box);
    if (box->lineEdit()) {
      box->lineEdit()->installEventFilter(this);
      box->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
      byObject_.insert(box->lineEdit(), &b);
    }
    connect(box, &QComboBox::activated, this, [this, combo](int index) {
      if (syncing_ || index < 0 || index >= combo->itemCount()) return;
      const std::string text = combo->itemText(index);
      act([this, combo, text] { return input_.choose(combo->name(), text); });
    });
    return;
  }
  if (dynamic_cast<forms::Button*>(&c)) {
    auto* button = qobject_cast<QPushButton*>(found);
    button->setFocusPolicy(Qt::TabFocus);  // the model's click moves the focus, and may refuse
    bind(c, Kind::PushButton, button, button);
    connect(button, &QPushButton::clicked, this, [this, &c] {
      if (!syncing_) act([this, &c] { return input_.click(c.name()); });
    });
    return;
  }
  if (auto* speed = dynamic_cast<forms::SpeedButton*>(&c)) {
    auto* button = qobject_cast<QToolButton*>(found);
    button->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    button->setAutoRaise(speed->flat());
    Bound& b = bind(c, Kind::SpeedButton, button, button);
    // The layout names the glyph the button shows; a glyph the screen sets later is looked up
    // among the glyphs the layout names (an image holding it), then among the house's.
    if (!button->icon().isNull() && !speed->glyph().empty())
      glyphs_.insert(toQ(speed->glyph()), button->icon());
    b.glyph = speed->glyph();
    b.layoutGlyph = !button->icon().isNull();
    connect(button, &QToolButton::clicked, this, [this, &c] {
      if (!syncing_) act([this, &c] { return input_.click(c.name()); });
    });
    return;
  }
  if (auto* pages = dynamic_cast<forms::PageControl*>(&c)) {
    auto* tabs = qobject_cast<QTabWidget*>(found);
    tabs->setFocusPolicy(Qt::TabFocus);
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    Bound& b = bind(c, Kind::Tabs, tabs, tabs);
    b.tabs = tabs;
    tabs->tabBar()->installEventFilter(this);  // the page control's focus sits on its tab bar
    byObject_.insert(tabs->tabBar(), &b);
    for (forms::TabSheet* sheet : pages->pages()) {
      QWidget* page = named_.value(toQ(sheet->name()));
      bind(*sheet, Kind::Container, page, page);
      attachChildren(*sheet);
      b.sheets.push_back(sheet);
    }
    connect(tabs, &QTabWidget::currentChanged, this, [this, &b](int index) {
      if (syncing_ || index < 0) return;
      forms::TabSheet* sheet = sheetAt(b, index);
      if (sheet) act([this, sheet] { return input_.pickTab(sheet->name()); });
    });
    return;
  }
  if (auto* image = dynamic_cast<forms::Image*>(&c)) {
    auto* label = qobject_cast<QLabel*>(found);
    const QPixmap shown = label->pixmap();
    if (!shown.isNull() && !image->glyph().empty()) glyphs_.insert(toQ(image->glyph()), QIcon(shown));
    if (shown.isNull()) label->setPixmap(glyphIcon(image->glyph(), label->style()).pixmap(32, 32));
    bind(c, Kind::Image, label, label);
    return;
  }
  if (dynamic_cast<forms::Label*>(&c)) {
    auto* label = qobject_cast<QLabel*>(found);
    label->setTextFormat(Qt::PlainText);
    bind(c, Kind::Label, label, label);
    return;
  }
  // Panels, group boxes and any other kind of container.
  Bound& b = bind(c, Kind::Container, found, found);
  if (auto* strip = qobject_cast<QLabel*>(found)) {
    strip->setTextFormat(Qt::PlainText);
    b.captionLabel = strip;
  }
  attachChildren(c);
}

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

void FormBinder::buildMenuItems(forms::MenuItemList& list, QMenu* into, QMenuBar* bar) {
  for (forms::MenuItem* item : list.items()) {
    QAction* a = nullptr;
    if (!item->items().empty()) {
      auto* sub = new QMenu(toQ(item->caption()), window_);
      sub->setObjectName(toQ(item->name()));
      buildMenuItems(*item, sub, nullptr);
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
  ++depth_;
  try {
    ok = action();
  } catch (const forms::HarnessError& e) {
    qWarning("Form '%s': a user action the model does not allow: %s", form_.name().c_str(), e.what());
  }
  --depth_;
  refresh();
  if (afterAction) afterAction();
  return ok;
}

void FormBinder::focusIn(Bound& b, Qt::FocusReason reason) {
  if (syncing_ || !b.control->takesFocus() || form_.focused() == b.control) return;
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
    syncFocus();  // the window came back: the focus belongs where the model holds it
    return;
  }
  if (!b.control->canFocus()) {
    syncFocus();
    return;
  }
  const std::string name = b.control->name();
  act([this, name] { return input_.focus(name); });
}

bool FormBinder::routeKey(Bound& b, QKeyEvent* event) {
  forms::Control& c = *b.control;
  const std::string name = c.name();
  if (form_.focused() != &c) {
    // Keys go where the model holds the focus; bring it here first, as a click would.
    if (!c.canFocus()) return true;
    act([this, name] { return input_.focus(name); });
    if (form_.focused() != &c) return true;
  }
  const char32_t ch = typedChar(*event);
  const auto stroke = toKeyStroke(*event);
  if (auto* line = qobject_cast<QLineEdit*>(b.widget); line && b.kind == Kind::LineEdit) {
    // The editor models typing at the end of its text; the one selection it knows is the whole
    // text, which a key that types or deletes replaces: the user's "select all and delete".
    const bool wholeSelected = line->hasSelectedText() && line->selectedText() == line->text();
    const bool deletes = stroke && !stroke->shift.ctrl && !stroke->shift.alt &&
                         (stroke->key == forms::vk::Delete || stroke->key == forms::vk::Back);
    if (wholeSelected && (ch != 0 || deletes)) {
      act([this, name] { return input_.clear(name); });
      if (ch == 0) return true;
    }
  }
  if (ch != 0) {
    const std::string text = forms::toUtf8(ch);
    act([this, name, text] { return input_.typeText(name, text); });
    return true;
  }
  if (!stroke) return false;
  const std::string keyName = forms::keyText(*stroke);
  act([this, name, keyName] { return input_.key(name, keyName).completed; });
  if (event->matches(QKeySequence::SelectAll) && form_.focused() == &c)
    if (auto* line = qobject_cast<QLineEdit*>(b.widget)) line->selectAll();
  return true;
}

bool FormBinder::routeRichKey(Bound& b, QKeyEvent* event) {
  auto& rich = static_cast<forms::DBRichEdit&>(*b.control);
  const std::string name = rich.name();
  if (form_.focused() != &rich) {
    if (!rich.canFocus()) return true;
    act([this, name] { return input_.focus(name); });
    if (form_.focused() != &rich) return true;
  }
  const std::string plainBefore = rich.plainText();
  const std::string richBefore = rich.richText();
  bool accepted = false;
  struct Hold {
    Bound& b;
    FormBinder& binder;
    explicit Hold(Bound& bound, FormBinder& owner) : b(bound), binder(owner) { b.holdContent = true; }
    ~Hold() {
      b.holdContent = false;
      binder.refresh();
    }
  } hold(b, *this);
  if (const char32_t ch = typedChar(*event)) {
    const std::string text = forms::toUtf8(ch);
    act([this, name, text] { return input_.typeText(name, text); });
    accepted = rich.richText() != richBefore;
  } else {
    const auto stroke = toKeyStroke(*event);
    if (!stroke) return false;
    const std::string keyName = forms::keyText(*stroke);
    forms::KeyReport report;
    act([this, name, keyName, &report] {
      report = input_.key(name, keyName);
      return report.completed;
    });
    if (stroke->key == forms::vk::Tab)
      accepted = false;
    else if (stroke->key == forms::vk::Back || stroke->key == forms::vk::Return)
      accepted = rich.richText() != richBefore;
    else
      accepted = report.completed && report.fate != forms::KeyFate::Discarded;
  }
  if (!accepted || form_.focused() != &rich) return true;
  // The model took the key: the editor applies it where its cursor is, with its formatting, and
  // what it then holds becomes the control's content.
  auto* edit = qobject_cast<QTextEdit*>(b.widget);
  const QString before = edit->toHtml();
  const bool newParagraph = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                            !(event->modifiers() & ~(Qt::KeypadModifier)) &&
                            !edit->textCursor().currentList();
  if (newParagraph) {
    // Qt would take Enter in an empty aligned paragraph as "back to the default alignment" and
    // start no new one, losing the blank line the model just added. Outside a list (where Enter
    // on an empty item ends the list, as the user expects) the paragraph is started here.
    QTextCursor cursor = edit->textCursor();
    cursor.insertBlock();
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
  } else {
    passThrough_ = true;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
    QCoreApplication::sendEvent(edit, &copy);
    passThrough_ = false;
  }
  if (edit->toHtml() != before || rich.plainText() != plainBefore)
    forms::Dispatcher(form_.dialogs()).run([this, &b] { writeRich(b); });
  return true;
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
  // The screen's own shortcuts are the model's.
  if (const auto stroke = toKeyStroke(event); stroke && form_.findShortcut(stroke->key, stroke->shift))
    return false;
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

bool FormBinder::pressTab(Bound& b, QMouseEvent* event) {
  // The model decides first: left to itself, Qt would hide the page that holds the focus and hand
  // the focus to a widget of its choice (a focus move the user never made, with its enter and exit
  // steps) before it reports the new page. The widget follows the model's page on refresh.
  if (event->button() != Qt::LeftButton) return true;
  const int index = b.tabs->tabBar()->tabAt(event->position().toPoint());
  forms::TabSheet* picked = index < 0 ? nullptr : sheetAt(b, index);
  if (!picked || !b.tabs->isTabEnabled(index)) return true;
  const std::string sheet = picked->name();
  act([this, sheet] { return input_.pickTab(sheet); });
  return true;
}

void FormBinder::writeRich(Bound& b) {
  auto& rich = static_cast<forms::DBRichEdit&>(*b.control);
  auto* edit = qobject_cast<QTextEdit*>(b.widget);
  rich.setRichText(saveRichText(*edit->document()));
  b.lastRich = rich.richText();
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
  Bound* b = boundFor(watched);
  if (!b || passThrough_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      focusIn(*b, static_cast<QFocusEvent*>(event)->reason());
      break;
    case QEvent::ShortcutOverride:
      // Every key goes to the model first; no widget shortcut (undo, select all) runs by itself.
      // Alt+letter stays with Qt: the accelerators of captions and menus open and press them.
      if (static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::AltModifier)) break;
      // A shortcut of the host's own menus (outside this screen) is left to Qt, which runs it.
      if (isHostShortcut(*static_cast<QKeyEvent*>(event))) return true;
      event->accept();
      return true;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // A key the focused widget left (a lone Shift, say) travels up its parents: it is not a key
      // pressed in them, and routing it there would move the model's focus to a container.
      if (bubbledFrom(watched)) return false;
      switch (b->kind) {
        case Kind::LineEdit:
        case Kind::Grid:
          return routeKey(*b, key);
        case Kind::RichEdit:
          return routeRichKey(*b, key);
        case Kind::PushButton:
          if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            const std::string name = b->control->name();
            act([this, name] { return input_.click(name); });
            return true;
          }
          return routeKey(*b, key);
        case Kind::Combo: {
          // The list's own keys (arrows, F4, Alt+Down) open or move it; its picks come back
          // through activated(). Everything else is the model's.
          const int k = key->key();
          const bool listKey = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp ||
                               k == Qt::Key_PageDown || k == Qt::Key_F4 ||
                               (k == Qt::Key_Space && !qobject_cast<QComboBox*>(b->widget)->isEditable());
          if (listKey) return false;
          return routeKey(*b, key);
        }
        case Kind::Tabs: {
          const int k = key->key();
          if (k == Qt::Key_Left || k == Qt::Key_Right) return false;
          return routeKey(*b, key);
        }
        default:
          break;
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (b->kind == Kind::Tabs && watched == b->tabs->tabBar())
        return pressTab(*b, static_cast<QMouseEvent*>(event));
      break;
    case QEvent::KeyRelease:
      return b->kind == Kind::LineEdit || b->kind == Kind::Grid;
    case QEvent::InputMethod:
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- model to widgets

void FormBinder::applyColors(Bound& b) {
  const forms::Color color = b.control->color();
  const forms::Color font = b.control->fontColor();
  if (b.colorsSet && b.color == color && b.fontColor == font) return;
  // Default colours stay the style's; only what a screen set is painted over it.
  const bool defaultColors =
      !b.colorsSet && font == forms::clWindowText && (color == forms::clBtnFace || color == forms::clWindow);
  b.colorsSet = true;
  b.color = color;
  b.fontColor = font;
  if (defaultColors) return;
  QWidget* w = b.widget;
  QPalette pal = w->palette();
  const QPalette base = QApplication::palette(w);
  switch (b.kind) {
    case Kind::LineEdit:
    case Kind::Combo:
    case Kind::Grid:
    case Kind::RichEdit:
      pal.setColor(QPalette::Base, toQColor(color, base));
      pal.setColor(QPalette::Text, toQColor(font, base));
      break;
    case Kind::PushButton:
    case Kind::SpeedButton:
      pal.setColor(QPalette::Button, toQColor(color, base));
      pal.setColor(QPalette::ButtonText, toQColor(font, base));
      break;
    default:
      pal.setColor(QPalette::Window, toQColor(color == forms::clWindow ? forms::clBtnFace : color, base));
      pal.setColor(QPalette::WindowText, toQColor(font, base));
      if (color != forms::clBtnFace) w->setAutoFillBackground(true);
      break;
  }
  w->setPalette(pal);
  if (b.captionLabel) b.captionLabel->setPalette(pal);
}

void FormBinder::apply(Bound& b) {
  forms::Control& c = *b.control;
  if (b.outer != window_ && !dynamic_cast<forms::TabSheet*>(&c)) {
    if (b.outer->isVisibleTo(b.outer->parentWidget()) != c.visible()) b.outer->setVisible(c.visible());
  }
  if (b.outer->isEnabled() != c.enabled() || b.outer->isEnabledTo(b.outer->parentWidget()) != c.enabled())
    b.outer->setEnabled(c.enabled());
  const QString hint = toQ(c.hint());
  if (b.widget->toolTip() != hint) b.widget->setToolTip(hint);
  applyColors(b);
  switch (b.kind) {
    case Kind::Container: {
      if (auto* group = qobject_cast<QGroupBox*>(b.widget)) {
        const QString title = toQ(c.caption());
        if (group->title() != title) group->setTitle(title);
      } else if (b.captionLabel) {
        const QString caption = withoutAccelerator(c.caption());
        if (b.captionLabel->text() != caption) b.captionLabel->setText(caption);
      }
      break;
    }
    case Kind::Label: {
      auto* label = qobject_cast<QLabel*>(b.widget);
      const QString text = dynamic_cast<forms::Label*>(&c) ? withoutAccelerator(c.caption()) : toQ(c.text());
      if (label->text() != text) label->setText(text);
      break;
    }
    case Kind::Image:
    case Kind::FormatTool:
      break;
    case Kind::FormatPanel: {
      auto& panel = static_cast<house::TFormatPanel&>(c);
      Bound* eb = panel.richEdit() ? byControl_.value(panel.richEdit(), nullptr) : nullptr;
      auto* editor = eb ? qobject_cast<QTextEdit*>(eb->widget) : nullptr;
      if (b.formatBar->editor() != editor) b.formatBar->setEditor(editor);
      break;
    }
    case Kind::LineEdit: {
      auto* line = qobject_cast<QLineEdit*>(b.widget);
      auto& edit = static_cast<forms::Edit&>(c);
      const auto* masked = dynamic_cast<forms::MaskEdit*>(&edit);
      const bool hasMask = masked && !masked->editMask().empty();
      QString shown = toQ(hasMask ? masked->editText() : edit.text());
      if (edit.passwordChar() != 0)
        shown = QString(static_cast<qsizetype>(forms::toUtf32(edit.text()).size()),
                        QChar(static_cast<char16_t>(edit.passwordChar())));
      if (line->text() != shown) {
        line->setText(shown);
        // Typing goes on at the end of what was typed, as the model types.
        line->setCursorPosition(static_cast<int>(toQ(edit.text()).size()));
      }
      if (edit.wholeSelected() && !line->hasSelectedText()) line->selectAll();
      line->setReadOnly(edit.readOnly());
      if (!hasMask && edit.maxLength() > 0 && line->maxLength() != edit.maxLength())
        line->setMaxLength(edit.maxLength());
      break;
    }
    case Kind::Combo: {
      auto* box = qobject_cast<QComboBox*>(b.widget);
      auto& combo = static_cast<forms::ComboBox&>(c);
      const std::vector<std::string> items = combo.items();
      if (items != b.items) {
        box->clear();
        for (const auto& i : items) box->addItem(toQ(i));
        b.items = items;
      }
      if (box->currentIndex() != combo.itemIndex()) box->setCurrentIndex(combo.itemIndex());
      if (box->isEditable() && box->currentText() != toQ(combo.text())) box->setEditText(toQ(combo.text()));
      break;
    }
    case Kind::PushButton: {
      auto* button = qobject_cast<QPushButton*>(b.widget);
      const QString caption = toQ(c.caption());
      if (button->text() != caption) button->setText(caption);
      auto& model = static_cast<forms::Button&>(c);
      button->setDefault(model.isDefault());
      break;
    }
    case Kind::SpeedButton: {
      auto* button = qobject_cast<QToolButton*>(b.widget);
      auto& speed = static_cast<forms::SpeedButton&>(c);
      const QString caption = toQ(c.caption());
      if (button->text() != caption) button->setText(caption);
      button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
      if (speed.glyph() != b.glyph) {
        b.glyph = speed.glyph();
        button->setIcon(glyphs_.contains(toQ(b.glyph)) ? glyphs_.value(toQ(b.glyph))
                                                       : glyphIcon(b.glyph, button->style()));
      } else if (!b.layoutGlyph && button->icon().isNull() && !b.glyph.empty()) {
        button->setIcon(glyphIcon(b.glyph, button->style()));
      }
      button->setCheckable(speed.down());
      button->setChecked(speed.down());
      break;
    }
    case Kind::Tabs: {
      auto& pages = static_cast<forms::PageControl&>(c);
      for (forms::TabSheet* sheet : b.sheets) {
        const int index = b.tabs->indexOf(widgetFor(*sheet));
        if (index < 0) continue;
        const QString caption = toQ(sheet->caption());
        if (b.tabs->tabText(index) != caption) b.tabs->setTabText(index, caption);
        b.tabs->setTabVisible(index, sheet->tabVisible() && sheet->visible());
        b.tabs->setTabEnabled(index, sheet->enabled());
        b.tabs->setTabToolTip(index, toQ(sheet->hint()));
      }
      if (forms::TabSheet* active = pages.activePage()) {
        const int index = b.tabs->indexOf(widgetFor(*active));
        if (index >= 0 && b.tabs->currentIndex() != index) b.tabs->setCurrentIndex(index);
      }
      break;
    }
    case Kind::Grid:
      static_cast<GridView*>(b.widget)->sync();
      break;
    case Kind::RichEdit: {
      auto& rich = static_cast<forms::DBRichEdit&>(c);
      auto* edit = qobject_cast<QTextEdit*>(b.widget);
      if (!b.holdContent && rich.richText() != b.lastRich) {
        loadRichText(*edit->document(), rich.richText());
        b.lastRich = rich.richText();
      }
      if (b.formatBar) b.formatBar->setEnabled(!rich.readOnly());
      break;
    }
    case Kind::Navigator: {
      auto& nav = static_cast<forms::DBNavigator&>(c);
      for (auto& [nb, tb] : b.navButtons) {
        tb->setVisible(nav.buttonVisible(nb));
        tb->setEnabled(nav.buttonEnabled(nb));
      }
      break;
    }
  }
}

void FormBinder::applyWindowState() {
  // The window state belongs to the window, or to the child-window frame it sits in.
  QWidget* frame = qobject_cast<QMdiSubWindow*>(window_->parentWidget());
  if (!frame) frame = window_->isWindow() ? window_.data() : nullptr;
  if (!frame || form_.windowState() == shownState_) return;
  shownState_ = form_.windowState();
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
  for (auto& b : bound_) apply(*b);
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
