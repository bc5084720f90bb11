/*
 * Builds a bar of formatting tools and carries out their commands on the QTextEdit given to
 * setEditor(). A click or a pick changes no text itself: it goes out through onButton or
 * onBoxPicked, and the editor changes when perform() is called with a command. Afterwards, and
 * whenever the cursor or its format moves, showFormatAtCursor() copies the editor's format back
 * into the tools. The syncing_ flag keeps that copying from being taken for a user's pick.
 */
#include "qt/format_bar.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>

namespace dlv::qt {

using house::FormatAction;

namespace {

// Depends on the declaration order of FormatAction: Bold and whatever follows it count as style
// tools, which place() keeps apart from the lead tools.
bool isStyle(FormatAction a) { return a >= FormatAction::Bold; }

// Also a range over the declaration order, so an action put between Bold and Bullets gets a button
// that stays pressed.
bool isCheckable(FormatAction a) { return a >= FormatAction::Bold && a <= FormatAction::Bullets; }

// Small drawn glyphs, so the bar looks the same on every platform and theme. The style buttons
// (bold, italic, underline) show their caption in that style instead.
QIcon drawnIcon(FormatAction a, const QPalette& pal) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor ink = pal.color(QPalette::ButtonText);
  p.setPen(QPen(ink, 1));
  auto lines = [&p](const int(&spans)[4][2]) {
    // Four text lines, three pixels apart, at y = 3, 6, 9 and 12; each span gives the x where a
    // line starts and ends.
    for (int i = 0; i < 4; ++i) p.drawLine(spans[i][0], 3 + i * 3, spans[i][1], 3 + i * 3);
  };
  switch (a) {
    case FormatAction::Cut:
      p.drawEllipse(2, 10, 4, 4);
      p.drawEllipse(10, 10, 4, 4);
      p.drawLine(5, 10, 11, 1);
      p.drawLine(11, 10, 5, 1);
      break;
    case FormatAction::Copy:
      p.drawRect(2, 2, 8, 9);
      // The front sheet is filled before its outline is drawn, so it hides the corner of the sheet
      // behind it.
      p.fillRect(6, 5, 8, 9, pal.color(QPalette::Base));
      p.drawRect(6, 5, 8, 9);
      break;
    case FormatAction::Paste:
      p.drawRect(2, 3, 10, 11);
      p.fillRect(5, 1, 5, 4, ink);
      p.fillRect(7, 7, 7, 8, pal.color(QPalette::Base));
      p.drawRect(7, 7, 7, 8);
      break;
    case FormatAction::Undo:
      p.setRenderHint(QPainter::Antialiasing);
      // QPainter counts angles in sixteenths of a degree, so 180 * 16 is half a turn: the upper
      // half of the ellipse.
      p.drawArc(3, 4, 10, 9, 0, 180 * 16);
      p.drawLine(3, 8, 1, 5);
      p.drawLine(3, 8, 6, 6);
      break;
    case FormatAction::AlignLeft:
      lines({{1, 14}, {1, 9}, {1, 14}, {1, 9}});
      break;
    case FormatAction::AlignCenter:
      lines({{1, 14}, {4, 11}, {1, 14}, {4, 11}});
      break;
    case FormatAction::AlignRight:
      lines({{1, 14}, {6, 14}, {1, 14}, {6, 14}});
      break;
    case FormatAction::Bullets:
      for (int i = 0; i < 3; ++i) {
        p.fillRect(1, 2 + i * 5, 2, 2, ink);
        p.drawLine(5, 3 + i * 5, 14, 3 + i * 5);
      }
      break;
    case FormatAction::Color: {
      QFont f = p.font();
      f.setBold(true);
      f.setPixelSize(11);
      p.setFont(f);
      p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
      p.fillRect(2, 12, 12, 3, QColor(220, 0, 0));
      break;
    }
    default:
      // An action without a drawing gives a null icon, and addButton() then sets none.
      return {};
  }
  return QIcon(pm);
}

}  // namespace

FormatBar::FormatBar(QWidget* parent) : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(1);
  first_ = new QHBoxLayout;
  second_ = new QHBoxLayout;
  first_->setSpacing(1);
  second_->setSpacing(1);
  rows->addLayout(first_);
  rows->addLayout(second_);
  relayout();
  setEditor(nullptr);
}

