/*
 * Appends each paint call to a list in call order, copying the text and current colour so later
 * changes leave the record alone.
 */
#include "forms/canvas.h"

namespace dlv::forms {

void RecordingCanvas::fillRect(const Rect& rect) { drawn_.push_back({Op::Fill, rect, 0, 0, {}, brushColor}); }

void RecordingCanvas::textRect(const Rect& clip, int x, int y, std::string_view text) {
  drawn_.push_back({Op::Text, clip, x, y, std::string(text), fontColor});
}

void RecordingCanvas::drawFocusRect(const Rect& rect) {
  drawn_.push_back({Op::FocusRect, rect, 0, 0, {}, brushColor});
}

}  // namespace dlv::forms
