// House controls and small routines on top of forms: the grid column finder, the date editors
// with their validity check, and the rich-text format bar.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/grid.h"

namespace dlv::house {

// The background of an editor the user must fill before the screen goes on.
inline constexpr forms::Color kRequiredFieldColor = forms::clInfoBk;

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
  // What the editor shows of a valid date: its text in this colour (none: the usual one) and the
  // name of its week day as the hint (Sunday first; empty names: no hint).
  std::optional<forms::Color> validDateColor;
  std::array<std::string, 7> dayNames;
  std::optional<DateTime> getDate() const;
  // Throws std::logic_error naming the editor when it has no field to write.
  void setDate(std::optional<DateTime> date);
  void CheckValidDate();
  void doEnter() override;
  void doExit() override;
  // A half-typed date refused as on leaving, also when a post asks for the text first.
  void updateRecord() override;

 protected:
  void textChanged() override;

 private:
  bool emptyText() const;
  void dressDate();
};

// The actions of the format bar's tools, in the bar's order.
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

// A box of the format bar (font name, size): like the bar's buttons it leaves the focus in the editor.
class FormatBox : public forms::ComboBox {
 public:
  bool takesFocus() const override { return false; }
};

// What a tool asks of the editor; for the boxes, the font family or the size in points.
struct FormatCommand {
  FormatAction action;
  std::string fontName;  // FontName
  double points = 0;     // FontSize
};

// TFormatPanel: the rich-text format bar, the one place of its tools, their hints, captions,
// items and visibility. Its tools (owned and hosted by the bar, so SetChildEnabled on the bar
// enables them all) are, in order: sbtRecortar (hidden: cut is not offered), sbtCopiar, sbtColar,
// sbtVoltar, cbbFonte, cbbTamanho, sbtNegrito ("N"), sbtItalico ("I"), sbtSublinhado ("S"),
// sbtEsquerda, sbtCentro, sbtDireita, sbtNumerador, sbtCores; the buttons are speed buttons, the
// two boxes FormatBoxes taking free text. SetRichEdit attaches the editor the tools act on; the
// rendering layer, which owns the selection and the character formats, performs the commands
// through onAction. A tool used without an editor or without onAction does nothing; so does a
// font box left empty, or a size box whose text is no positive number ("10,5" and "10.5" are
// 10.5 points).
class TFormatPanel : public forms::Panel {
 public:
  TFormatPanel();
  void SetRichEdit(forms::DBRichEdit* editor) { editor_ = editor; }
  forms::DBRichEdit* richEdit() const { return editor_; }
  // The font families the platform offers become the font box's items (only the rendering layer
  // knows them); the box keeps its text.
  void setFontNames(const std::vector<std::string>& families);
  // Which action a tool control of this bar performs; none for a control that is no tool of it.
  std::optional<FormatAction> actionOf(const forms::Control& tool) const;
  std::function<void(forms::DBRichEdit&, const FormatCommand&)> onAction;

 private:
  void apply(const FormatCommand& command);
  void applyBox(FormatAction action, const std::string& text);
  forms::DBRichEdit* editor_ = nullptr;
  FormatBox* fontBox_ = nullptr;
  std::vector<std::pair<const forms::Control*, FormatAction>> tools_;
};

}  // namespace dlv::house
