// The observation document (richtext::Document) in a QTextDocument and back, so the editor shows
// exactly what the RTF codec reads and the codec stores exactly what the editor holds: runs with
// bold, italic, underline, font, size and colour; paragraphs with alignment and bullets.
#pragma once

#include "qt/keywords.h"

#include <QTextDocument>
#include <string>
#include <string_view>

#include "forms/richtext/document.h"

namespace dlv::qt {

// Replaces the content of `target` with the document.
void fillTextDocument(QTextDocument& target, const richtext::Document& doc);
// What `source` holds, as the codec's document (normalized).
richtext::Document fromTextDocument(const QTextDocument& source);

// Stored rich text (or plain text) into the editor's document; an empty text empties it.
void loadRichText(QTextDocument& target, std::string_view stored);
// The editor's document as stored rich text; an empty document gives an empty text.
std::string saveRichText(const QTextDocument& source);

}  // namespace dlv::qt
