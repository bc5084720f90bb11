/*
 * Finds Designer files by name, builds widget trees from them and checks such a tree against a
 * form's controls. loadLayout takes the path from layoutFile and hands the file to a Loader, which
 * makes the two custom classes itself and leaves the others to QUiLoader. layoutFaults pairs
 * widgets with controls by name and returns what does not match as text instead of throwing. The
 * added folders are one list shared by the lookups, so addLayoutDirectory affects only the
 * searches made after it.
 */
#include "qt/layouts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QTextEdit>
#include <QUiLoader>
#include <stdexcept>

#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/form.h"
#include "forms/grid.h"
#include "forms/page_control.h"
#include "house/controls.h"
#include "qt/convert.h"
#include "qt/format_bar.h"
#include "qt/grid_view.h"
#include "qt/resource_directories.h"

namespace dlv::qt {
namespace {

// Returned by reference: addLayoutDirectory changes the same list that layoutDirectories reads.
QStringList& addedDirectories() {
  static QStringList dirs;
  return dirs;
}

// Makes the control model's own widgets; every other class is the designer's.
class Loader : public QUiLoader {
 public:
  // The form may be null, as for layouts that are not a form's; a GridView named in such a layout
  // then becomes a plain QWidget.
  explicit Loader(forms::Form* form) : form_(form) {}
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("dlv::qt::GridView")) {
      // The cast also gives null when the name belongs to a component of another kind. The plain
      // widget keeps the name, so layoutFaults finds it and reports its class as QWidget instead
      // of dlv::qt::GridView.
      auto* grid = form_ ? dynamic_cast<forms::DBGrid*>(form_->findComponent(fromQ(name))) : nullptr;
      // Without a grid control of that name the widget stays a plain one, and the layout check
      // names it.
      QWidget* w = grid ? new GridView(*grid, parent) : new QWidget(parent);
      w->setObjectName(name);
      return w;
    }
    if (className == QLatin1String("dlv::qt::FormatBar")) {
      auto* bar = new FormatBar(parent);
      bar->setObjectName(name);
      return bar;
    }
    return QUiLoader::createWidget(className, parent, name);
  }

 private:
  forms::Form* form_;
};

// True for direct children of a format panel. The layout holds a single FormatBar for the whole
// panel, so these controls have no widgets of their own to look for.
bool madeByTheBar(const forms::Control& c) {
  return c.parent() && dynamic_cast<const house::TFormatPanel*>(c.parent()) != nullptr;
}

// Lists the controls below `c`, not `c` itself, each parent ahead of its children. A control
// skipped here takes its whole subtree with it. The pointers belong to the form.
void collectControls(const forms::Control& c, std::vector<const forms::Control*>& out) {
  for (const forms::Control* k : c.controls()) {
    if (madeByTheBar(*k)) continue;
    out.push_back(k);
    collectControls(*k, out);
  }
}

// Named widgets of the layout; the parts a widget makes for itself (a tab bar's scroll buttons, a
// combo box's list) are its own.
void collectWidgets(const QWidget& w, std::vector<QWidget*>& out) {
  for (QObject* o : w.children()) {
    auto* child = qobject_cast<QWidget*>(o);
    if (!child) continue;
    const QString name = child->objectName();
    // An unnamed or "qt_" widget is not listed, but the walk still goes into it. That is how the
    // pages of a QTabWidget are reached, since they sit inside its own "qt_" stack.
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) out.push_back(child);
    // Tested after the widget itself was listed: a combo box is checked against its control, while
    // its inner parts are left out.
    const bool composite = qobject_cast<FormatBar*>(child) || qobject_cast<QAbstractItemView*>(child) ||
                           qobject_cast<QTabBar*>(child) || qobject_cast<QComboBox*>(child) ||
                           qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                           qobject_cast<QTextEdit*>(child) || qobject_cast<QAbstractSpinBox*>(child);
    if (composite) continue;
    collectWidgets(*child, out);
  }
}

}  // namespace

