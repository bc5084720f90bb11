// The drawing the screen's situation-coloured grids share: the delivery list, the service lines
// and the flight's services paint each cell alike and differ only in the colour table and in the
// font over the selection.
#pragma once

#include <optional>
#include <string>

#include "forms/canvas.h"
#include "forms/grid.h"

namespace dlv::module {

// Text colour of a service situation ("1" to "4"), taken as a whole number; none for another.
std::optional<forms::Color> serviceSituationColor(const Variant& situation);
// Text colour of a delivery situation ("1" to "4"), taken as a whole number; none for another.
std::optional<forms::Color> deliverySituationColor(const Variant& situation);

// Fills the cell with the tool-tip background, writes `text` 2 pixels in from its top-left corner
// in the situation's colour (the grid's own when there is none), over the selection colour and in
// `selectedFont` when the cell is selected, and draws the focus rectangle when it has the focus.
void drawSituationCell(forms::Canvas& canvas, const forms::Rect& rect, forms::DrawState state,
                       std::optional<forms::Color> situationColor, forms::Color selectedFont,
                       const std::string& text);

}  // namespace dlv::module
