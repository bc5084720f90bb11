// House controls and small routines on top of forms: the grid column finder, the date editors
// with their validity check, and the rich-text format bar.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/date_time.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/grid.h"

namespace dlv::house {

// The index of the grid's column bound to `fieldName` (letter case as the grid compares it),
// -1 when no column shows the field.
int IndiceCol(const forms::DBGrid& grid, std::string_view fieldName);

// Enables or disables every control hosted directly by the container (the forms routine).
using forms::SetChildEnabled;

// The text of the refusal of a date that does not exist, as CheckValidDate shows it.
std::string invalidDateText(std::string_view text);

// TDateEditPlus: a date editor (forms::DateEdit, typed as dd/mm/yyyy in pt-BR). CheckValidDate
// refuses a text that is neither empty nor a valid date: the focus is put (or kept) on the
// editor and the refusal shown with MensErro, which ends the handler. It runs by itself when
// the editor is left, before the screen's exit step; a refused exit keeps the focus here.
class TDateEditPlus : public forms::DateEdit {
 public:
  TDateEditPlus() { validateOnExit = false; }
  // None for an empty or invalid text.
  std::optional<DateTime> getDate() const { return date(); }
  void CheckValidDate();
  void doExit() override;
};

// TDBDateEditPlus: a data-aware date editor on a date field. getDate reads the typed text;
// setDate writes the field (putting the data set into edit state first, as a typed change
// would). The date check runs on exit before the text is written into the field. A data-aware
// editor types through its field's edit mask: a field without one gets the date mask when the
// editor is entered.
class TDBDateEditPlus : public forms::DBEdit {
 public:
  TDBDateEditPlus();
  std::optional<DateTime> getDate() const;
  // Throws std::logic_error naming the editor when it has no field to write.
  void setDate(std::optional<DateTime> date);
  void CheckValidDate();
  void doEnter() override;
  void doExit() override;

 private:
  bool emptyText() const;
};

// The actions of the format bar's buttons, in the bar's order.
enum class FormatAction {
  Cut,
  Copy,
  Paste,
  Undo,
  FontName,
  FontSize,
  Bold,
  Italic,
  Underline,
  AlignLeft,
  AlignCenter,
  AlignRight,
  Bullets,
  Color
};

// TFormatPanel: the rich-text format bar. Its buttons (owned and hosted by the bar, so
// SetChildEnabled on the bar enables them all) are, in order: sbtRecortar (hidden: cut is not
// offered), sbtCopiar, sbtColar, sbtVoltar, cbbFonte, cbbTamanho, sbtNegrito, sbtItalico,
// sbtSublinhado, sbtEsquerda, sbtCentro, sbtDireita, sbtNumerador, sbtCores. SetRichEdit
// attaches the editor the actions apply to; the rendering layer, which owns the selection and
// the character formats, performs them through onAction. A click without an editor does nothing.
class TFormatPanel : public forms::Panel {
 public:
  TFormatPanel();
  void SetRichEdit(forms::DBRichEdit* editor) { editor_ = editor; }
  forms::DBRichEdit* richEdit() const { return editor_; }
  std::function<void(forms::DBRichEdit&, FormatAction)> onAction;

 private:
  void apply(FormatAction action);
  forms::DBRichEdit* editor_ = nullptr;
};

}  // namespace dlv::house