QStringList layoutDirectories() {
  QStringList builtIn;
#ifdef DLV_BUILD_LAYOUTS
  builtIn << QStringLiteral(DLV_BUILD_LAYOUTS);
#endif
#ifdef DLV_INSTALL_LAYOUTS
  builtIn << QStringLiteral(DLV_INSTALL_LAYOUTS);
#endif
  return addedDirectories() + resourceDirectories("DLV_LAYOUTS", QStringLiteral("layouts"), builtIn);
}

void addLayoutDirectory(const QString& directory) {
  // The latest folder comes first: adding A and then B searches B before A. Adding a folder again
  // leaves its place unchanged; folders are compared as text, so two spellings of one folder count
  // as two.
  if (!addedDirectories().contains(directory)) addedDirectories().prepend(directory);
}

QString layoutFile(const QString& name) {
  const QStringList dirs = layoutDirectories();
  for (const QString& d : dirs) {
    const QString path = QDir(d).filePath(name + QStringLiteral(".ui"));
    // The canonical path follows symbolic links, so loadLayout takes the folder of the real file
    // as its working directory.
    if (QFileInfo::exists(path)) return QFileInfo(path).canonicalFilePath();
  }
  throw std::runtime_error("No layout '" + fromQ(name) + ".ui' in " + fromQ(dirs.join(QStringLiteral(", "))));
}

