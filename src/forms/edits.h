// Single-line editors.
// - Edit: text with maximum length, character case and read-only; its change step runs on every
//   change of its text, typed or set by code (setting the same text is no change).
// - MaskEdit: an Edit with an edit mask (mask.h); typed characters go to the next position the
//   mask leaves open and are refused when they do not fit it.
// - DateEdit: a MaskEdit for dates in the user's short date format; leaving it with a text that
//   is no date is refused with an error.
// Typing is modelled at the end of the text (the caret stays at the end), as the scenarios type.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "forms/control.h"
#include "forms/mask.h"

namespace dlv::forms {

enum class CharCase { Normal, Upper, Lower };

class Edit : public Control {
 public:
  Edit() { setColor(clWindow); }
  std::string text() const override { return text_; }
  virtual void setText(std::string text);
  void clear() { setText({}); }

  int maxLength() const { return maxLength_; }
  void setMaxLength(int n) { maxLength_ = n; }
  CharCase charCase() const { return charCase_; }
  void setCharCase(CharCase c) { charCase_ = c; }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on) { readOnly_ = on; }
  // Shown in place of each character (a password editor); the text itself is kept as typed.
  char32_t passwordChar() const { return passwordChar_; }
  void setPasswordChar(char32_t c) { passwordChar_ = c; }

  std::function<void(Control&)> onChange;

  // Selects the whole text from code: the next typed character or Backspace replaces it. Any
  // change of the text ends the selection.
  void selectAll() { wholeSelected_ = !text_.empty(); }
  bool wholeSelected() const { return wholeSelected_; }

  void handleChar(char32_t ch) override;
  void userClear() override;

 protected:
  // A user's change is about to happen; false refuses it (a read-only editor). Data-aware
  // editors put their data set into edit state here.
  virtual bool beforeUserChange() { return !readOnly_; }
  // The text changed (typed or set): runs the change step.
  virtual void textChanged();
  char32_t applyCase(char32_t ch) const;
  // Stores a text without the change step (a data-aware editor showing its field).
  void storeText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
  int maxLength_ = 0;
  CharCase charCase_ = CharCase::Normal;
  bool readOnly_ = false;
  char32_t passwordChar_ = 0;
  bool wholeSelected_ = false;
};

class MaskEdit : public Edit {
 public:
  const std::string& editMask() const { return maskText_; }
  void setEditMask(std::string mask);

  // With a mask: the typed characters (literals too when the mask keeps them), up to the last
  // filled position; the blank stands for an empty position before it.
  std::string text() const override;
  // What the editor shows: every position, empty ones as the mask's blank.
  std::string editText() const;
  void setText(std::string text) override;

  void handleChar(char32_t ch) override;
  void userClear() override;

 private:
  bool masked() const { return !masked_.mask().empty(); }
  std::string maskText_;
  MaskedText masked_;
};

// The mask of date editors, and the checks they share.
inline constexpr const char* kDateEditMask = "!99/99/9999;1; ";
bool isBlankDateText(std::string_view text);  // nothing but blanks and separators
// Throws FormsError naming the editor when the text is neither blank nor a date.
void checkDateText(std::string_view text, std::string_view editorName);

class DateEdit : public MaskEdit {
 public:
  DateEdit();
  std::optional<DateTime> date() const;  // none for an empty or invalid text
  void setDate(std::optional<DateTime> date);
  bool empty() const;  // nothing typed but blanks and separators
  // Throws FormsError with the user's message when the text is not empty and no valid date.
  void checkValidDate() const;
  bool validateOnExit = true;
  void doExit() override;
};

}  // namespace dlv::forms
