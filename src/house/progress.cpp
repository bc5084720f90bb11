/*
 * Shows and hides the one progress window through the dialogs seam. Overloads that take a form
 * only look up its dialogs, so the rule about when a text is shown sits in a single function,
 * which ShowAvi uses too.
 */
#include "house/progress.h"

#include "forms/form.h"

namespace dlv::house {

void ActiveShowAvi(forms::Dialogs& dialogs, int kind, std::optional<std::string_view> text) {
  // The main-window kind carries no text, whatever the caller passes.
  if (kind == kAviMainWindow || !text) {
    dialogs.showProgress({});
  } else {
    dialogs.showProgress(*text);
  }
}

void ActiveShowAvi(forms::Form& over, int kind, std::optional<std::string_view> text) {
  ActiveShowAvi(over.dialogs(), kind, text);
}

void DeactiveShowAvi(forms::Dialogs& dialogs) { dialogs.hideProgress(); }

void DeactiveShowAvi(forms::Form& over) { DeactiveShowAvi(over.dialogs()); }

ShowAvi::ShowAvi(forms::Dialogs& dialogs, int kind, std::optional<std::string_view> text)
    : dialogs_(dialogs) {
  ActiveShowAvi(dialogs_, kind, text);
}

ShowAvi::ShowAvi(forms::Form& over, int kind, std::optional<std::string_view> text)
    : ShowAvi(over.dialogs(), kind, text) {}

ShowAvi::~ShowAvi() {
  if (shown_) dialogs_.hideProgress();
}

// The flag drops before the call, so a second hide() or the destructor does not hide a window that
// other code has shown since.
void ShowAvi::hide() {
  if (!shown_) return;
  shown_ = false;
  dialogs_.hideProgress();
}

}  // namespace dlv::house
