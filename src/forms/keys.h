// Keys as the classic desktop controls see them: virtual key codes with a shift state, and
// menu shortcuts written as text ("Ctrl+R", "F2", "Shift+Tab").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dlv::forms {

namespace vk {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Prior = 33;  // Page Up
inline constexpr int Next = 34;   // Page Down
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int F1 = 112;  // F1..F12 are 112..123
inline constexpr int F2 = 113;
}  // namespace vk

struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool operator==(const ShiftState&) const = default;
};

struct KeyStroke {
  int key = 0;
  ShiftState shift;
  bool operator==(const KeyStroke&) const = default;
};

// "Tab", "Enter", "Delete", "Backspace", "Escape", "F2", "Ctrl+R", "Shift+Tab", "A", "Down", ...
std::optional<KeyStroke> parseKey(std::string_view text);
std::string keyText(const KeyStroke& stroke);  // "Ctrl+R"

// A text editor's own editing keys: copy, cut, paste (Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Insert,
// Shift+Delete, Shift+Insert), select all (Ctrl+A), undo and redo (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z).
bool isTextEditingKey(int key, ShiftState shift);
// Of those, the ones that change the text: cut, paste, undo and redo.
bool isTextChangingKey(int key, ShiftState shift);

// The key code a typed character comes with (0 when it has none of its own).
int keyCodeForChar(char32_t ch);
// The character a key produces by itself (Enter, Tab, Backspace, Escape), or 0.
char32_t charForKey(int key);

}  // namespace dlv::forms
