// Edit masks in the classic syntax: "mask;saveLiterals;blank", for example ">aaaa;0; ".
//   >  following characters upper case     <  lower case     <>  no case change
//   L  letter, required    l  letter, optional
//   A  letter or digit, required    a  letter or digit, optional
//   C  any character, required      c  any character, optional
//   0  digit, required    9  digit, optional    #  digit, sign or blank, optional
//   \  the next character is a literal     !  (accepted, no effect here)
//   _  a blank literal; every other character is a literal.
// Second section: '0' keeps the literals out of the text, '1' (the default) keeps them in.
// Third section: the blank shown for an empty position ('_' by default).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dlv::forms {

class EditMask {
 public:
  enum class Kind { Literal, Letter, AlphaNum, Any, Digit, DigitSign };
  enum class Case { Keep, Upper, Lower };
  struct Slot {
    Kind kind = Kind::Literal;
    bool required = false;
    Case caseMode = Case::Keep;
    char32_t literal = 0;
  };

  EditMask() = default;
  explicit EditMask(std::string_view text);

  bool empty() const { return slots_.empty(); }
  const std::vector<Slot>& slots() const { return slots_; }
  bool saveLiterals() const { return saveLiterals_; }
  char32_t blank() const { return blank_; }
  int editableCount() const;

  // The character stored at the slot for a typed one (case applied), or none when it does not fit.
  std::optional<char32_t> accept(std::size_t slot, char32_t ch) const;

 private:
  std::vector<Slot> slots_;
  bool saveLiterals_ = true;
  char32_t blank_ = U'_';
};

// The positions of a masked text as the user fills them, one character at a time at the end.
class MaskedText {
 public:
  MaskedText() = default;
  explicit MaskedText(EditMask mask);
  const EditMask& mask() const { return mask_; }

  // A typed character: goes to the next open position (a typed literal steps over its own
  // position); false when it does not fit or the mask is full.
  bool type(char32_t ch);
  bool backspace();  // empties the last filled position; false when there is none
  void clear();
  // Fills from a stored value: positionally when the mask keeps literals, else in sequence.
  void assign(std::string_view value);

  // The typed characters (literals too when the mask keeps them) up to the last filled position.
  std::string text() const;
  // Every position, empty ones as the blank.
  std::string editText() const;
  bool empty() const;

 private:
  int lastFilled() const;
  EditMask mask_;
  std::vector<char32_t> cells_;  // one per slot, 0 = empty editable position
};

// The standard formatting of a stored value with a mask: each editable position takes the next
// character of the value (with the case of the mask), literals are inserted (or, when the mask
// keeps literals, read from the value at their position), empty positions show the blank.
// FormatMaskText("000.000.000-00;0;_", "12345678901") == "123.456.789-01".
std::string FormatMaskText(std::string_view mask, std::string_view value);

}  // namespace dlv::forms
