#include "qt/format_bar.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>

namespace dlv::qt {

const std::vector<QString>& FormatBar::hints() {
  static const std::vector<QString> list = {QStringLiteral("Recortar"),
                                            QStringLiteral("Copiar"),
                                            QStringLiteral("Colar"),
                                            QStringLiteral("Voltar"),
                                            QStringLiteral("Fonte"),
                                            QStringLiteral("Tamanho"),
                                            QStringLiteral("Negrito"),
                                            QString::fromUtf8("It\xC3\xA1lico"),
                                            QStringLiteral("Sublinhado"),
                                            QString::fromUtf8("Alinhar \xC3\xA0 esquerda"),
                                            QStringLiteral("Alinhar centralizado"),
                                            QString::fromUtf8("Alinhar \xC3\xA0 direita"),
                                            QStringLiteral("Numerador"),
                                            QStringLiteral("Cores")};
  return list;
}

namespace {

// Small drawn glyphs, so the bar looks the same on every platform and theme.
QIcon drawnIcon(FormatBar::Button b, const QPalette& pal) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor ink = pal.color(QPalette::ButtonText);
  p.setPen(QPen(ink, 1));
  auto lines = [&p](const int(&spans)[4][2]) {
    for (int i = 0; i < 4; ++i) p.drawLine(spans[i][0], 3 + i * 3, spans[i][1], 3 + i * 3);
  };
  switch (b) {
    case FormatBar::Cut:
      p.drawEllipse(2, 10, 4, 4);
      p.drawEllipse(10, 10, 4, 4);
      p.drawLine(5, 10, 11, 1);
      p.drawLine(11, 10, 5, 1);
      break;
    case FormatBar::Copy:
      p.drawRect(2, 2, 8, 9);
      p.fillRect(6, 5, 8, 9, pal.color(QPalette::Base));
      p.drawRect(6, 5, 8, 9);
      break;
    case FormatBar::Paste:
      p.drawRect(2, 3, 10, 11);
      p.fillRect(5, 1, 5, 4, ink);
      p.fillRect(7, 7, 7, 8, pal.color(QPalette::Base));
      p.drawRect(7, 7, 7, 8);
      break;
    case FormatBar::Undo:
      p.setRenderHint(QPainter::Antialiasing);
      p.drawArc(3, 4, 10, 9, 0, 180 * 16);
      p.drawLine(3, 8, 1, 5);
      p.drawLine(3, 8, 6, 6);
      break;
    case FormatBar::AlignLeft:
      lines({{1, 14}, {1, 9}, {1, 14}, {1, 9}});
      break;
    case FormatBar::AlignCenter:
      lines({{1, 14}, {4, 11}, {1, 14}, {4, 11}});
      break;
    case FormatBar::AlignRight:
      lines({{1, 14}, {6, 14}, {1, 14}, {6, 14}});
      break;
    case FormatBar::Bullets:
      for (int i = 0; i < 3; ++i) {
        p.fillRect(1, 2 + i * 5, 2, 2, ink);
        p.drawLine(5, 3 + i * 5, 14, 3 + i * 5);
      }
      break;
    case FormatBar::Colour: {
      QFont f = p.font();
      f.setBold(true);
      f.setPixelSize(11);
      p.setFont(f);
      p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
      p.fillRect(2, 12, 12, 3, QColor(220, 0, 0));
      break;
    }
    default:
      break;
  }
  return QIcon(pm);
}

// Index of a button's hint in hints(): the font and size boxes sit between undo and bold.
std::size_t hintIndex(FormatBar::Button b) {
  const auto i = static_cast<std::size_t>(b);
  return b <= FormatBar::Undo ? i : i + 2;
}
}  // namespace

