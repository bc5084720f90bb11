/*
 * Binds an edit, a label, a navigator and a rich-text editor to a data set through a FieldLink,
 * which hands the data set's events to the editors. A user's change in an editor first passes
 * beforeUserChange, which brings the data set into edit state, and then sets modified_;
 * updateRecord writes the content into the field later, on exit or on an UpdateData event. While
 * it writes, writing_ shuts out the events the write itself raises, and modified_ keeps a reload
 * from replacing unsaved typing. The navigator keeps no record state and asks the data set each
 * time.
 */
#include "forms/db_controls.h"

#include <array>

#include "core/display_format.h"
#include "core/text_util.h"
#include "forms/dialogs.h"
#include "forms/flag_guard.h"
#include "forms/form.h"
#include "forms/forms_error.h"
#include "forms/richtext/rtf.h"
#include "forms/utf.h"

namespace dlv::forms {
namespace {

// A true result also means that link.dataSet() is not null, which enterEdit relies on when it
// dereferences it.
bool canModify(const FieldLink& link) {
  const Field* f = link.field();
  return f && !f->readOnly && link.active();
}

// Makes sure the data set edits before a user's change; a before-edit refusal goes on.
bool enterEdit(const FieldLink& link) {
  if (!canModify(link)) return false;
  ClientDataSet* ds = link.dataSet();
  if (!ds->editing()) ds->edit();
  // The state is read again after edit(), so the caller goes on only if the data set really edits
  // now.
  return ds->editing();
}

}  // namespace

// ---- DBEdit

DBEdit::DBEdit() : link_([this](DataSetEvent e, Field* f) { dataEvent(e, f); }) {}

void DBEdit::showField() {
  const Field* f = field();
  // Held while the text is replaced, so that textChanged does not take the field's own value for
  // the user's typing.
  FlagGuard guard(loading_);
  std::string value;
  if (f) {
    // The field's own mask wins over the default. It is set before the text, because setText lays
    // the value through whichever mask is current.
    const std::string& mask = f->editMask.empty() ? defaultMask_ : f->editMask;
    if (editMask() != mask) setEditMask(mask);
    if (f->type() == FieldType::String && f->size() > 0) setMaxLength(f->size());
    value = focused() ? f->editText() : f->displayText();
  }
  setText(std::move(value));
  modified_ = false;
}

void DBEdit::dataEvent(DataSetEvent event, Field* changed) {
  if (writing_) return;
  switch (event) {
    case DataSetEvent::UpdateData:
      updateRecord();
      break;
    case DataSetEvent::FieldChanged:
      // Unlike the cases below, a change of the bound field itself replaces even pending typing.
      if (changed && changed == field()) showField();
      break;
    case DataSetEvent::RecordChanged:
      // A change of another field of the record keeps what is being typed here.
      if (!(modified_ && link_.editing())) showField();
      break;
    case DataSetEvent::StateChanged:
    case DataSetEvent::DataSetChanged:
      // Once the data set no longer edits, pending typing is given up and the field's value shown.
      if (!(modified_ && link_.editing())) showField();
      break;
  }
}

bool DBEdit::beforeUserChange() {
  // Tested first, so that a key in a read-only editor never puts the record into edit.
  if (readOnly()) return false;
  return enterEdit(link_);
}

void DBEdit::textChanged() {
  // Text set from code while the data set only browses stays unmodified, so updateRecord will not
  // write it.
  if (!loading_ && link_.editing()) modified_ = true;
  MaskEdit::textChanged();
}

void DBEdit::updateRecord() {
  if (!modified_) return;
  Field* f = field();
  if (!f) return;
  {
    // Without the guard, the FieldChanged event of this write would reload the text in the middle
    // of it.
    FlagGuard guard(writing_);
    f->setEditText(text());
  }
  // Reached only when the field took the text; if setEditText throws, the text stays pending.
  modified_ = false;
}

void DBEdit::reset() { showField(); }

void DBEdit::setDefaultEditMask(std::string mask) {
  defaultMask_ = std::move(mask);
  if (!field() || field()->editMask.empty()) setEditMask(defaultMask_);
}

void DBEdit::doEnter() {
  // Reloading swaps the display text for the edit text; pending typing is left alone.
  if (!modified_) showField();
  MaskEdit::doEnter();
}

void DBEdit::doExit() {
  // Must come before showField, which clears modified_ and would lose the typing. If the field
  // refuses the text, the error leaves here and the exit step does not run.
  updateRecord();
  showField();
  MaskEdit::doExit();
}

void DBEdit::handleChar(char32_t ch) {
  // Escape drops the typed text only; the data set stays in edit state.
  if (ch == 27) {
    if (modified_) reset();
    return;
  }
  MaskEdit::handleChar(ch);
}

// ---- DBDateEdit

DBDateEdit::DBDateEdit() { setDefaultEditMask(kDateEditMask); }

bool DBDateEdit::empty() const { return isBlankDateText(text()); }

std::optional<DateTime> DBDateEdit::date() const {
  if (empty()) return std::nullopt;
  return textToDate(trim(text()));
}

void DBDateEdit::checkValidDate() const { checkDateText(text(), name()); }

void DBDateEdit::doExit() {
  // Checked before DBEdit::doExit writes the text, so a refused date leaves the field as it was.
  checkValidDate();
  DBEdit::doExit();
}

// ---- DBText

std::string DBText::text() const {
  // Read from the field on every call, so there is no copy to refresh.
  const Field* f = link_.field();
  return f && link_.active() ? f->displayText() : std::string();
}

// ---- DBNavigator

namespace {
// Indexed by NavButton, so order and count must follow the enum. The names also serve as the
// default hints.
constexpr std::array<const char*, 9> kNavNames{"First",  "Prior", "Next", "Last",  "Insert",
                                               "Delete", "Edit",  "Post", "Cancel"};
}

const char* navButtonName(NavButton button) { return kNavNames[static_cast<std::size_t>(button)]; }

std::optional<NavButton> navButtonByName(std::string_view name) {
  // "nbNext" becomes "Next" and gives index 2; a bare "nb" is too short to be stripped.
  if (name.size() > 2 && (name.substr(0, 2) == "nb" || name.substr(0, 2) == "NB")) name = name.substr(2);
  for (std::size_t i = 0; i < kNavNames.size(); ++i)
    if (equalsIgnoreCase(name, kNavNames[i])) return static_cast<NavButton>(i);
  return std::nullopt;
}

DBNavigator::DBNavigator() {
  for (std::size_t i = 0; i < hints_.size(); ++i) hints_[i] = kNavNames[i];
}

bool DBNavigator::buttonVisible(NavButton b) const {
  // One bit per button, set when hidden, so 0 shows them all. Insert is number 4 and uses bit 16.
  return (hidden_ & (1u << static_cast<unsigned>(b))) == 0;
}

void DBNavigator::setButtonVisible(NavButton b, bool on) {
  const unsigned bit = 1u << static_cast<unsigned>(b);
  hidden_ = on ? hidden_ & ~bit : hidden_ | bit;
}

bool DBNavigator::buttonEnabled(NavButton b) const {
  if (!effectiveEnabled() || !buttonVisible(b)) return false;
  const ClientDataSet* ds = link_.dataSet();
  if (!ds || !ds->active()) return false;
  switch (b) {
    case NavButton::First:
    case NavButton::Prior:
      return !ds->bof();
    case NavButton::Next:
    case NavButton::Last:
      return !ds->eof();
    case NavButton::Insert:
      return true;
    case NavButton::Delete:
      return !ds->isEmpty();
    case NavButton::Edit:
      // Edit and the Post/Cancel pair exclude each other: the first needs a data set that is not
      // editing, the others one that is.
      return !ds->editing();
    case NavButton::Post:
    case NavButton::Cancel:
      return ds->editing();
  }
  return false;
}

void DBNavigator::press(NavButton b) {
  if (!buttonEnabled(b))
    throw FormsError("Button " + std::string(navButtonName(b)) + " of navigator '" + name() +
                     "' is disabled or hidden");
  // An exception from this step, such as Abort, leaves before the data set is touched.
  if (beforeAction) beforeAction(*this, b);
  ClientDataSet& ds = *link_.dataSet();
  switch (b) {
    case NavButton::First:
      ds.first();
      break;
    case NavButton::Prior:
      ds.prior();
      break;
    case NavButton::Next:
      ds.next();
      break;
    case NavButton::Last:
      ds.last();
      break;
    case NavButton::Insert:
      ds.insert();
      break;
    case NavButton::Delete:
      if (confirmDelete) {
        Form* f = form();
        if (!f) throw FormsError("Navigator '" + name() + "' is on no form");
        // Index 0 is "OK"; with another answer neither the deletion nor onClick runs.
        if (f->dialogs().question(kConfirmDeleteText, confirmDeleteButtons()) != 0) return;
      }
      ds.remove();
      break;
    case NavButton::Edit:
      ds.edit();
      break;
    case NavButton::Post:
      ds.post();
      break;
    case NavButton::Cancel:
      ds.cancel();
      break;
  }
  if (onClick) onClick(*this, b);
}

// ---- DBRichEdit

DBRichEdit::DBRichEdit() : link_([this](DataSetEvent e, Field* f) { dataEvent(e, f); }) {
  setColor(clWindow);
}

void DBRichEdit::changed(bool byUser) {
  if (byUser || link_.editing()) modified_ = true;
  // An empty document is kept as an empty string, not as RTF without content, so that updateRecord
  // can tell it and clear the field.
  rich_ = doc_.paragraphs.empty() ? std::string() : richtext::writeRtf(doc_);
  if (onChange) onChange(*this);
}

void DBRichEdit::setRichText(std::string_view rich) {
  doc_ = richtext::readDocument(rich);
  changed(false);
}

void DBRichEdit::setDocument(richtext::Document doc) {
  doc_ = std::move(doc);
  changed(false);
}

void DBRichEdit::setPlainText(std::string_view plain) {
  doc_ = richtext::fromPlainText(plain);
  changed(false);
}

void DBRichEdit::showField() {
  const Field* f = field();
  // Set directly instead of through changed(), so a load neither counts as a change nor runs
  // onChange.
  rich_ = f && link_.active() ? f->asString() : std::string();
  doc_ = rich_.empty() ? richtext::Document{} : richtext::readDocument(rich_);
  modified_ = false;
}

void DBRichEdit::dataEvent(DataSetEvent event, Field* changedField) {
  if (writing_) return;
  switch (event) {
    case DataSetEvent::UpdateData:
      updateRecord();
      break;
    case DataSetEvent::FieldChanged:
      if (changedField && changedField == field()) showField();
      break;
    default:
      if (!(modified_ && link_.editing())) showField();
      break;
  }
}

void DBRichEdit::updateRecord() {
  if (!modified_) return;
  Field* f = field();
  if (!f) return;
  {
    FlagGuard guard(writing_);
    if (rich_.empty())
      f->clear();
    else
      f->setAsString(rich_);
  }
  modified_ = false;
}

void DBRichEdit::doExit() {
  // No reload follows as in DBEdit, since the content shown does not depend on the focus.
  updateRecord();
  Control::doExit();
}

bool DBRichEdit::beforeUserChange() {
  if (readOnly_) return false;
  return enterEdit(link_);
}

void DBRichEdit::handleChar(char32_t ch) {
  // Of the control characters only Backspace, Tab and Enter pass.
  if (ch == 27 || (ch < 32 && ch != 8 && ch != 9 && ch != 13)) return;
  // Tested before beforeUserChange, so Backspace in an empty document does not start an edit.
  if (ch == 8 && doc_.paragraphs.empty()) return;
  if (!beforeUserChange()) return;
  auto& paragraphs = doc_.paragraphs;
  if (ch == 8) {
    richtext::Paragraph& last = paragraphs.back();
    while (!last.runs.empty() && last.runs.back().text.empty()) last.runs.pop_back();
    if (last.runs.empty()) {
      paragraphs.pop_back();  // the line break before an empty paragraph
    } else {
      // Shortened as UTF-32, so a whole code point goes and not one byte of it.
      std::u32string t = toUtf32(last.runs.back().text);
      t.pop_back();
      last.runs.back().text = toUtf8(t);
      // With the emptied run goes its format; the next character typed takes that of the run
      // before it.
      if (t.empty()) last.runs.pop_back();
    }
  } else if (ch == 13) {
    richtext::Paragraph next;
    if (!paragraphs.empty()) next.alignment = paragraphs.back().alignment;
    paragraphs.push_back(next);
  } else {
    if (paragraphs.empty()) paragraphs.emplace_back();
    richtext::Paragraph& last = paragraphs.back();
    // A paragraph without runs, as after Enter, starts in the default format.
    const richtext::CharFormat format = last.runs.empty() ? richtext::CharFormat{} : last.runs.back().format;
    last.append(toUtf8(ch), format);
  }
  changed(true);
}

void DBRichEdit::userClear() {
  if (doc_.paragraphs.empty() || !beforeUserChange()) return;
  doc_ = {};
  changed(true);
}

}  // namespace dlv::forms
