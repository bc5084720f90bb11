/*
 * Checks the conversions between the forms model and Qt: file filters, key events, colours and
 * rich text. The first tests run tables or single values through one function and compare the
 * result. The rich-text tests share sampleDocument, send it through a QTextDocument and back, and
 * compare the two ends with richtext::describe. Tests that need a palette or a text document call
 * test::app() first, so that a QApplication exists.
 */
#include "qt/convert.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "forms/keys.h"
#include "forms/richtext/rtf.h"
#include "qt/rich_text_bridge.h"
#include "qt_test_support.h"

namespace dlv::qt {
namespace {

// A label that already ends in its own mask is kept as it is, otherwise the masks are put in
// parentheses: "Textos|*.txt;*.log" gives "Textos(*.txt *.log)". "Imagens (*.bmp)" lists fewer
// masks than its entry has, so its parentheses are replaced. A missing label is filled with the
// mask.
TEST(QtFilter, ClassicFilterListsBecomeQtFilters) {
  const struct {
    const char* classic;
    const char* qt;
  } cases[] = {
      {"Arquivos Rich Text(*.rtf)|*.rtf", "Arquivos Rich Text(*.rtf)"},
      {"Arquivos Rich Text (*.rtf)|*.rtf|Todos(*.*)|*.*", "Arquivos Rich Text (*.rtf);;Todos(*.*)"},
      {"Textos|*.txt;*.log", "Textos(*.txt *.log)"},
      {"Imagens (*.bmp)|*.bmp;*.png", "Imagens (*.bmp *.png)"},
      {"|*.csv", "*.csv (*.csv)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toQtFilter(c.classic).toStdString(), c.qt) << c.classic;
  const char* list = "Todos os Arquivos(*.*)|*.*|Arquivos Rich Text(*.rtf)|*.rtf";
  // Positions count from 1. The list has two entries, so 2 gives the last one, while 0 and 3 fall
  // outside and give an empty filter.
  EXPECT_EQ(qtFilterAt(list, 2).toStdString(), "Arquivos Rich Text(*.rtf)");
  EXPECT_EQ(qtFilterAt(list, 3).toStdString(), "");
  EXPECT_EQ(qtFilterAt(list, 0).toStdString(), "");
}

TEST(QtKeys, QtKeyEventsBecomeTheModelsStrokes) {
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    const char* stroke;  // keyText of the model, or "" for none
  } cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, "Tab"},       {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
      {Qt::Key_Return, Qt::NoModifier, "Enter"},  {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
      {Qt::Key_Escape, Qt::NoModifier, "Escape"}, {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Delete"},
      {Qt::Key_F2, Qt::NoModifier, "F2"},         {Qt::Key_R, Qt::ControlModifier, "Ctrl+R"},
      {Qt::Key_Down, Qt::NoModifier, "Down"},     {Qt::Key_Shift, Qt::ShiftModifier, ""},
  };
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
    const auto stroke = toKeyStroke(e);
    // A modifier pressed alone yields no stroke, which the table writes as an empty text. Backtab
    // folds into Shift+Tab, and the keypad's Enter becomes the plain one.
    EXPECT_EQ(stroke ? forms::keyText(*stroke) : std::string(), c.stroke) << c.stroke;
    if (stroke) {
      // The reverse direction must agree: parsing the text gives back the same stroke.
      EXPECT_EQ(forms::parseKey(c.stroke), stroke) << c.stroke;
    }
  }
  EXPECT_EQ(typedChar(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A")), U'A');
  // Ctrl+R arrives with the control character 0x12 as its text, and Backspace with "\b". Both must
  // yield 0, or they would be inserted as typed characters.
  EXPECT_EQ(typedChar(QKeyEvent(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, "\x12")), 0u);
  EXPECT_EQ(typedChar(QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b")), 0u);
  // The UTF-8 bytes C3 87 decode to the single character U+00C7, so letters outside ASCII come
  // through whole.
  EXPECT_EQ(typedChar(QKeyEvent(QEvent::KeyPress, 0xC7, Qt::ShiftModifier, QString::fromUtf8("\xC3\x87"))),
            U'\u00C7');
}

TEST(QtColors, SystemColoursComeFromThePaletteAndRgbStays) {
  test::app();
  const QPalette pal = QApplication::palette();
  EXPECT_EQ(toQColor(forms::clInfoBk, pal), pal.color(QPalette::ToolTipBase));
  EXPECT_EQ(toQColor(forms::clHighlight, pal), pal.color(QPalette::Highlight));
  EXPECT_EQ(toQColor(forms::clWindow, pal), pal.color(QPalette::Base));
  EXPECT_EQ(toQColor(forms::clBtnFace, pal), pal.color(QPalette::Button));
  EXPECT_EQ(toQColor(forms::Color::rgb(12, 34, 56), pal), QColor(12, 34, 56));
}

// Builds one document with the features the bridge must carry: alignment, font and size, colour,
// italics, underline, bullets and a trailing empty paragraph. The neighbouring runs in the second
// paragraph differ in format, so they have to remain separate runs.
richtext::Document sampleDocument() {
  using namespace richtext;
  Document doc;
  Paragraph title;
  title.alignment = Alignment::Center;
  CharFormat bold;
  bold.bold = true;
  bold.font = "Arial";
  bold.size = 14;
  title.append("Observa\xC3\xA7\xC3\xA3o", bold);
  doc.paragraphs.push_back(title);
  Paragraph body;
  CharFormat red;
  red.color = Rgb{255, 0, 0};
  red.italic = true;
  body.append("urgente", red);
  CharFormat plain;
  body.append(" e ", plain);
  CharFormat under;
  under.underline = true;
  body.append("sublinhado", under);
  doc.paragraphs.push_back(body);
  for (const char* item : {"um", "dois"}) {
    Paragraph p;
    p.bullet = true;
    p.alignment = Alignment::Right;
    p.append(item);
    doc.paragraphs.push_back(p);
  }
  doc.paragraphs.push_back(Paragraph{});
  return normalized(doc);
}

TEST(RichTextBridge, ADocumentSurvivesTheEditorsDocument) {
  test::app();
  const richtext::Document doc = sampleDocument();
  QTextDocument text;
  fillTextDocument(text, doc);
  EXPECT_EQ(text.toPlainText().toStdString(), doc.plainText());
  EXPECT_EQ(richtext::describe(fromTextDocument(text)), richtext::describe(doc));
}

TEST(RichTextBridge, StoredRichTextLoadsAndSavesThroughTheCodec) {
  test::app();
  const richtext::Document doc = sampleDocument();
  const std::string rtf = richtext::writeRtf(doc);
  QTextDocument text;
  loadRichText(text, rtf);
  const std::string saved = saveRichText(text);
  // The expected side is also read back from RTF, so the comparison shows what the editor document
  // changes and not what the codec itself does.
  EXPECT_EQ(richtext::describe(richtext::readRtf(saved)), richtext::describe(richtext::readRtf(rtf)));
  // Input that is not RTF is taken as plain text, and each CRLF becomes one paragraph break rather
  // than two.
  loadRichText(text, "linha um\r\nlinha dois");  // plain text from a file
  EXPECT_EQ(text.toPlainText().toStdString(), "linha um\nlinha dois");
  loadRichText(text, "");
  EXPECT_TRUE(text.isEmpty());
  // An emptied editor saves as an empty string, not as an RTF shell without text.
  EXPECT_EQ(saveRichText(text), "");
}

}  // namespace
}  // namespace dlv::qt
