// The editor's document and the codec's document: what one holds survives the other, and what a
// user types survives storing and loading.
#include "qt/keywords.h"

#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextEdit>
#include <string>
#include <vector>

#include "forms/richtext/rtf.h"
#include "qt/rich_text_bridge.h"
#include "qt_test_support.h"

namespace dlv::qt {
namespace {

using richtext::Document;
using richtext::Paragraph;

// Builds a paragraph of one run in one format; a blank line is written as Paragraph{} instead,
// with no run.
Paragraph line(const std::string& text, bool bold = false) {
  Paragraph p;
  richtext::CharFormat f;
  f.bold = bold;
  p.append(text, f);
  return p;
}

struct BridgeCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  std::string name;
  Document document;
};

// GoogleTest finds this by argument lookup and prints the name in place of the object's bytes.
void PrintTo(const BridgeCase& c, std::ostream* os) { *os << c.name; }

std::vector<BridgeCase> bridgeCases() {
  return {
      {"BlankLineBetweenParagraphs", Document{{line("um"), Paragraph{}, line("dois")}}},
      {"BlankLinesAtTheEnd", Document{{line("um"), Paragraph{}, Paragraph{}}}},
      {"BlankLinesAtTheStart", Document{{Paragraph{}, Paragraph{}, line("fim", true)}}},
      {"OnlyBlankLines", Document{{Paragraph{}, Paragraph{}}}},
  };
}

class RichTextBridge : public ::testing::TestWithParam<BridgeCase> {};

// Follows two round trips: document to editor and back, then editor to stored text, read once by
// the codec alone and once through a second editor.
TEST_P(RichTextBridge, EditorDocumentAndStoredTextKeepEveryParagraph) {
  test::app();
  const Document& original = GetParam().document;
  QTextDocument editor;
  fillTextDocument(editor, original);
  EXPECT_EQ(editor.blockCount(), static_cast<int>(original.paragraphs.size()));
  EXPECT_EQ(fromTextDocument(editor), original) << richtext::describe(fromTextDocument(editor));

  const std::string stored = saveRichText(editor);
  EXPECT_EQ(richtext::readRtf(stored), original) << stored;
  // A fresh document, so nothing left from the first can make the comparison pass.
  QTextDocument reloaded;
  loadRichText(reloaded, stored);
  EXPECT_EQ(fromTextDocument(reloaded), original) << stored;
}

INSTANTIATE_TEST_SUITE_P(Cases, RichTextBridge, ::testing::ValuesIn(bridgeCases()),
                         [](const auto& param) { return param.param.name; });

// Stored text loaded into the editor, then typed on: Enter twice leaves a blank line, in the
// middle and at the end.
TEST(RichTextBridge, BlankLinesTypedAfterLoadingAreStored) {
  test::app();
  QTextEdit edit;
  loadRichText(*edit.document(), richtext::writeRtf(Document{{line("um")}}));
  edit.show();
  // typeText sends to the widget that has the focus; without an active window and setFocus, "dois"
  // could go nowhere.
  QApplication::setActiveWindow(&edit);
  edit.setFocus();
  // Typing has to start after the loaded "um", not before it.
  edit.moveCursor(QTextCursor::End);
  test::pump();
  const auto enter = [&edit] { test::sendKey(&edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); };
  enter();
  enter();
  test::typeText(QStringLiteral("dois"));
  enter();
  enter();
  const std::string stored = saveRichText(*edit.document());
  // Two Enters after "um" give one blank line before "dois"; two after "dois" leave two empty
  // paragraphs, as the last one has no text. That makes five.
  EXPECT_EQ(richtext::readRtf(stored).lines(), (std::vector<std::string>{"um", "", "dois", "", ""}))
      << stored;
}

}  // namespace
}  // namespace dlv::qt
