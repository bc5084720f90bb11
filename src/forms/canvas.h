// The abstract canvas a grid's draw step paints on: fill with the brush colour, text at an offset
// clipped to a rectangle in the font colour, focus rectangle. RecordingCanvas keeps what was
// drawn so tests can read it; the Qt layer paints the same calls with QPainter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/color.h"

namespace dlv::forms {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  Color brushColor = clWindow;
  Color fontColor = clWindowText;
  virtual void fillRect(const Rect& rect) = 0;
  // Text with its top-left corner at (x, y), drawn only inside `clip`.
  virtual void textRect(const Rect& clip, int x, int y, std::string_view text) = 0;
  virtual void drawFocusRect(const Rect& rect) = 0;
};

class RecordingCanvas : public Canvas {
 public:
  enum class Op { Fill, Text, FocusRect };
  struct Drawn {
    Op op = Op::Fill;
    Rect rect;  // filled rectangle, clip of a text, focus rectangle
    int x = 0, y = 0;
    std::string text;
    Color color;  // brush for a fill, font for a text
  };
  void fillRect(const Rect& rect) override;
  void textRect(const Rect& clip, int x, int y, std::string_view text) override;
  void drawFocusRect(const Rect& rect) override;
  const std::vector<Drawn>& drawn() const { return drawn_; }
  void clear() { drawn_.clear(); }

 private:
  std::vector<Drawn> drawn_;
};

}  // namespace dlv::forms
