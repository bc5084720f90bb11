/*
 * Checks typed dates and turns the use of a formatting tool into a command for the attached
 * rich-text editor. Both date editors run their check before the base class's exit step; a refused
 * text gets the focus and an error, and the handler is aborted, so the base step does not run. The
 * format bar builds its tools from one table, wires each to a command carrying its action, and
 * sends them all through apply, which drops them until both an editor and onAction are set.
 */
#include "house/controls.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/display_format.h"
#include "core/house_routines.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/form.h"
#include "house/messages.h"

namespace dlv::house {
namespace {

forms::Dialogs& dialogsOf(const forms::Control& control) {
  forms::Form* f = control.form();
  // Without a form there is no dialogs seam to show anything through, so the control is named in
  // an exception instead of a null pointer being followed.
  if (!f) throw std::logic_error("Control '" + control.name() + "' belongs to no form");
  return f->dialogs();
}

// Blanks and separators alone count as nothing typed.
bool onlyBlanks(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '/') return false;
  return true;
}

void refuseDate(forms::Control& editor, const std::string& text) {
  // The focus must move before the message: MensErro is told to abort, so nothing after it would
  // run. An editor that already has the focus or cannot take it is left alone.
  if (!editor.focused() && editor.canFocus()) editor.setFocus();
  MensErro(dialogsOf(editor), invalidDateText(trimBlanks(text)), true);
}

}  // namespace

int IndiceCol(const forms::DBGrid& grid, std::string_view fieldName) { return grid.columnIndex(fieldName); }

std::string invalidDateText(std::string_view text) {
  return "'" + std::string(text) + "' não é uma data válida.";
}

// ---- TDateEditPlus

void TDateEditPlus::CheckValidDate() {
  if (empty()) return;
  if (!textToDate(trimBlanks(text()))) refuseDate(*this, text());
}

void TDateEditPlus::doExit() {
  CheckValidDate();
  DateEdit::doExit();
}

// ---- TDBDateEditPlus

constexpr const char* kDateMask = "!99/99/9999;1; ";

TDBDateEditPlus::TDBDateEditPlus() { setEditMask(kDateMask); }

void TDBDateEditPlus::doEnter() {
  // The mask has to be on the field before the base enter step runs; a mask the field already
  // carries is kept.
  if (Field* f = field(); f && f->editMask.empty()) f->editMask = kDateMask;
  DBEdit::doEnter();
}

// A masked text such as "  /  /    " is not an empty string, yet it has to count as no date here.
bool TDBDateEditPlus::emptyText() const { return onlyBlanks(text()); }

std::optional<DateTime> TDBDateEditPlus::getDate() const {
  if (emptyText()) return std::nullopt;
  return textToDate(trimBlanks(text()));
}

void TDBDateEditPlus::setDate(std::optional<DateTime> date) {
  Field* f = field();
  if (!f) throw std::logic_error("Date editor '" + name() + "' has no field to write the date into");
  ClientDataSet& rows = f->dataSet();
  // A data set that is already being edited is not put into edit state a second time.
  if (!rows.editing()) rows.edit();
  if (date) {
    f->setAsDateTime(*date);
  } else {
    f->clear();
  }
}

void TDBDateEditPlus::CheckValidDate() {
  if (emptyText()) return;
  if (!textToDate(trimBlanks(text()))) refuseDate(*this, text());
}

void TDBDateEditPlus::doExit() {
  CheckValidDate();
  DBEdit::doExit();
}

void TDBDateEditPlus::textChanged() {
  DBEdit::textChanged();
  dressDate();
}

// Works from the whole text after each change, so a date that stops being valid while it is typed
// loses its colour and its hint again.
void TDBDateEditPlus::dressDate() {
  const std::optional<DateTime> date = emptyText() ? std::nullopt : textToDate(trimBlanks(text()));
  setFontColor(date && validDateColor ? *validDateColor : forms::clWindowText);
  // The day number indexes the names directly, 0 being the first. Without a date the reference
  // binds to a temporary empty string, which lives until the function ends.
  const std::string& day = date ? dayNames[static_cast<std::size_t>(date->dayOfWeek())] : std::string();
  setHint(day);
}

void TDBDateEditPlus::updateRecord() {
  // Only a text the user has changed is checked, so a post does not refuse one that was left
  // untouched.
  if (modified()) CheckValidDate();
  DBEdit::updateRecord();
}

// ---- TFormatPanel