QToolButton* FormatBar::addButton(const QString& name, FormatAction action) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  const QIcon icon = drawnIcon(action, palette());
  if (!icon.isNull()) button->setIcon(icon);
  QFont styled = font();
  styled.setBold(action == FormatAction::Bold);
  styled.setItalic(action == FormatAction::Italic);
  styled.setUnderline(action == FormatAction::Underline);
  button->setFont(styled);
  button->setCheckable(isCheckable(action));
  // The alignment buttons share the bar as parent, so Qt keeps one of them checked at a time. Qt
  // also ignores unchecking the checked one; it goes off when another is checked.
  button->setAutoExclusive(action == FormatAction::AlignLeft || action == FormatAction::AlignCenter ||
                           action == FormatAction::AlignRight);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);  // the editor keeps the focus, as with speed buttons
  buttons_[action] = button;
  connect(button, &QToolButton::clicked, this, [this, action] {
    // Qt has already toggled a checkable button when clicked arrives. On plain text a click on
    // bold leaves the button down; this puts it up again, and it goes down for good once perform()
    // has made the text bold.
    showFormatAtCursor();  // the model decides; the button shows the format until then
    if (onButton) onButton(action);
  });
  place(button, action);
  return button;
}

QComboBox* FormatBar::addBox(const QString& name, FormatAction action) {
  QComboBox* box = nullptr;
  if (action == FormatAction::FontName) {
    auto* fonts = new QFontComboBox(this);
    // Wide enough for the usual font names, narrow enough for the bar to fit beside the delivery
    // list on a small screen.
    fonts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fonts->setMinimumContentsLength(11);
    fonts->setMaximumWidth(140);
    box = fonts;
  } else {
    box = new QComboBox(this);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);  // the box lists the model's sizes, not what was typed
    // Wide enough for a half-point size such as "10.5", not only for the two-digit items: a
    // narrower box scrolls its text to the end and shows "0.5".
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(5);
  }
  box->setObjectName(name);
  box->setFocusPolicy(Qt::NoFocus);
  boxes_[action] = box;
  connect(box, &QComboBox::textActivated, this, [this, action](const QString& text) {
    if (!syncing_ && onBoxPicked) onBoxPicked(action, text);
  });
  place(box, action);
  return box;
}

QToolButton* FormatBar::button(FormatAction action) const {
  const auto it = buttons_.find(action);
  return it == buttons_.end() ? nullptr : it->second;
}

QComboBox* FormatBar::box(FormatAction action) const {
  const auto it = boxes_.find(action);
  return it == boxes_.end() ? nullptr : it->second;
}

// Tools stand in the order they were added within their group, whatever the order between the two
// groups.
void FormatBar::place(QWidget* tool, FormatAction action) {
  (isStyle(action) ? styles_ : lead_).push_back(tool);
  relayout();
}

void FormatBar::setRows(int rows) {
  // Two is the one value that gives two rows; 0 or 3, say, gives one.
  rows_ = rows == 2 ? 2 : 1;
  relayout();
}

// Empties both rows and fills them again from lead_ and styles_. Deleting a layout item taken from
// a row does not delete its widget, so the tools live on and can be added again.
void FormatBar::relayout() {
  // The style buttons follow the boxes on one row, or stand on a row of their own below them.
  for (QBoxLayout* row : {first_, second_})
    while (QLayoutItem* item = row->takeAt(0)) delete item;
  for (QWidget* w : lead_) first_->addWidget(w);
  QBoxLayout* styleRow = rows_ == 2 ? second_ : first_;
  for (QWidget* w : styles_) styleRow->addWidget(w);
  first_->addStretch(1);
  if (rows_ == 2) second_->addStretch(1);
}

void FormatBar::setEditor(QTextEdit* editor) {
  // The old editor's signals are cut first, or its cursor would go on updating the bar.
  if (cursorConn_) disconnect(cursorConn_);
  if (formatConn_) disconnect(formatConn_);
  editor_ = editor;
  // Without an editor the tools keep what they last showed.
  if (!editor) return;
  cursorConn_ = connect(editor, &QTextEdit::cursorPositionChanged, this, [this] { showFormatAtCursor(); });
  // The format can change while the cursor stays put, as when bold is switched on before typing,
  // so the cursor signal alone is not enough.
  formatConn_ = connect(editor, &QTextEdit::currentCharFormatChanged, this, [this] { showFormatAtCursor(); });
  showFormatAtCursor();
}

bool FormatBar::mayFormat() const { return editor_ && !editor_->isReadOnly(); }

