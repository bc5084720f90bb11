// The rich-text format bar's widgets, and the editing each tool performs on a QTextEdit. The
// binder adds one widget per tool of the house format bar, in its order; the hints, captions,
// items, visibility and enabled state are the model's, which the binder copies. The bar shows
// the format at the editor's cursor: the checked styles and alignment, the font and the size.
#pragma once

#include "qt/keywords.h"

#include <QFontComboBox>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "house/controls.h"

class QBoxLayout;
class QComboBox;

namespace dlv::qt {

class FormatBar : public QWidget {
  Q_OBJECT
  // One row, or two with the style buttons below the boxes (where the bar stands in a narrow
  // place); a layout sets it.
  Q_PROPERTY(int rows READ rows WRITE setRows)

 public:
  explicit FormatBar(QWidget* parent = nullptr);
  int rows() const { return rows_; }
  void setRows(int rows);

  // The widget of one tool, named after its control: a tool button, or for the font name and
  // the size a box (the font box lists the platform's fonts).
  QToolButton* addButton(const QString& name, house::FormatAction action);
  QComboBox* addBox(const QString& name, house::FormatAction action);
  // Null when the bar has no such tool.
  QToolButton* button(house::FormatAction action) const;
  QComboBox* box(house::FormatAction action) const;

  // Binds the bar to an editor (null unbinds).
  void setEditor(QTextEdit* editor);
  QTextEdit* editor() const { return editor_; }
  // Performs a tool's command on the editor; false when it changed nothing in the text (a copy,
  // a read-only editor, a colour not chosen).
  bool perform(const house::FormatCommand& command);
  // The title of the colour chooser.
  void setColourTitle(const QString& title) { colourTitle_ = title; }

  // The user's clicks and picks: the owner lets the control model decide, which then asks for
  // perform().
  std::function<void(house::FormatAction)> onButton;
  std::function<void(house::FormatAction, const QString& text)> onBoxPicked;

 private:
  void place(QWidget* tool, house::FormatAction action);
  void relayout();
  bool mayFormat() const;
  bool mergeFormat(const QTextCharFormat& f);
  bool align(Qt::Alignment a);
  bool toggleBullets();
  bool chooseColour();
  bool editCommand(house::FormatAction action);
  void showFormatAtCursor();
  void check(house::FormatAction action, bool on);
  QPointer<QTextEdit> editor_;
  std::map<house::FormatAction, QToolButton*> buttons_;
  std::map<house::FormatAction, QComboBox*> boxes_;
  std::vector<QWidget*> lead_;    // cut to size, on the first row
  std::vector<QWidget*> styles_;  // bold to colour, after them or on a row of their own
  QString colourTitle_;
  QMetaObject::Connection cursorConn_, formatConn_;
  bool syncing_ = false;
  int rows_ = 1;
  QBoxLayout* first_ = nullptr;
  QBoxLayout* second_ = nullptr;
};

}  // namespace dlv::qt