FormatBar::FormatBar(QWidget* parent) : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(1);
  auto* row = new QHBoxLayout;
  second_ = new QHBoxLayout;
  row->setSpacing(1);
  second_->setSpacing(1);
  rows->addLayout(row);
  rows->addLayout(second_);
  buttons_.resize(static_cast<std::size_t>(Colour) + 1, nullptr);
  addButton(Cut, QString(), false)->setVisible(false);
  addButton(Copy, QString(), false);
  addButton(Paste, QString(), false);
  addButton(Undo, QString(), false);
  font_ = new QFontComboBox(this);
  font_->setObjectName(QStringLiteral("cbbFonte"));
  font_->setToolTip(hints()[4]);
  // Wide enough for the usual font names, narrow enough for the bar to fit beside the delivery
  // list on a small screen.
  font_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  font_->setMinimumContentsLength(11);
  font_->setMaximumWidth(140);
  font_->setFocusPolicy(Qt::NoFocus);
  size_ = new QComboBox(this);
  size_->setObjectName(QStringLiteral("cbbTamanho"));
  size_->setToolTip(hints()[5]);
  size_->setEditable(true);
  size_->setFocusPolicy(Qt::NoFocus);
  // Wide enough for a half-point size such as "10.5", not only for the two-digit items: a
  // narrower box scrolls its text to the end and shows "0.5".
  size_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  size_->setMinimumContentsLength(5);
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
    size_->addItem(QString::number(s));
  QFont boldFont = font();
  boldFont.setBold(true);
  addButton(Bold, QStringLiteral("N"), true)->setFont(boldFont);
  QFont italicFont = font();
  italicFont.setItalic(true);
  addButton(Italic, QStringLiteral("I"), true)->setFont(italicFont);
  QFont underFont = font();
  underFont.setUnderline(true);
  addButton(Underline, QStringLiteral("S"), true)->setFont(underFont);
  addButton(AlignLeft, QString(), true);
  addButton(AlignCenter, QString(), true);
  addButton(AlignRight, QString(), true);
  addButton(Bullets, QString(), true);
  addButton(Colour, QString(), false);
  for (auto* l : {buttons_[AlignLeft], buttons_[AlignCenter], buttons_[AlignRight]})
    l->setAutoExclusive(true);
  // The order of the hints: cut..undo, font, size, bold..colour.
  for (Button b : {Cut, Copy, Paste, Undo}) row->addWidget(button(b));
  row->addWidget(font_);
  row->addWidget(size_);
  row->addStretch(1);
  setRows(1);

  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const auto b = static_cast<Button>(i);
    connect(buttons_[i], &QToolButton::clicked, this, [this, b] {
      if (onButton) {
        showFormatAtCursor();  // the model decides; the button shows the format until then
        onButton(b);
      } else {
        perform(b);
      }
    });
  }
  connect(font_, &QFontComboBox::textActivated, this, [this](const QString&) {
    if (syncing_) return;
    if (onBoxPicked)
      onBoxPicked(true);
    else
      performFont();
  });
  connect(size_, &QComboBox::textActivated, this, [this](const QString&) {
    if (syncing_) return;
    if (onBoxPicked)
      onBoxPicked(false);
    else
      performSize();
  });
  setEditor(nullptr);
}

QToolButton* FormatBar::addButton(Button b, const QString& text, bool checkable) {
  auto* button = new QToolButton(this);
  static const char* const names[] = {"sbtRecortar", "sbtCopiar",  "sbtColar",      "sbtVoltar",
                                      "sbtNegrito",  "sbtItalico", "sbtSublinhado", "sbtEsquerda",
                                      "sbtCentro",   "sbtDireita", "sbtNumerador",  "sbtCores"};
  button->setObjectName(QString::fromLatin1(names[static_cast<std::size_t>(b)]));
  if (text.isEmpty())
    button->setIcon(drawnIcon(b, palette()));
  else
    button->setText(text);
  button->setToolTip(hints()[hintIndex(b)]);
  button->setCheckable(checkable);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);  // the editor keeps the focus, as with speed buttons
  buttons_[static_cast<std::size_t>(b)] = button;
  return button;
}

void FormatBar::setRows(int rows) {
  rows_ = rows == 2 ? 2 : 1;
  // The style buttons follow the boxes on one row, or stand on a row of their own below them.
  auto* first = static_cast<QBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout());
  QBoxLayout* target = rows_ == 2 ? second_ : first;
  for (Button b : {Bold, Italic, Underline, AlignLeft, AlignCenter, AlignRight, Bullets, Colour}) {
    first->removeWidget(button(b));
    second_->removeWidget(button(b));
  }
  while (QLayoutItem* item = second_->takeAt(0)) delete item;
  const int stretchAt = first->count() - 1;  // the first row ends in its stretch
  int at = rows_ == 2 ? 0 : stretchAt;
  for (Button b : {Bold, Italic, Underline, AlignLeft, AlignCenter, AlignRight, Bullets, Colour})
    target->insertWidget(at++, button(b));
  if (rows_ == 2) second_->addStretch(1);
}

void FormatBar::setEditor(QTextEdit* editor) {
  if (cursorConn_) disconnect(cursorConn_);
  if (formatConn_) disconnect(formatConn_);
  editor_ = editor;
  for (QToolButton* b : buttons_) b->setEnabled(editor != nullptr);
  font_->setEnabled(editor != nullptr);
  size_->setEnabled(editor != nullptr);
  if (!editor) return;
  cursorConn_ = connect(editor, &QTextEdit::cursorPositionChanged, this, [this] { showFormatAtCursor(); });
  formatConn_ = connect(editor, &QTextEdit::currentCharFormatChanged, this, [this] { showFormatAtCursor(); });
  showFormatAtCursor();
}