namespace {

// The bar's tools, in its order: the one place of their names, hints and captions.
struct FormatTool {
  const char* name;
  const char* hint;
  FormatAction action;
  const char* caption;  // what the button shows; the others show drawn glyphs
};
// The constructor creates the controls in this order and tools_ keeps it, so moving a row moves
// the tool.
constexpr FormatTool kFormatTools[] = {
    {"sbtRecortar", "Recortar", FormatAction::Cut, ""},
    {"sbtCopiar", "Copiar", FormatAction::Copy, ""},
    {"sbtColar", "Colar", FormatAction::Paste, ""},
    {"sbtVoltar", "Voltar", FormatAction::Undo, ""},
    {"cbbFonte", "Fonte", FormatAction::FontName, ""},
    {"cbbTamanho", "Tamanho", FormatAction::FontSize, ""},
    {"sbtNegrito", "Negrito", FormatAction::Bold, "N"},
    {"sbtItalico", "Itálico", FormatAction::Italic, "I"},
    {"sbtSublinhado", "Sublinhado", FormatAction::Underline, "S"},
    {"sbtEsquerda", "Alinhar à esquerda", FormatAction::AlignLeft, ""},
    {"sbtCentro", "Alinhar centralizado", FormatAction::AlignCenter, ""},
    {"sbtDireita", "Alinhar à direita", FormatAction::AlignRight, ""},
    {"sbtNumerador", "Numerador", FormatAction::Bullets, ""},
    {"sbtCores", "Cores", FormatAction::Color, ""},
};
constexpr const char* kFontSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                      "20", "22", "24", "26", "28", "36", "48", "72"};

bool isBox(FormatAction action) {
  return action == FormatAction::FontName || action == FormatAction::FontSize;
}

// A size as the user types it: digits with at most one decimal mark, a comma (the Portuguese
// way) or a point; none for anything else or for a size that is not positive.
std::optional<double> pointsOf(std::string_view typed) {
  const std::string text = trimBlanks(typed);
  std::string number;
  bool mark = false;
  bool digit = false;
  // "10,5" becomes "10.5", the only decimal mark std::from_chars reads; "1.234,5" is refused at
  // its second mark and "-3" at its sign.
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
      number += c;
    } else if ((c == ',' || c == '.') && !mark) {
      mark = true;
      number += '.';
    } else {
      return std::nullopt;
    }
  }
  // A lone "," gets through the loop without being a number.
  if (!digit) return std::nullopt;
  double points = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), points);
  // The parse must use up the whole text without overflowing, and "0,0" is refused here because
  // zero is not positive.
  if (error != std::errc() || end != number.data() + number.size() || !(points > 0)) return std::nullopt;
  return points;
}

}  // namespace

TFormatPanel::TFormatPanel() {
  for (const FormatTool& tool : kFormatTools) {
    const FormatAction action = tool.action;
    forms::Control* c = nullptr;
    if (isBox(action)) {
      auto& box = make<FormatBox>(tool.name);
      box.setStyle(forms::ComboStyle::DropDown);
      // The action is captured by value because the loop's variable is gone by the time the box
      // changes.
      box.onChange = [this, action](forms::Control& changed) { applyBox(action, changed.text()); };
      if (action == FormatAction::FontName) fontBox_ = &box;
      if (action == FormatAction::FontSize)
        for (const char* size : kFontSizes) box.addItem(size);
      c = &box;
    } else {
      auto& button = make<forms::SpeedButton>(tool.name);
      button.setCaption(tool.caption);
      button.onClick = [this, action](forms::Control&) { apply(FormatCommand{action, {}, 0}); };
      c = &button;
    }
    c->setHint(tool.hint);
    c->setParent(this);
    // The tool is hidden but still registered below, so actionOf also answers for it.
    if (action == FormatAction::Cut) c->setVisible(false);
    tools_.emplace_back(c, action);
  }
}

void TFormatPanel::setFontNames(const std::vector<std::string>& families) {
  // The text is saved before the items are cleared and put back last, so that rebuilding the list
  // cannot change what the box shows.
  const std::string text = fontBox_->text();
  fontBox_->clearItems();
  for (const std::string& family : families) fontBox_->addItem(family);
  fontBox_->setText(text);
}

std::optional<FormatAction> TFormatPanel::actionOf(const forms::Control& tool) const {
  // Tools are matched by address, so a control of another bar is not taken for one of these even
  // when the names are equal.
  for (const auto& [control, action] : tools_)
    if (control == &tool) return action;
  return std::nullopt;
}

void TFormatPanel::applyBox(FormatAction action, const std::string& text) {
  if (action == FormatAction::FontName) {
    if (!trimBlanks(text).empty()) apply(FormatCommand{action, text, 0});
  } else if (const auto points = pointsOf(text)) {
    apply(FormatCommand{action, {}, *points});
  }
}

void TFormatPanel::apply(const FormatCommand& command) {
  if (editor_ && onAction) onAction(*editor_, command);
}

}  // namespace dlv::house
