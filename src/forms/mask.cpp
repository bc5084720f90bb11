/*
 * Turns a mask text into a list of slots and uses it to fill, store and show values. The EditMask
 * constructor splits the text into sections and builds one slot per literal or editable position;
 * accept() judges a character against a slot. MaskedText holds one cell per slot, where 0 means
 * empty, and works out its typing position from the last filled cell rather than keeping a cursor.
 * FormatMaskText works straight from the slots without testing whether characters fit.
 */
#include "forms/mask.h"

#include "forms/utf.h"

namespace dlv::forms {
namespace {

// Splits off the ";save;blank" sections from the end; a mask character may itself be an
// escaped ';' ("\;"), which is not a separator.
void splitSections(std::u32string_view all, std::u32string& mask, std::u32string& save,
                   std::u32string& blank) {
  std::vector<std::size_t> seps;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == U'\\') {
      ++i;
      continue;
    }
    if (all[i] == U';') seps.push_back(i);
  }
  // The last two separators count, so an earlier unescaped ';' stays in the mask: "0;0;1;_" gives
  // the mask "0;0". Sections that are absent stay empty, and the constructor then keeps its
  // defaults.
  if (seps.size() >= 2) {
    const std::size_t a = seps[seps.size() - 2];
    const std::size_t b = seps.back();
    mask = all.substr(0, a);
    save = all.substr(a + 1, b - a - 1);
    blank = all.substr(b + 1);
  } else if (seps.size() == 1) {
    mask = all.substr(0, seps[0]);
    save = all.substr(seps[0] + 1);
  } else {
    mask = all;
  }
}

}  // namespace

EditMask::EditMask(std::string_view text) {
  std::u32string mask, save, blank;
  splitSections(toUtf32(text), mask, save, blank);
  if (!save.empty()) saveLiterals_ = save[0] != U'0';
  if (!blank.empty()) blank_ = blank[0];
  Case current = Case::Keep;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char32_t c = mask[i];
    Slot slot;
    slot.caseMode = current;
    switch (c) {
      // Case marks and '!' continue past the push_back, so they take no slot and do not shift the
      // positions of the slots after them.
      case U'>':
        current = Case::Upper;
        continue;
      case U'<':
        if (i + 1 < mask.size() && mask[i + 1] == U'>') {
          current = Case::Keep;
          ++i;
        } else {
          current = Case::Lower;
        }
        continue;
      case U'!':
        continue;
      case U'\\':
        if (i + 1 < mask.size()) slot.literal = mask[++i];
        break;
      case U'L':
        slot = {Kind::Letter, true, current, 0};
        break;
      case U'l':
        slot = {Kind::Letter, false, current, 0};
        break;
      case U'A':
        slot = {Kind::AlphaNum, true, current, 0};
        break;
      case U'a':
        slot = {Kind::AlphaNum, false, current, 0};
        break;
      case U'C':
        slot = {Kind::Any, true, current, 0};
        break;
      case U'c':
        slot = {Kind::Any, false, current, 0};
        break;
      case U'0':
        slot = {Kind::Digit, true, current, 0};
        break;
      case U'9':
        slot = {Kind::Digit, false, current, 0};
        break;
      case U'#':
        slot = {Kind::DigitSign, false, current, 0};
        break;
      case U'_':
        slot.literal = U' ';
        break;
      default:
        slot.literal = c;
        break;
    }
    slots_.push_back(slot);
  }
}

int EditMask::editableCount() const {
  int n = 0;
  for (const Slot& s : slots_)
    if (s.kind != Kind::Literal) ++n;
  return n;
}

std::optional<char32_t> EditMask::accept(std::size_t slot, char32_t ch) const {
  if (slot >= slots_.size()) return std::nullopt;
  const Slot& s = slots_[slot];
  bool fits = false;
  switch (s.kind) {
    case Kind::Literal:
      return std::nullopt;
    case Kind::Letter:
      fits = isLetter(ch);
      break;
    case Kind::AlphaNum:
      fits = isLetter(ch) || isDigit(ch);
      break;
    case Kind::Any:
      fits = ch >= 32;
      break;
    case Kind::Digit:
      // An optional digit may be typed as a blank; it is stored as a space and so counts as
      // filled, unlike a cell of 0.
      fits = isDigit(ch) || (!s.required && ch == U' ');
      break;
    case Kind::DigitSign:
      fits = isDigit(ch) || ch == U'+' || ch == U'-' || ch == U' ';
      break;
  }
  if (!fits) return std::nullopt;
  if (s.caseMode == Case::Upper) return upperChar(ch);
  if (s.caseMode == Case::Lower) return lowerChar(ch);
  return ch;
}