bool FormatBar::mayFormat() { return editor_ && !editor_->isReadOnly() && (!beforeFormat || beforeFormat()); }

void FormatBar::formatted() {
  showFormatAtCursor();
  if (onFormatted) onFormatted();
}

bool FormatBar::perform(Button b) {
  if (!editor_) return false;
  switch (b) {
    case Copy:
      editor_->copy();
      return false;
    case Cut:
    case Paste:
    case Undo: {
      if (!mayFormat()) return false;
      const QString before = editor_->toHtml();
      if (b == Cut) editor_->cut();
      if (b == Paste) editor_->paste();
      if (b == Undo) editor_->undo();
      formatted();
      return editor_->toHtml() != before;
    }
    case Bold:
      return toggleBold();
    case Italic:
      return toggleItalic();
    case Underline:
      return toggleUnderline();
    case AlignLeft:
      return align(Qt::AlignLeft);
    case AlignCenter:
      return align(Qt::AlignHCenter);
    case AlignRight:
      return align(Qt::AlignRight);
    case Bullets:
      return toggleBullets();
    case Colour: {
      if (!mayFormat()) return false;
      const QColor c = QColorDialog::getColor(editor_->textColor(), this, hints()[13]);
      return c.isValid() && applyColor(c);
    }
  }
  return false;
}

bool FormatBar::performFont() { return applyFont(font_->currentText()); }

bool FormatBar::performSize() {
  bool ok = false;
  // A size typed the Portuguese way ("10,5") is the same size.
  const double points = size_->currentText().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok && points > 0 && applySize(points);
}

bool FormatBar::mergeFormat(const QTextCharFormat& f) {
  if (!mayFormat()) {
    showFormatAtCursor();
    return false;
  }
  QTextCursor cursor = editor_->textCursor();
  if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
  cursor.mergeCharFormat(f);
  editor_->mergeCurrentCharFormat(f);
  formatted();
  return true;
}

bool FormatBar::toggleBold() {
  if (!editor_) return false;
  QTextCharFormat f;
  f.setFontWeight(editor_->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
  return mergeFormat(f);
}

bool FormatBar::toggleItalic() {
  if (!editor_) return false;
  QTextCharFormat f;
  f.setFontItalic(!editor_->fontItalic());
  return mergeFormat(f);
}

bool FormatBar::toggleUnderline() {
  if (!editor_) return false;
  QTextCharFormat f;
  f.setFontUnderline(!editor_->fontUnderline());
  return mergeFormat(f);
}

bool FormatBar::applyColor(const QColor& c) {
  QTextCharFormat f;
  f.setForeground(c);
  return mergeFormat(f);
}

bool FormatBar::applyFont(const QString& family) {
  if (family.isEmpty()) return false;
  QTextCharFormat f;
  f.setFontFamilies({family});
  return mergeFormat(f);
}

bool FormatBar::applySize(double points) {
  QTextCharFormat f;
  f.setFontPointSize(points);
  return mergeFormat(f);
}

bool FormatBar::align(Qt::Alignment a) {
  if (!mayFormat()) {
    showFormatAtCursor();
    return false;
  }
  editor_->setAlignment(a);
  formatted();
  return true;
}

bool FormatBar::toggleBullets() {
  if (!mayFormat()) {
    showFormatAtCursor();
    return false;
  }
  QTextCursor cursor = editor_->textCursor();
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
  formatted();
  return true;
}

void FormatBar::showFormatAtCursor() {
  if (!editor_) return;
  syncing_ = true;
  const QTextCharFormat f = editor_->currentCharFormat();
  buttons_[Bold]->setChecked(f.fontWeight() >= QFont::Bold);
  buttons_[Italic]->setChecked(f.fontItalic());
  buttons_[Underline]->setChecked(f.fontUnderline());
  const Qt::Alignment a = editor_->alignment();
  buttons_[AlignCenter]->setChecked(a.testFlag(Qt::AlignHCenter));
  buttons_[AlignRight]->setChecked(a.testFlag(Qt::AlignRight));
  buttons_[AlignLeft]->setChecked(!a.testFlag(Qt::AlignHCenter) && !a.testFlag(Qt::AlignRight));
  buttons_[Bullets]->setChecked(editor_->textCursor().currentList() != nullptr);
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty()) font_->setCurrentFont(QFont(families.front()));
  if (f.hasProperty(QTextFormat::FontPointSize)) {
    size_->setEditText(QString::number(f.fontPointSize()));
    size_->lineEdit()->setCursorPosition(0);  // the size's first digits stay in sight
  }
  syncing_ = false;
}

}  // namespace dlv::qt
