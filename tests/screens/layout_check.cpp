/*
 * Measures a window as it is laid out at the moment of the call and collects every fault it finds
 * rather than stopping at the first. One pass over the visible descendants compares each with its
 * parent and its text with its room; a second compares siblings pairwise; with a binder, the
 * form's controls are then matched to their widgets to judge the Tab order. The window must
 * already have its final size and have processed its layout events, or stale geometry is measured.
 */
#include "screens/layout_check.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "forms/control.h"
#include "forms/form.h"
#include "qt/form_binder.h"
#include "qt/grid_view.h"

namespace dlv::qt::test {
namespace {

// An unnamed widget, or one with a name Qt gave it, is described by its class and then its parents
// up to the first real name, as in "(QLabel) in pnlTop".
std::string nameOf(const QWidget* w) {
  std::string name = w->objectName().toStdString();
  if (name.empty() || name.rfind("qt_", 0) == 0) {
    name = std::string("(") + w->metaObject()->className() + ")";
    if (const QWidget* p = w->parentWidget()) name += " in " + nameOf(p);
  }
  return name;
}

std::string sizeText(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

QString plainCaption(QString text) {
  // Doubled ampersands are parked as \x01 before the single ones go, or they would be lost too:
  // "Save && &Close" becomes "Save & Close".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// Parts a widget makes for itself and lays out by its own rules.
bool ownPart(const QWidget* w) {
  // Starts at the parent, so a combo box or grid is itself still checked while everything inside
  // it is skipped.
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QLineEdit*>(p))
      return true;
  return false;
}

void checkText(const QWidget* w, std::vector<std::string>& faults) {
  const QFontMetrics fm = w->fontMetrics();
  // Compares the width of a single line in the widget's own font; height is not looked at here.
  auto fits = [&](const QString& text, int room, const char* what) {
    const int need = fm.horizontalAdvance(text);
    if (need > room)
      faults.push_back(nameOf(w) + ": " + what + " '" + text.toStdString() + "' needs " +
                       std::to_string(need) + " px, has " + std::to_string(room));
  };
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    // Wrapped text has no single width to compare, and a picture has no text.
    if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) return;
    const QString text = label->textFormat() == Qt::PlainText ? label->text() : plainCaption(label->text());
    int room = label->contentsRect().width() - 2 * label->margin();
    // A negative indent is QLabel's way of saying none was set, so only a positive one takes room.
    if (label->indent() > 0) room -= label->indent();
    fits(text, room, "text");
    if (label->contentsRect().height() < fm.height())
      faults.push_back(nameOf(w) + ": text is cut in height (" +
                       std::to_string(label->contentsRect().height()) + " px for " +
                       std::to_string(fm.height()) + ")");
  } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    if (button->text().isEmpty()) {
      if (button->icon().isNull() && !qobject_cast<const QTabBar*>(w->parentWidget()))
        faults.push_back(nameOf(w) + ": a button without text shows no glyph");
      return;
    }
    // The size hint comes from the style and counts frame, padding and icon along with the
    // caption.
    if (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height())
      faults.push_back(nameOf(w) + ": caption '" + button->text().toStdString() + "' needs " +
                       sizeText(w->minimumSizeHint()) + ", has " + sizeText(w->size()));
  } else if (auto* line = qobject_cast<const QLineEdit*>(w)) {
    // The frame and the editor's own text margins.
    if (!line->text().isEmpty() && line->echoMode() == QLineEdit::Normal)
      fits(line->text(), line->width() - 8, "text");
    // A field of a few characters is as wide as they need, in capitals as codes are typed.
    if (line->maxLength() <= 12 && line->echoMode() == QLineEdit::Normal)
      fits(QString(line->maxLength(), QLatin1Char('N')), line->width() - 8, "longest text");
  } else if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    QStyleOptionComboBox opt;
    // Gives the option the combo's rectangle and state, from which the style works out the edit
    // field without the arrow button.
    opt.initFrom(combo);
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    // A list box shows each item once picked; a font box's items are the machine's fonts, of which
    // it shows the one chosen.
    if (qobject_cast<const QFontComboBox*>(combo))
      fits(combo->currentText(), field.width() - 2, "font");
    else
      for (int i = 0; i < combo->count(); ++i) fits(combo->itemText(i), field.width() - 2, "item");
  } else if (auto* group = qobject_cast<const QGroupBox*>(w)) {
    if (!group->title().isEmpty()) fits(plainCaption(group->title()), group->width() - 16, "title");
  } else if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    int used = 0;
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      used += bar->tabRect(i).width();
      const int room = bar->tabRect(i).width() - 12;
      fits(plainCaption(bar->tabText(i)), room, "tab");
    }
    // Each tab may fit its own caption and the row still be too long: three tabs of 120 px need
    // 360 in a bar of 300.
    if (used > bar->width())
      faults.push_back(nameOf(w) + ": the tabs need " + std::to_string(used) + " px, have " +
                       std::to_string(bar->width()));
  } else if (auto* grid = qobject_cast<const GridView*>(w)) {
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      if (grid->isColumnHidden(c)) continue;
      const QString title = grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      const int need = grid->titleWidth(title.toStdString());
      if (grid->columnWidth(c) < need)
        faults.push_back(nameOf(w) + ": column title '" + title.toStdString() + "' needs " +
                         std::to_string(need) + " px, has " + std::to_string(grid->columnWidth(c)));
    }
  }
}

