// The rich-text format bar: copy, paste, undo, font name, font size, bold, italic, underline,
// the three alignments, bullets and colour, acting on one QTextEdit. Cut exists but is not shown,
// as on the observation page. Each button carries its hint as tool tip. The bar shows the format
// at the cursor, and reports every change it made through onFormatted, so the owner can hand the
// new content to the control model.
#pragma once

#include "qt/keywords.h"

#include <QFontComboBox>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

class QBoxLayout;
class QComboBox;

namespace dlv::qt {

class FormatBar : public QWidget {
  Q_OBJECT
  // One row, or two with the style buttons below the boxes (where the bar stands in a narrow
  // place); a layout sets it.
  Q_PROPERTY(int rows READ rows WRITE setRows)

 public:
  enum Button {
    Cut,
    Copy,
    Paste,
    Undo,
    Bold,
    Italic,
    Underline,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Bullets,
    Colour
  };

  explicit FormatBar(QWidget* parent = nullptr);
  int rows() const { return rows_; }
  void setRows(int rows);
  // Binds the bar to an editor (null unbinds).
  void setEditor(QTextEdit* editor);
  QTextEdit* editor() const { return editor_; }

  QToolButton* button(Button b) const { return buttons_[static_cast<std::size_t>(b)]; }
  QFontComboBox* fontBox() const { return font_; }
  QComboBox* sizeBox() const { return size_; }

  // Asked before a change that alters the text (false refuses it); told after it.
  std::function<bool()> beforeFormat;
  std::function<void()> onFormatted;
  // When set, a click on a button, or a pick in the font or size box, goes here instead of
  // acting at once: the owner lets the control model decide and then calls perform().
  std::function<void(Button)> onButton;
  std::function<void(bool fontBox)> onBoxPicked;
  // Does what a button does; false when it changed nothing in the text (copy, a refusal).
  bool perform(Button b);
  // Applies the font or the size chosen in its box.
  bool performFont();
  bool performSize();

  // The hints of the bar, in button order from cut to colour.
  static const std::vector<QString>& hints();

  // Actions, also used by the buttons.
  bool toggleBold();
  bool toggleItalic();
  bool toggleUnderline();
  bool align(Qt::Alignment a);
  bool toggleBullets();
  bool applyColor(const QColor& c);
  bool applyFont(const QString& family);
  bool applySize(double points);

 private:
  QToolButton* addButton(Button b, const QString& text, bool checkable);
  bool mayFormat();
  bool mergeFormat(const QTextCharFormat& f);
  void showFormatAtCursor();
  void formatted();
  QPointer<QTextEdit> editor_;
  std::vector<QToolButton*> buttons_;
  QFontComboBox* font_ = nullptr;
  QComboBox* size_ = nullptr;
  QMetaObject::Connection cursorConn_, formatConn_;
  bool syncing_ = false;
  int rows_ = 1;
  QBoxLayout* second_ = nullptr;
};

}  // namespace dlv::qt
