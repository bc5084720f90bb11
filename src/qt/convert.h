// Conversions between the control model's values and Qt's: colours (system colours resolved
// through the palette), key strokes (Qt keys to the model's virtual key codes), texts.
#pragma once

#include "qt/keywords.h"

#include <QColor>
#include <QKeyEvent>
#include <QPalette>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "forms/color.h"
#include "forms/keys.h"

namespace dlv::qt {

inline QString toQ(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string fromQ(const QString& text) { return text.toStdString(); }

// A system colour as the palette paints it; an RGB colour as it is.
QColor toQColor(const forms::Color& color, const QPalette& palette);

// The model's key stroke for a Qt key event; none for keys the model has no code for
// (modifiers alone, media keys).
std::optional<forms::KeyStroke> toKeyStroke(const QKeyEvent& event);
// The classic key code for a Qt key, or 0.
int toVirtualKey(int qtKey);
// The typed character a key event stands for when the model should see it as typing (a printable
// character without Ctrl or Alt), or 0.
char32_t typedChar(const QKeyEvent& event);

// "Arquivos Rich Text(*.rtf)|*.rtf|Todos(*.*)|*.*" -> "Arquivos Rich Text(*.rtf);;Todos(*.*)".
// Qt reads the patterns from the parentheses at the end of each entry, so every entry ends with
// the patterns of its pair (';' between classic patterns becomes a blank).
QString toQtFilter(std::string_view classicFilter);
// The Qt filter entry of the 1-based classic filter index, or an empty text.
QString qtFilterAt(std::string_view classicFilter, int filterIndex);

}  // namespace dlv::qt