// Appends all descendants, a parent before its children, but not the starting control. The
// pointers belong to the form.
void collectControls(const forms::Control& c, std::vector<const forms::Control*>& out) {
  for (const forms::Control* k : c.controls()) {
    out.push_back(k);
    collectControls(*k, out);
  }
}

}  // namespace

std::vector<std::string> layoutCheck(QWidget& window, const FormBinder* binder) {
  std::vector<std::string> faults;
  if (window.width() < window.minimumSizeHint().width() ||
      window.height() < window.minimumSizeHint().height())
    faults.push_back(nameOf(&window) + ": the layout needs " + sizeText(window.minimumSizeHint()) +
                     ", the window is " + sizeText(window.size()));
  const QList<QWidget*> all = window.findChildren<QWidget*>();
  for (QWidget* w : all) {
    // Child dialogs are windows of their own, and isVisibleTo leaves out whatever sits on a page
    // that is not showing.
    if (w->isWindow() || !w->isVisibleTo(&window) || ownPart(w)) continue;
    QWidget* parent = w->parentWidget();
    // Both rectangles are in the parent's coordinates: in a parent 200 px wide, a child at x 150
    // with width 60 sticks out by 10.
    if (!parent->rect().contains(w->geometry()))
      faults.push_back(nameOf(w) + " (" + std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                       sizeText(w->size()) + ") lies outside " + nameOf(parent) + " (" +
                       sizeText(parent->size()) + ")");
    checkText(w, faults);
    // Scroll bars belong to grids, lists and the rich-text editor; anywhere else they mean the
    // content does not fit.
    if (auto* bar = qobject_cast<QScrollBar*>(w)) {
      // The bar may sit in a container inside the scroll area, so its direct parent is not enough.
      // Without any scroll area above, owner ends null, both casts below fail and the bar is
      // reported.
      const QWidget* owner = bar->parentWidget();
      while (owner && !qobject_cast<const QAbstractScrollArea*>(owner)) owner = owner->parentWidget();
      if (!qobject_cast<const QAbstractItemView*>(owner) && !qobject_cast<const QTextEdit*>(owner))
        faults.push_back(nameOf(w) + ": a scroll bar outside a grid or an editor");
    }
  }
  // Overlapping siblings.
  QList<QWidget*> parents{&window};
  // findChildren does not return the window itself, whose direct children must be compared too.
  parents.append(all);
  for (QWidget* p : parents) {
    if (!p->isVisibleTo(&window) && p != &window) continue;
    if (ownPart(p) || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p)) continue;
    // Only children of one parent share a coordinate system, so their geometries can be compared
    // directly.
    QList<QWidget*> kids;
    for (QObject* o : p->children())
      if (auto* k = qobject_cast<QWidget*>(o); k && !k->isWindow() && k->isVisibleTo(&window)) kids.append(k);
    for (qsizetype i = 0; i < kids.size(); ++i)
      for (qsizetype j = i + 1; j < kids.size(); ++j)
        if (kids[i]->geometry().intersects(kids[j]->geometry()))
          faults.push_back(nameOf(kids[i]) + " overlaps " + nameOf(kids[j]));
  }
  // Every control the user can focus is reached with Tab.
  if (binder) {
    std::vector<const forms::Control*> controls;
    collectControls(binder->form(), controls);
    for (const forms::Control* c : controls) {
      QWidget* w = binder->widgetFor(*c);
      if (!w || !w->isVisibleTo(&window) || !w->isEnabled() || !c->canFocus()) continue;
      // A control may allow focus while its widget takes none; then Tab is not expected to reach
      // it.
      if (w->focusPolicy() == Qt::NoFocus) continue;
      if (!c->tabStop()) faults.push_back(nameOf(w) + ": the user can focus it, but Tab never reaches it");
    }
    // Tab goes in reading order: to the right along a row, then down.
    const QWidget* previous = nullptr;
    QRect before;
    for (const forms::Control* c : binder->form().tabOrder()) {
      QWidget* w = binder->widgetFor(*c);
      if (!w || !w->isVisibleTo(&window) || !c->canFocus()) continue;
      // A page control is where its tabs are.
      const QWidget* place = w;
      // The whole page control also covers the controls on its page: they would share its row and
      // start left of its right edge, so entering the page would look like a step back.
      if (auto* tabs = qobject_cast<const QTabWidget*>(w)) place = tabs->tabBar();
      // Window coordinates make widgets with different parents comparable.
      const QRect at(place->mapTo(&window, QPoint(0, 0)), place->size());
      if (previous) {
        // Rows match when the vertical spans overlap by more than an edge: with before at 10 to
        // 29, a top of 12 is the same row, a top of 29 the next.
        const bool sameRow = at.top() < before.bottom() && before.top() < at.bottom();
        // Along a row the next widget must start at or past the previous one's right edge. On
        // another row any column will do, as long as it is not higher up; a jump to the top of a
        // second column is therefore reported.
        const bool ahead = sameRow ? at.left() >= before.right() : at.top() >= before.top();
        if (!ahead) faults.push_back("Tab goes from " + nameOf(previous) + " back to " + nameOf(w));
      }
      // Moves on even after a fault, so each step is judged against its real predecessor.
      previous = w;
      before = at;
    }
  }
  return faults;
}

}  // namespace dlv::qt::test
