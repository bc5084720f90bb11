// Colours as the screens name them: a system colour (resolved by whoever paints) or an RGB value.
// Text form: the system colour's name ("clInfoBk") or "R,G,B"; the classic named RGB colours
// (clRed, clNavy, ...) are read as their RGB value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dlv::forms {

enum class SystemColor { InfoBk, Highlight, HighlightText, Window, WindowText, BtnFace, BtnText };

class Color {
 public:
  constexpr Color() = default;  // clWindow
  constexpr Color(SystemColor system) : system_(true), sys_(system) {}
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Color c;
    c.system_ = false;
    c.r_ = r;
    c.g_ = g;
    c.b_ = b;
    return c;
  }
  static std::optional<Color> parse(std::string_view text);

  bool isSystem() const { return system_; }
  SystemColor system() const { return sys_; }
  std::uint8_t red() const { return r_; }
  std::uint8_t green() const { return g_; }
  std::uint8_t blue() const { return b_; }
  std::string toText() const;

  friend bool operator==(const Color& a, const Color& b) {
    return a.system_ == b.system_ &&
           (a.system_ ? a.sys_ == b.sys_ : (a.r_ == b.r_ && a.g_ == b.g_ && a.b_ == b.b_));
  }

 private:
  bool system_ = true;
  SystemColor sys_ = SystemColor::Window;
  std::uint8_t r_ = 0, g_ = 0, b_ = 0;
};

inline constexpr Color clInfoBk{SystemColor::InfoBk};
inline constexpr Color clHighlight{SystemColor::Highlight};
inline constexpr Color clHighlightText{SystemColor::HighlightText};
inline constexpr Color clWindow{SystemColor::Window};
inline constexpr Color clWindowText{SystemColor::WindowText};
inline constexpr Color clBtnFace{SystemColor::BtnFace};
inline constexpr Color clBtnText{SystemColor::BtnText};
inline constexpr Color clBlack = Color::rgb(0, 0, 0);
inline constexpr Color clWhite = Color::rgb(255, 255, 255);
inline constexpr Color clRed = Color::rgb(255, 0, 0);
inline constexpr Color clGreen = Color::rgb(0, 128, 0);
inline constexpr Color clMaroon = Color::rgb(128, 0, 0);
inline constexpr Color clNavy = Color::rgb(0, 0, 128);
inline constexpr Color clBlue = Color::rgb(0, 0, 255);
inline constexpr Color clGray = Color::rgb(128, 128, 128);

}  // namespace dlv::forms
