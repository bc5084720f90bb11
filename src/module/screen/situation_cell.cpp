/*
 * Turns a row's situation into a text colour and paints grid cells with it. The two colour
 * functions share one tolerant conversion to a number, and a situation outside their tables gives
 * no colour. The painter then leaves the canvas font colour as it found it.
 */
#include "module/screen/situation_cell.h"

#include <cstdint>

namespace dlv::module {
namespace {

// The situation as a whole number; 0 for an empty or non-numeric one.
std::int64_t situationCode(const Variant& situation) {
  if (situation.isNull() || situation.toText().empty()) return 0;
  try {
    return situation.toInt();
  } catch (const VariantError&) {
    // Text that is no number must not break painting; 0 matches no case in either table.
    return 0;
  }
}

}  // namespace

std::optional<forms::Color> serviceSituationColor(const Variant& situation) {
  switch (situationCode(situation)) {
    case 1:
      return forms::clBlue;
    case 2:
      return forms::clGreen;
    case 3:
      return forms::clRed;
    case 4:
      return forms::clMaroon;
    default:
      return std::nullopt;
  }
}

// Kept apart from the service table because the same code differs in colour: 1 is green here but
// blue for a service.
std::optional<forms::Color> deliverySituationColor(const Variant& situation) {
  switch (situationCode(situation)) {
    case 1:
      return forms::clGreen;
    case 2:
      return forms::clMaroon;
    case 3:
      return forms::clRed;
    case 4:
      return forms::clNavy;
    default:
      return std::nullopt;
  }
}

void drawSituationCell(forms::Canvas& canvas, const forms::Rect& rect, forms::DrawState state,
                       std::optional<forms::Color> situationColor, forms::Color selectedFont,
                       const std::string& text) {
  canvas.brushColor = forms::clInfoBk;
  canvas.fillRect(rect);
  if (situationColor) canvas.fontColor = *situationColor;
  // The selection comes after the situation colour because it replaces both the background and the
  // font colour.
  if (state.selected) {
    canvas.brushColor = forms::clHighlight;
    canvas.fillRect(rect);
    canvas.fontColor = selectedFont;
  }
  canvas.textRect(rect, rect.left + 2, rect.top + 2, text);
  if (state.focused) canvas.drawFocusRect(rect);
}

}  // namespace dlv::module