// Returns whether an edit was applied. Formatting commands return true even if the text already
// had that format; cut, paste and undo return true only when the content differs afterwards.
bool FormatBar::perform(const house::FormatCommand& command) {
  if (!editor_) return false;
  QTextCharFormat f;
  switch (command.action) {
    case FormatAction::Copy:
      // Copying works in a read-only editor too, and returns false because the text stays as it
      // was.
      editor_->copy();
      return false;
    case FormatAction::Cut:
    case FormatAction::Paste:
    case FormatAction::Undo:
      return editCommand(command.action);
    case FormatAction::FontName:
      if (command.fontName.empty()) return false;
      f.setFontFamilies({QString::fromStdString(command.fontName)});
      return mergeFormat(f);
    case FormatAction::FontSize:
      if (command.points <= 0) return false;
      f.setFontPointSize(command.points);
      return mergeFormat(f);
    case FormatAction::Bold:
      // The toggle reads the weight at the cursor and gives the whole selection one result: 700 or
      // more becomes normal, while 600 becomes bold.
      f.setFontWeight(editor_->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
      return mergeFormat(f);
    case FormatAction::Italic:
      f.setFontItalic(!editor_->fontItalic());
      return mergeFormat(f);
    case FormatAction::Underline:
      f.setFontUnderline(!editor_->fontUnderline());
      return mergeFormat(f);
    case FormatAction::AlignLeft:
      return align(Qt::AlignLeft);
    case FormatAction::AlignCenter:
      return align(Qt::AlignHCenter);
    case FormatAction::AlignRight:
      return align(Qt::AlignRight);
    case FormatAction::Bullets:
      return toggleBullets();
    case FormatAction::Color:
      return chooseColour();
  }
  return false;
}

bool FormatBar::editCommand(FormatAction action) {
  if (!mayFormat()) return false;
  // The HTML is compared because the edit calls report nothing: a cut without a selection or an
  // undo with no step left must return false.
  const QString before = editor_->toHtml();
  if (action == FormatAction::Cut) editor_->cut();
  if (action == FormatAction::Paste) editor_->paste();
  if (action == FormatAction::Undo) editor_->undo();
  showFormatAtCursor();
  return editor_->toHtml() != before;
}

bool FormatBar::chooseColour() {
  if (!mayFormat()) return false;
  const QColor c = QColorDialog::getColor(editor_->textColor(), this, colourTitle_);
  // A cancelled dialog returns an invalid colour.
  if (!c.isValid()) return false;
  QTextCharFormat f;
  f.setForeground(c);
  return mergeFormat(f);
}

bool FormatBar::mergeFormat(const QTextCharFormat& f) {
  if (!mayFormat()) {
    showFormatAtCursor();
    return false;
  }
  QTextCursor cursor = editor_->textCursor();
  // textCursor() returns a copy, so selecting the word here leaves the user's own selection alone.
  // With the caret inside "abc" and nothing selected, all three letters take the format.
  if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
  cursor.mergeCharFormat(f);
  // Sets the format for what is typed next as well, which the change through the copied cursor
  // does not do.
  editor_->mergeCurrentCharFormat(f);
  showFormatAtCursor();
  return true;
}

bool FormatBar::align(Qt::Alignment a) {
  if (!mayFormat()) {
    showFormatAtCursor();
    return false;
  }
  editor_->setAlignment(a);
  showFormatAtCursor();
  return true;
}

bool FormatBar::toggleBullets() {
  if (!mayFormat()) {
    showFormatAtCursor();
    return false;
  }
  QTextCursor cursor = editor_->textCursor();
  // The edit block joins the list change and the indent change, so one undo takes back both.
  cursor.beginEditBlock();
  if (QTextList* list = cursor.currentList()) {
    QTextBlockFormat plain = cursor.blockFormat();
    plain.setIndent(0);
    list->remove(cursor.block());
    cursor.setBlockFormat(plain);
  } else {
    cursor.createList(QTextListFormat::ListDisc);
  }
  cursor.endEditBlock();
  showFormatAtCursor();
  return true;
}

void FormatBar::check(FormatAction action, bool on) {
  // A bar need not have a button for each action; a missing one is skipped.
  if (QToolButton* b = button(action)) b->setChecked(on);
}

void FormatBar::showFormatAtCursor() {
  if (!editor_) return;
  syncing_ = true;
  const QTextCharFormat f = editor_->currentCharFormat();
  check(FormatAction::Bold, f.fontWeight() >= QFont::Bold);
  check(FormatAction::Italic, f.fontItalic());
  check(FormatAction::Underline, f.fontUnderline());
  const Qt::Alignment a = editor_->alignment();
  check(FormatAction::AlignCenter, a.testFlag(Qt::AlignHCenter));
  check(FormatAction::AlignRight, a.testFlag(Qt::AlignRight));
  // Left stands for whatever is neither centred nor right, so justified text shows as left too.
  check(FormatAction::AlignLeft, !a.testFlag(Qt::AlignHCenter) && !a.testFlag(Qt::AlignRight));
  check(FormatAction::Bullets, editor_->textCursor().currentList() != nullptr);
  const QStringList families = f.fontFamilies().toStringList();
  if (auto* fonts = qobject_cast<QFontComboBox*>(box(FormatAction::FontName)); fonts && !families.isEmpty())
    fonts->setCurrentFont(QFont(families.front()));
  // Text without a point size of its own leaves the box at the last size shown.
  if (QComboBox* size = box(FormatAction::FontSize); size && f.hasProperty(QTextFormat::FontPointSize)) {
    size->setEditText(QString::number(f.fontPointSize()));
    size->lineEdit()->setCursorPosition(0);  // the size's first digits stay in sight
  }
  syncing_ = false;
}

}  // namespace dlv::qt
