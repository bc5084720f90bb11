// The glyphs of speed buttons and images. Screens name a glyph by a word ("incluir", "salva",
// "imp"); a file or Qt resource of that name wins, the house's command words get a drawn glyph,
// and other words a standard icon of the style.
#pragma once

#include "qt/keywords.h"

#include <QIcon>
#include <QStyle>
#include <string>

namespace dlv::qt {

QIcon glyphIcon(const std::string& glyph, QStyle* style);

}  // namespace dlv::qt
