/*
 * Converts rich text between the codec's paragraphs and runs and Qt's blocks and fragments.
 * Loading parses the stored text and rebuilds the target through a cursor; saving walks the
 * blocks, normalizes the result and writes RTF. The toQt and fromQt pairs carry the formats each
 * way, and a font, size or colour that is not set stays unset in both directions.
 */
#include "qt/rich_text_bridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include "forms/richtext/rtf.h"
#include "qt/convert.h"

namespace dlv::qt {
namespace {

Qt::Alignment toQt(richtext::Alignment a) {
  switch (a) {
    case richtext::Alignment::Center:
      return Qt::AlignHCenter;
    case richtext::Alignment::Right:
      return Qt::AlignRight;
    case richtext::Alignment::Left:
      break;
  }
  return Qt::AlignLeft;
}

richtext::Alignment fromQt(Qt::Alignment a) {
  if (a.testFlag(Qt::AlignHCenter)) return richtext::Alignment::Center;
  if (a.testFlag(Qt::AlignRight)) return richtext::Alignment::Right;
  return richtext::Alignment::Left;
}

QTextCharFormat toQt(const richtext::CharFormat& f) {
  QTextCharFormat out;
  out.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
  out.setFontItalic(f.italic);
  out.setFontUnderline(f.underline);
  if (!f.font.empty()) out.setFontFamilies({toQ(f.font)});
  if (f.size > 0) out.setFontPointSize(f.size);
  if (f.color) out.setForeground(QColor(f.color->red, f.color->green, f.color->blue));
  return out;
}

richtext::CharFormat fromQt(const QTextCharFormat& f) {
  richtext::CharFormat out;
  // Qt weights are a scale, so a heavier weight such as Black also counts as bold, while DemiBold
  // does not.
  out.bold = f.fontWeight() >= QFont::Bold;
  out.italic = f.fontItalic();
  out.underline = f.fontUnderline();
  const QVariant families = f.property(QTextFormat::FontFamilies);
  if (families.isValid()) {
    const QStringList list = families.toStringList();
    // Qt holds a list of families with fallbacks; only the first is kept.
    if (!list.isEmpty()) out.font = fromQ(list.front());
  }
  // The size is copied only when the fragment sets one; otherwise the field keeps its initial
  // value.
  if (f.hasProperty(QTextFormat::FontPointSize)) out.size = f.fontPointSize();
  if (f.hasProperty(QTextFormat::ForegroundBrush)) {
    const QColor c = f.foreground().color();
    out.color = richtext::Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                              static_cast<std::uint8_t>(c.blue())};
  }
  return out;
}

}  // namespace

void fillTextDocument(QTextDocument& target, const richtext::Document& doc) {
  target.clear();
  QTextCursor cursor(&target);
  cursor.beginEditBlock();
  bool firstBlock = true;
  QTextList* list = nullptr;
  for (const auto& p : doc.paragraphs) {
    // Left is the editor's default and stays unset: Qt takes Enter in an empty paragraph with a
    // block format of its own as "drop that format" rather than as a new line.
    QTextBlockFormat block;
    if (p.alignment != richtext::Alignment::Left) block.setAlignment(toQt(p.alignment));
    // A cleared document still has one block. The first paragraph takes it over, since inserting a
    // block would leave an empty line at the top.
    if (firstBlock)
      cursor.setBlockFormat(block);
    else
      cursor.insertBlock(block, QTextCharFormat());
    firstBlock = false;
    // Neighbouring bullets share one list and a plain paragraph ends it: bullet, bullet, plain,
    // bullet makes two lists.
    if (p.bullet) {
      if (list)
        list->add(cursor.block());
      else
        list = cursor.createList(QTextListFormat::ListDisc);
    } else {
      list = nullptr;
    }
    for (const auto& run : p.runs) cursor.insertText(toQ(run.text), toQt(run.format));
  }
  cursor.endEditBlock();
  // Filling counts as editing in Qt, so the flag is reset last.
  target.setModified(false);
}

richtext::Document fromTextDocument(const QTextDocument& source) {
  richtext::Document doc;
  // Even an empty QTextDocument has a block; without this test it would give one empty paragraph,
  // and saveRichText relies on getting none.
  if (source.isEmpty()) return doc;
  for (QTextBlock b = source.begin(); b.isValid(); b = b.next()) {
    richtext::Paragraph p;
    p.alignment = fromQt(b.blockFormat().alignment());
    p.bullet = b.textList() != nullptr;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      QString text = frag.text();
      // A line break inside a block (Shift+Enter) becomes a space, so it does not start a new
      // paragraph.
      text.replace(QChar::LineSeparator, QLatin1Char(' '));
      text.replace(QChar::Nbsp, QLatin1Char(' '));
      p.append(fromQ(text), fromQt(frag.charFormat()));
    }
    doc.paragraphs.push_back(std::move(p));
  }
  return richtext::normalized(std::move(doc));
}

void loadRichText(QTextDocument& target, std::string_view stored) {
  if (stored.empty()) {
    target.clear();
    target.setModified(false);
    return;
  }
  fillTextDocument(target, richtext::readDocument(stored));
}

std::string saveRichText(const QTextDocument& source) {
  const richtext::Document doc = fromTextDocument(source);
  if (doc.paragraphs.empty()) return {};
  return richtext::writeRtf(doc);
}

}  // namespace dlv::qt
