/*
 * Translates between key codes and their text or character forms, and picks out the key strokes
 * that belong to a text editor. parseKey reads the modifiers from the left and hands the remainder
 * to keyByName; keyText writes the same form back from the shared name table. The functions keep
 * no state, and text that names no key gives an empty optional.
 */
#include "forms/keys.h"

#include <array>
#include <utility>

#include "core/text_util.h"

namespace dlv::forms {
namespace {

// The order matters: reading accepts either alias, but keyText takes the first entry with a
// matching code, so vk::Return is written "Enter" and vk::Prior "PageUp".
constexpr std::array<std::pair<const char*, int>, 22> kNames{{
    {"Backspace", vk::Back}, {"Back", vk::Back},     {"Tab", vk::Tab},       {"Enter", vk::Return},
    {"Return", vk::Return},  {"Escape", vk::Escape}, {"Esc", vk::Escape},    {"Space", vk::Space},
    {"PageUp", vk::Prior},   {"PgUp", vk::Prior},    {"PageDown", vk::Next}, {"PgDn", vk::Next},
    {"End", vk::End},        {"Home", vk::Home},     {"Left", vk::Left},     {"Up", vk::Up},
    {"Right", vk::Right},    {"Down", vk::Down},     {"Insert", vk::Insert}, {"Ins", vk::Insert},
    {"Delete", vk::Delete},  {"Del", vk::Delete},
}};

std::optional<int> keyByName(std::string_view name) {
  for (const auto& [n, code] : kNames)
    if (equalsIgnoreCase(name, n)) return code;
  // A lone "F" fails the length test and is taken as a letter below. "F12" gives 112 + 12 - 1 =
  // 123; "F0" and "F13" are refused.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return vk::F1 + n - 1;
    return std::nullopt;
  }
  if (name.size() == 1) {
    const char c = name[0];
    // Letter codes are the upper-case characters, so "r" and "R" both give 82.
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyStroke> parseKey(std::string_view text) {
  KeyStroke stroke;
  std::string_view rest = text;
  for (;;) {
    const auto plus = rest.find('+');
    // A plus at the very end is left in the rest, where no key name matches it, so "Ctrl+" is
    // refused.
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;  // "Ctrl++" is not used
    const std::string_view mod = rest.substr(0, plus);
    if (equalsIgnoreCase(mod, "Ctrl"))
      stroke.shift.ctrl = true;
    else if (equalsIgnoreCase(mod, "Shift"))
      stroke.shift.shift = true;
    else if (equalsIgnoreCase(mod, "Alt"))
      stroke.shift.alt = true;
    else
      return std::nullopt;
    rest = rest.substr(plus + 1);
  }
  const auto key = keyByName(rest);
  if (!key) return std::nullopt;
  stroke.key = *key;
  return stroke;
}

std::string keyText(const KeyStroke& stroke) {
  std::string out;
  if (stroke.shift.ctrl) out += "Ctrl+";
  if (stroke.shift.shift) out += "Shift+";
  if (stroke.shift.alt) out += "Alt+";
  if (stroke.key >= vk::F1 && stroke.key < vk::F1 + 12)
    return out + "F" + std::to_string(stroke.key - vk::F1 + 1);
  if ((stroke.key >= 'A' && stroke.key <= 'Z') || (stroke.key >= '0' && stroke.key <= '9'))
    return out + static_cast<char>(stroke.key);
  for (const auto& [n, code] : kNames)
    if (code == stroke.key) return out + n;
  // A code without a name still gets a text, such as "#200", but parseKey does not read that form
  // back.
  return out + "#" + std::to_string(stroke.key);
}

int keyCodeForChar(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return static_cast<int>(ch - U'a' + U'A');
  if ((ch >= U'A' && ch <= U'Z') || (ch >= U'0' && ch <= U'9')) return static_cast<int>(ch);
  if (ch == U' ') return vk::Space;
  return 0;
}

char32_t charForKey(int key) {
  switch (key) {
    case vk::Back:
      return 8;
    case vk::Tab:
      return 9;
    case vk::Return:
      return 13;
    case vk::Escape:
      return 27;
    default:
      return 0;
  }
}

bool isTextChangingKey(int key, ShiftState shift) {
  if (!isTextEditingKey(key, shift)) return false;
  // Copying and selecting all leave the text alone. Shift+Insert is not caught here because ctrl
  // must be down, so it counts as a change.
  const bool copies = shift.ctrl && !shift.shift && (key == 'C' || key == 'A' || key == vk::Insert);
  return !copies;
}

bool isTextEditingKey(int key, ShiftState shift) {
  if (shift.alt) return false;
  if (shift.ctrl && !shift.shift)
    return key == 'C' || key == 'X' || key == 'V' || key == 'A' || key == 'Z' || key == 'Y' ||
           key == vk::Insert;
  if (shift.ctrl && shift.shift) return key == 'Z';
  if (shift.shift) return key == vk::Insert || key == vk::Delete;
  return false;
}

}  // namespace dlv::forms
