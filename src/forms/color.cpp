/*
 * Converts colours to and from text. Parsing tries the system names, then the named RGB colours,
 * both ignoring case, and last three comma-separated numbers; text that fits none gives nullopt.
 * Writing uses a name only for system colours, so clNavy is read as RGB and written back as
 * 0,0,128.
 */
#include "forms/color.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/text_util.h"

namespace dlv::forms {
namespace {

// Used in both directions: a system colour missing here could not be parsed, and toText would
// write its unused RGB parts instead.
constexpr std::array<std::pair<SystemColor, const char*>, 7> kSystemNames{{
    {SystemColor::InfoBk, "clInfoBk"},
    {SystemColor::Highlight, "clHighlight"},
    {SystemColor::HighlightText, "clHighlightText"},
    {SystemColor::Window, "clWindow"},
    {SystemColor::WindowText, "clWindowText"},
    {SystemColor::BtnFace, "clBtnFace"},
    {SystemColor::BtnText, "clBtnText"},
}};

constexpr std::array<std::pair<const char*, Color>, 16> kNamedRgb{{
    {"clBlack", Color::rgb(0, 0, 0)},
    {"clMaroon", Color::rgb(128, 0, 0)},
    {"clGreen", Color::rgb(0, 128, 0)},
    {"clOlive", Color::rgb(128, 128, 0)},
    {"clNavy", Color::rgb(0, 0, 128)},
    {"clPurple", Color::rgb(128, 0, 128)},
    {"clTeal", Color::rgb(0, 128, 128)},
    {"clGray", Color::rgb(128, 128, 128)},
    {"clSilver", Color::rgb(192, 192, 192)},
    {"clRed", Color::rgb(255, 0, 0)},
    {"clLime", Color::rgb(0, 255, 0)},
    {"clYellow", Color::rgb(255, 255, 0)},
    {"clBlue", Color::rgb(0, 0, 255)},
    {"clFuchsia", Color::rgb(255, 0, 255)},
    {"clAqua", Color::rgb(0, 255, 255)},
    {"clWhite", Color::rgb(255, 255, 255)},
}};

// The whole trimmed part must be a number from 0 to 255: " 12 " gives 12, while an empty part,
// "12a" and "256" give nullopt.
std::optional<int> component(std::string_view part) {
  const std::string t = trim(part);
  int v = -1;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size() || v < 0 || v > 255) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Color> Color::parse(std::string_view text) {
  for (const auto& [sys, name] : kSystemNames)
    if (equalsIgnoreCase(text, name)) return Color(sys);
  for (const auto& [name, color] : kNamedRgb)
    if (equalsIgnoreCase(text, name)) return color;
  const auto c1 = text.find(',');
  if (c1 == std::string_view::npos) return std::nullopt;
  const auto c2 = text.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  const auto r = component(text.substr(0, c1));
  const auto g = component(text.substr(c1 + 1, c2 - c1 - 1));
  // Takes everything after the second comma, so in "1,2,3,4" the part "3,4" stops at its comma and
  // the whole text is refused.
  const auto b = component(text.substr(c2 + 1));
  if (!r || !g || !b) return std::nullopt;
  return rgb(static_cast<std::uint8_t>(*r), static_cast<std::uint8_t>(*g), static_cast<std::uint8_t>(*b));
}

std::string Color::toText() const {
  if (system_) {
    for (const auto& [sys, name] : kSystemNames)
      if (sys == sys_) return name;
  }
  return std::to_string(r_) + "," + std::to_string(g_) + "," + std::to_string(b_);
}

}  // namespace dlv::forms
