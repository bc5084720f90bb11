/*
 * Adds house behaviour to the form controls: date editors that refuse impossible dates, and a
 * format bar that forwards its clicks. Both date editors share one refusal, refuseDate, and call
 * it from doExit ahead of the inherited exit step, so an exception from the message stops the
 * exit. The format bar changes no text itself; each of its controls passes a FormatAction to
 * apply, which hands it to onAction with the attached editor.
 */
#include "house/controls.h"

#include <stdexcept>
#include <string>

#include "core/display_format.h"
#include "core/house_routines.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/form.h"
#include "house/messages.h"

namespace dlv::house {
namespace {

// Messages are shown through the owning form, so a control outside any form cannot report and
// throws instead.
forms::Dialogs& dialogsOf(const forms::Control& control) {
  forms::Form* f = control.form();
  if (!f) throw std::logic_error("Control '" + control.name() + "' belongs to no form");
  return f->dialogs();
}

// Blanks and separators alone count as nothing typed.
bool onlyBlanks(std::string_view text) {
  // Makes an untouched date mask such as "  /  /    " count as empty.
  for (char c : text)
    if (c != ' ' && c != '/') return false;
  return true;
}

// The focus is set first, because MensErro called with true ends the handler and nothing after it
// would run.
void refuseDate(forms::Control& editor, const std::string& text) {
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
  // Must come before the inherited exit: a refused date throws here and the base step is skipped.
  CheckValidDate();
  DateEdit::doExit();
}

// ---- TDBDateEditPlus

constexpr const char* kDateMask = "!99/99/9999;1; ";

TDBDateEditPlus::TDBDateEditPlus() { setEditMask(kDateMask); }

void TDBDateEditPlus::doEnter() {
  // A mask the field already has is kept. The date mask is stored on the field itself, not on this
  // editor, and it is set before the inherited step so that editing starts with it.
  if (Field* f = field(); f && f->editMask.empty()) f->editMask = kDateMask;
  DBEdit::doEnter();
}

bool TDBDateEditPlus::emptyText() const { return onlyBlanks(text()); }

std::optional<DateTime> TDBDateEditPlus::getDate() const {
  // An unfilled mask and an impossible date such as 31/02/2024 both give none; CheckValidDate is
  // what tells them apart.
  if (emptyText()) return std::nullopt;
  return textToDate(trimBlanks(text()));
}

void TDBDateEditPlus::setDate(std::optional<DateTime> date) {
  Field* f = field();
  if (!f) throw std::logic_error("Date editor '" + name() + "' has no field to write the date into");
  ClientDataSet& rows = f->dataSet();
  // Calls edit() only when needed, so a row already being edited is left in its current state.
  if (!rows.editing()) rows.edit();
  if (date) {
    f->setAsDateTime(*date);
  } else {
    f->clear();
  }
}

void TDBDateEditPlus::CheckValidDate() {
  // Uses emptyText() because the mask can leave its separators in a text where nothing was typed.
  if (emptyText()) return;
  if (!textToDate(trimBlanks(text()))) refuseDate(*this, text());
}

void TDBDateEditPlus::doExit() {
  // The inherited exit writes the text into the field, so the check has to stop a bad date before
  // that.
  CheckValidDate();
  DBEdit::doExit();
}

// ---- TFormatPanel

TFormatPanel::TFormatPanel() {
  struct Tool {
    const char* name;
    const char* hint;
    FormatAction action;
    bool combo;
  };
  // The order of this table is the order in which the controls are made. The last member selects a
  // combo box, which reports through onChange, instead of a button with onClick.
  static const Tool tools[] = {
      {"sbtRecortar", "Recortar", FormatAction::Cut, false},
      {"sbtCopiar", "Copiar", FormatAction::Copy, false},
      {"sbtColar", "Colar", FormatAction::Paste, false},
      {"sbtVoltar", "Voltar", FormatAction::Undo, false},
      {"cbbFonte", "Fonte", FormatAction::FontName, true},
      {"cbbTamanho", "Tamanho", FormatAction::FontSize, true},
      {"sbtNegrito", "Negrito", FormatAction::Bold, false},
      {"sbtItalico", "Itálico", FormatAction::Italic, false},
      {"sbtSublinhado", "Sublinhado", FormatAction::Underline, false},
      {"sbtEsquerda", "Alinhar à esquerda", FormatAction::AlignLeft, false},
      {"sbtCentro", "Alinhar centralizado", FormatAction::AlignCenter, false},
      {"sbtDireita", "Alinhar à direita", FormatAction::AlignRight, false},
      {"sbtNumerador", "Numerador", FormatAction::Bullets, false},
      {"sbtCores", "Cores", FormatAction::Color, false},
  };
  for (const Tool& tool : tools) {
    const FormatAction action = tool.action;
    forms::Control* c = nullptr;
    if (tool.combo) {
      auto& combo = make<forms::ComboBox>(tool.name);
      combo.onChange = [this, action](forms::Control&) { apply(action); };
      c = &combo;
    } else {
      auto& button = make<forms::SpeedButton>(tool.name);
      button.onClick = [this, action](forms::Control&) { apply(action); };
      c = &button;
    }
    c->setHint(tool.hint);
    c->setParent(this);
    // The cut button is still created, so code that looks it up by name finds it; it is only
    // hidden.
    if (action == FormatAction::Cut) c->setVisible(false);
  }
}

// Both are read at click time, so the editor can be attached, swapped or detached with a null
// pointer after the bar is built.
void TFormatPanel::apply(FormatAction action) {
  if (editor_ && onAction) onAction(*editor_, action);
}

}  // namespace dlv::house
