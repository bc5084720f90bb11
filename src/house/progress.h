// The house progress window ("avi"), shown around server calls through the dialogs seam.
//
// Kinds as the screens use them: kind 1 over a screen, with a text (or none); kind 6 over the
// application's main window, never with a text. Other kinds behave as kind 1. The window is
// one: showing it again replaces its text, DeactiveShowAvi hides it.
//
// Handlers must hide it on every way out; ShowAvi does that for a scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "forms/dialogs.h"

namespace dlv::forms {
class Form;
}

namespace dlv::house {

inline constexpr int kAviScreen = 1;      // over a screen, with its text
inline constexpr int kAviMainWindow = 6;  // over the main window, without text

void ActiveShowAvi(forms::Dialogs& dialogs, int kind, std::optional<std::string_view> text = std::nullopt);
void ActiveShowAvi(forms::Form& over, int kind, std::optional<std::string_view> text = std::nullopt);
void DeactiveShowAvi(forms::Dialogs& dialogs);
void DeactiveShowAvi(forms::Form& over);

// Shows the progress window for the life of a scope and hides it on every way out (an Abort or
// any other exception included). hide() hides it early; the destructor then does nothing.
class ShowAvi {
 public:
  ShowAvi(forms::Dialogs& dialogs, int kind, std::optional<std::string_view> text = std::nullopt);
  ShowAvi(forms::Form& over, int kind, std::optional<std::string_view> text = std::nullopt);
  ~ShowAvi();
  ShowAvi(const ShowAvi&) = delete;
  ShowAvi& operator=(const ShowAvi&) = delete;

  void hide();
  bool shown() const { return shown_; }

 private:
  forms::Dialogs& dialogs_;
  bool shown_ = true;
};

}  // namespace dlv::house