// cells_ is sized from mask_, not from the moved parameter; this relies on mask_ being declared
// before cells_.
MaskedText::MaskedText(EditMask mask) : mask_(std::move(mask)), cells_(mask_.slots().size(), 0) {}

// Scans all the slots because assign() can leave gaps; with cells 1, 2, empty, 4 the answer is the
// index of the 4.
int MaskedText::lastFilled() const {
  const auto& slots = mask_.slots();
  int last = -1;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].kind != EditMask::Kind::Literal && cells_[i] != 0) last = static_cast<int>(i);
  return last;
}

bool MaskedText::empty() const { return lastFilled() < 0; }

bool MaskedText::type(char32_t ch) {
  const auto& slots = mask_.slots();
  // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): lastFilled() is -1 before the first slot
  std::size_t p = static_cast<std::size_t>(lastFilled() + 1);
  while (p < slots.size() && slots[p].kind == EditMask::Kind::Literal) {
    // With "000.000" and 123 entered, p starts at 3. A typed '.' stores nothing and returns false;
    // a typed 4 skips the literal and lands in cell 4.
    if (slots[p].literal == ch) return false;  // typing the separator steps over it
    ++p;
  }
  if (p >= slots.size()) return false;
  const auto fitted = mask_.accept(p, ch);
  if (!fitted) return false;
  cells_[p] = *fitted;
  return true;
}

bool MaskedText::backspace() {
  // Literals do not count as filled, so after "123.4" two calls remove the 4 and then the 3.
  const int last = lastFilled();
  if (last < 0) return false;
  cells_[static_cast<std::size_t>(last)] = 0;
  return true;
}

void MaskedText::clear() { cells_.assign(mask_.slots().size(), 0); }

void MaskedText::assign(std::string_view value) {
  const std::u32string v = toUtf32(value);
  const auto& slots = mask_.slots();
  clear();
  std::size_t next = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (mask_.saveLiterals()) next = i;
    if (slots[i].kind == EditMask::Kind::Literal) continue;
    if (next >= v.size()) break;
    char32_t c = v[next++];
    // A blank uses up its character but leaves the cell empty, so "12_4" under "000.000;0;_" puts
    // the 4 in cell 4 and text() gives "12_4" again.
    if (c == mask_.blank() || c == 0) continue;
    // A character that does not fit is kept unchanged, so loading a stored value does not drop it.
    if (const auto fitted = mask_.accept(i, c)) c = *fitted;
    cells_[i] = c;
  }
}

std::string MaskedText::text() const {
  const int last = lastFilled();
  const auto& slots = mask_.slots();
  std::u32string out;
  // Stopping at the last filled cell drops trailing literals: 123 under "000.000" gives "123",
  // while 1234 gives "123.4".
  for (int i = 0; i <= last; ++i) {
    const auto& s = slots[static_cast<std::size_t>(i)];
    if (s.kind == EditMask::Kind::Literal) {
      if (mask_.saveLiterals()) out.push_back(s.literal);
    } else {
      const char32_t c = cells_[static_cast<std::size_t>(i)];
      out.push_back(c ? c : mask_.blank());
    }
  }
  return toUtf8(out);
}

std::string MaskedText::editText() const {
  std::u32string out;
  const auto& slots = mask_.slots();
  for (std::size_t i = 0; i < slots.size(); ++i)
    out.push_back(slots[i].kind == EditMask::Kind::Literal ? slots[i].literal
                                                           : (cells_[i] ? cells_[i] : mask_.blank()));
  return toUtf8(out);
}

std::string FormatMaskText(std::string_view maskText, std::string_view value) {
  const EditMask mask(maskText);
  const std::u32string v = toUtf32(value);
  std::u32string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < mask.slots().size(); ++i) {
    const EditMask::Slot& s = mask.slots()[i];
    // A mask that keeps literals expects them in the value: "123456" under "000.000" gives
    // "123.56_", as the 4 sits at the literal's index and is passed over.
    if (mask.saveLiterals()) next = i;
    if (s.kind == EditMask::Kind::Literal) {
      out.push_back(s.literal);
      continue;
    }
    char32_t c = next < v.size() ? v[next] : mask.blank();
    if (next < v.size()) {
      if (s.caseMode == EditMask::Case::Upper) c = upperChar(c);
      if (s.caseMode == EditMask::Case::Lower) c = lowerChar(c);
    }
    out.push_back(c);
    ++next;
  }
  return toUtf8(out);
}

}  // namespace dlv::forms