// Searched apart from the layout, so the glyph may come from a different folder than the .ui file.
// A missing glyph is no error here; the caller gets an empty string.
QString glyphFile(const QString& file) {
  for (const QString& d : layoutDirectories()) {
    const QString path = QDir(d).filePath(QStringLiteral("glyphs/") + file);
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

// The caller gets the top widget of the file. With a parent it is deleted along with that parent;
// without one the caller owns it.
QWidget* loadLayout(const QString& name, QWidget* parent, forms::Form* form) {
  const QString path = layoutFile(name);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Layout '" + fromQ(path) + "' cannot be read: " + fromQ(file.errorString()));
  Loader loader(form);
  // Set before load, because relative file names in the layout are resolved while the widgets are
  // being made.
  loader.setWorkingDirectory(QFileInfo(path).dir());
  QWidget* root = loader.load(&file, parent);
  if (!root)
    throw std::runtime_error("Layout '" + fromQ(path) + "' cannot be loaded: " + fromQ(loader.errorString()));
  return root;
}

// The first cast that matches decides, so a kind that derives from another must be tested ahead of
// its base. A control that matches none is taken for a panel, so a new kind needs its own line
// here.
QStringList widgetClassesFor(const forms::Control& c) {
  if (dynamic_cast<const forms::DBGrid*>(&c)) return {QStringLiteral("dlv::qt::GridView")};
  if (dynamic_cast<const house::TFormatPanel*>(&c)) return {QStringLiteral("dlv::qt::FormatBar")};
  if (dynamic_cast<const forms::DBRichEdit*>(&c)) return {QStringLiteral("QTextEdit")};
  if (dynamic_cast<const forms::DBNavigator*>(&c))
    return {QStringLiteral("QFrame"), QStringLiteral("QWidget")};
  if (dynamic_cast<const forms::DBText*>(&c)) return {QStringLiteral("QLabel")};
  if (dynamic_cast<const forms::Edit*>(&c)) return {QStringLiteral("QLineEdit")};
  if (dynamic_cast<const forms::ComboBox*>(&c)) return {QStringLiteral("QComboBox")};
  if (dynamic_cast<const forms::Button*>(&c)) return {QStringLiteral("QPushButton")};
  if (dynamic_cast<const forms::SpeedButton*>(&c)) return {QStringLiteral("QToolButton")};
  if (dynamic_cast<const forms::PageControl*>(&c)) return {QStringLiteral("QTabWidget")};
  if (dynamic_cast<const forms::Image*>(&c)) return {QStringLiteral("QLabel")};
  if (dynamic_cast<const forms::Label*>(&c)) return {QStringLiteral("QLabel")};
  if (dynamic_cast<const forms::GroupBox*>(&c)) return {QStringLiteral("QGroupBox")};
  if (dynamic_cast<const forms::TabSheet*>(&c) || dynamic_cast<const forms::Form*>(&c))
    return {QStringLiteral("QWidget")};
  // Panels: a frame, a group box that shows the caption as its title, or a label that shows it
  // as a caption strip.
  return {QStringLiteral("QFrame"), QStringLiteral("QGroupBox"), QStringLiteral("QLabel"),
          QStringLiteral("QWidget")};
}

// Works in passes: index the widgets by name, bind each control to its widget, look for widgets
// left over, then compare the nesting. It goes on after a fault, so one call reports them
// together.
std::vector<std::string> layoutFaults(const forms::Form& form, const QWidget& root) {
  std::vector<std::string> faults;
  if (root.objectName() != toQ(form.name()))
    faults.push_back("the layout's top widget is '" + fromQ(root.objectName()) + "', the form is '" +
                     form.name() + "'");
  std::vector<QWidget*> widgets;
  collectWidgets(root, widgets);
  QHash<QString, QWidget*> byName;
  for (QWidget* w : widgets) {
    if (byName.contains(w->objectName()))
      faults.push_back("two widgets are named '" + fromQ(w->objectName()) + "'");
    // With a repeated name the last widget replaces the earlier one, and the later passes look at
    // that one only.
    byName.insert(w->objectName(), w);
  }
  std::vector<const forms::Control*> controls;
  collectControls(form, controls);
  QHash<const QWidget*, const forms::Control*> bound;
  // The root stands for the form, so a control placed directly on the form finds the form as its
  // holder.
  bound.insert(&root, &form);
  QSet<QString> controlNames;
  for (const forms::Control* c : controls) {
    const QString name = toQ(c->name());
    controlNames.insert(name);
    QWidget* w = byName.value(name, nullptr);
    if (!w) {
      faults.push_back("control '" + c->name() + "' has no widget");
      continue;
    }
    const QStringList classes = widgetClassesFor(*c);
    // Compares the exact class name; a subclass of an allowed class is a fault too.
    if (!classes.contains(QString::fromLatin1(w->metaObject()->className())))
      faults.push_back("control '" + c->name() + "' is drawn as " + w->metaObject()->className() +
                       ", not as " + fromQ(classes.join(QStringLiteral(" or "))));
    // Bound even when its class is wrong, so that the controls inside it are not reported as
    // misplaced as well.
    bound.insert(w, c);
  }
  for (QWidget* w : widgets)
    if (!controlNames.contains(w->objectName()))
      faults.push_back("widget '" + fromQ(w->objectName()) + "' (" + w->metaObject()->className() +
                       ") names no control");
  // Each control's widget sits in its parent's widget, so that what a container shows, hides or
  // disables is what it holds in the model.
  for (const forms::Control* c : controls) {
    QWidget* w = byName.value(toQ(c->name()), nullptr);
    if (!w || !c->parent()) continue;
    const forms::Control* holder = nullptr;
    // Climbs past widgets that only arrange others to the nearest one bound to a control. An edit
    // in an unnamed frame inside a group box thus has the group box as holder. If the parent
    // control has no widget, the climb ends farther out and its children are reported too.
    for (QWidget* p = w->parentWidget(); p && !holder; p = p->parentWidget())
      holder = bound.value(p, nullptr);
    if (holder != c->parent())
      faults.push_back("widget '" + c->name() + "' sits in '" +
                       (holder ? holder->name() : std::string("(none)")) + "', its control in '" +
                       c->parent()->name() + "'");
  }
  return faults;
}

}  // namespace dlv::qt
