// Layouts: each window's layout is a Qt Designer file, <name>.ui, loaded when the window is built,
// so that a layout changed in the designer reaches the application without building any code.
//
// Where the files are found, first match wins: the folders given to addLayoutDirectory (tests),
// the folders in DLV_LAYOUTS (separated by ':'), <program folder>/../share/dlv/layouts (an
// installed tree), the build tree's copy and the install prefix's. Glyph files named in a layout
// are found beside it (glyphs/).
//
// A layout of a form holds one widget per control, named after it, of the widget class the
// control's kind is drawn with, sitting in the widget of the control's parent; every widget it
// names belongs to a control (layoutFaults lists what breaks these rules). Widgets that only
// arrange others are left unnamed or are layouts.
//
// Custom widgets of the control model: dlv::qt::GridView (a data grid; made for the grid control
// of its name) and dlv::qt::FormatBar (the rich-text format bar).
// One thread: the GUI thread.
#pragma once

#include "qt/keywords.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

namespace dlv::forms {
class Control;
class Form;
}  // namespace dlv::forms

namespace dlv::qt {

// Folders searched, in order.
QStringList layoutDirectories();
void addLayoutDirectory(const QString& directory);
// The path of <name>.ui; throws std::runtime_error naming the folders searched when none has it.
QString layoutFile(const QString& name);
// Loads <name>.ui as a child of `parent` (or a window of its own). The grids of the layout are
// made for the controls of `form` of their names. Throws std::runtime_error naming the file when
// it cannot be read.
QWidget* loadLayout(const QString& name, QWidget* parent = nullptr, forms::Form* form = nullptr);
// A glyph file kept beside the layouts (glyphs/<file>), or empty when there is none.
QString glyphFile(const QString& file);

// What does not fit between `form` and the layout loaded for it (`root`): controls without their
// widget or in a widget of another class or place, widgets that name no control. Empty: bound.
std::vector<std::string> layoutFaults(const forms::Form& form, const QWidget& root);
// The widget classes a control may be drawn with, the first one the usual one.
QStringList widgetClassesFor(const forms::Control& control);

}  // namespace dlv::qt
