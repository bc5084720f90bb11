/*
 * Turns typed characters, Backspace and clearing into changes of an edit's text, plain or laid
 * through a mask, and checks date texts. The user's paths ask beforeUserChange before altering the
 * text, while setText from code does not. Under a mask, masked_ holds the text and storeText is
 * given a copy after each change. Text changes are announced through textChanged, which runs
 * onChange.
 */
#include "forms/edits.h"

#include "core/display_format.h"
#include "core/format_settings.h"
#include "core/text_util.h"
#include "core/utf8.h"
#include "forms/forms_error.h"
#include "forms/utf.h"

namespace dlv::forms {

// ---- Edit

void Edit::setText(std::string text) {
  wholeSelected_ = false;
  // Equal text ends here, so onChange does not run for it.
  if (text == text_) return;
  text_ = std::move(text);
  textChanged();
}

void Edit::textChanged() {
  if (onChange) onChange(*this);
}

char32_t Edit::applyCase(char32_t ch) const {
  if (charCase_ == CharCase::Upper) return upperChar(ch);
  if (charCase_ == CharCase::Lower) return lowerChar(ch);
  return ch;
}

void Edit::handleChar(char32_t ch) {
  // The first key replaces the whole selection: Backspace stops at the empty text, a character
  // goes on to be added to it.
  if (wholeSelected_ && (ch == 8 || ch >= 32)) {
    wholeSelected_ = false;
    if (!beforeUserChange()) return;
    Edit::setText({});
    if (ch == 8) return;
  }
  std::u32string t = toUtf32(text());
  if (ch == 8) {
    if (t.empty() || !beforeUserChange()) return;
    t = toUtf32(text());  // the data set may have reloaded the text
    if (t.empty()) return;
    t.pop_back();
  } else {
    if (ch < 32) return;
    // Counts code points, not bytes: with a limit of 3, "aéb" is full though it takes 4 bytes. 0
    // means no limit.
    if (maxLength_ > 0 && static_cast<int>(t.size()) >= maxLength_) return;
    if (!beforeUserChange()) return;
    t = toUtf32(text());
    t.push_back(applyCase(ch));
  }
  Edit::setText(toUtf8(t));
}

void Edit::userClear() {
  if (text().empty() || !beforeUserChange()) return;
  Edit::setText({});
}

// ---- MaskEdit

void MaskEdit::setEditMask(std::string mask) {
  // Taken before the mask is replaced, because text() reads through the current one.
  const std::string before = text();
  maskText_ = std::move(mask);
  masked_ = MaskedText(EditMask(maskText_));
  if (masked()) {
    masked_.assign(before);
    storeText(masked_.text());
  }
}

std::string MaskEdit::text() const { return masked() ? masked_.text() : Edit::text(); }

std::string MaskEdit::editText() const { return masked() ? masked_.editText() : Edit::text(); }

void MaskEdit::setText(std::string text) {
  if (!masked()) {
    Edit::setText(std::move(text));
    return;
  }
  const std::string before = masked_.text();
  masked_.assign(text);
  storeText(masked_.text());
  // Compared after masking, so input that the mask reduces to the same text announces nothing.
  if (masked_.text() != before) textChanged();
}

void MaskEdit::handleChar(char32_t ch) {
  if (!masked()) {
    Edit::handleChar(ch);
    return;
  }
  if (ch == 8) {
    if (masked_.empty() || !beforeUserChange()) return;
    masked_.backspace();
  } else {
    if (ch < 32) return;
    if (maxLength() > 0 && static_cast<int>(codePointCount(masked_.text())) >= maxLength()) return;
    // Tried on a copy, so a character the mask refuses does not put a record into edit. The real
    // text is typed into only after beforeUserChange, which may have reloaded it.
    MaskedText trial = masked_;
    if (!trial.type(applyCase(ch)) || !beforeUserChange()) return;
    masked_.type(applyCase(ch));
  }
  storeText(masked_.text());
  textChanged();
}

void MaskEdit::userClear() {
  if (!masked()) {
    Edit::userClear();
    return;
  }
  if (masked_.empty() || !beforeUserChange()) return;
  masked_.clear();
  storeText({});
  textChanged();
}

// ---- DateEdit

bool isBlankDateText(std::string_view text) {
  // An unfilled mask such as "  /  /    " counts as blank, and so does an empty text.
  for (char c : text)
    if (c != ' ' && c != '/') return false;
  return true;
}

void checkDateText(std::string_view text, std::string_view editorName) {
  // Blank passes, so a date may be left out.
  if (isBlankDateText(text)) return;
  const std::string t = trim(text);
  if (!textToDate(t)) throw FormsError("'" + t + "' não é uma data válida (" + std::string(editorName) + ")");
}

DateEdit::DateEdit() { setEditMask(kDateEditMask); }

std::optional<DateTime> DateEdit::date() const {
  // None stands for a blank text and for an unreadable one alike; checkValidDate tells them apart.
  if (empty()) return std::nullopt;
  return textToDate(trim(text()));
}

void DateEdit::setDate(std::optional<DateTime> date) {
  setText(date ? formatDateTime(formatSettings().shortDateFormat, *date) : std::string());
}

bool DateEdit::empty() const { return isBlankDateText(text()); }

void DateEdit::checkValidDate() const { checkDateText(text(), name()); }

void DateEdit::doExit() {
  // A throw here comes before MaskEdit::doExit, so the exit step does not run for an invalid date.
  if (validateOnExit) checkValidDate();
  MaskEdit::doExit();
}

}  // namespace dlv::forms
