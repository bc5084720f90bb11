/*
 * Translates between the forms layer's conventions and Qt's, in both colour, keyboard and file
 * filter handling. Colours resolve against the palette passed in, so system colours follow the
 * active theme. A key event is read in two independent ways: as a virtual key with its modifiers,
 * or as the single character it types. Filter strings are parsed into entries first, and both the
 * full Qt list and the lookup of one entry format them through the same helper, so their texts
 * match.
 */
#include "qt/convert.h"

#include <QStringList>

namespace dlv::qt {

QColor toQColor(const forms::Color& color, const QPalette& palette) {
  if (!color.isSystem()) return QColor(color.red(), color.green(), color.blue());
  switch (color.system()) {
    case forms::SystemColor::InfoBk:
      return palette.color(QPalette::ToolTipBase);
    case forms::SystemColor::Highlight:
      return palette.color(QPalette::Highlight);
    case forms::SystemColor::HighlightText:
      return palette.color(QPalette::HighlightedText);
    case forms::SystemColor::Window:
      return palette.color(QPalette::Base);
    case forms::SystemColor::WindowText:
      return palette.color(QPalette::Text);
    case forms::SystemColor::BtnFace:
      return palette.color(QPalette::Button);
    case forms::SystemColor::BtnText:
      return palette.color(QPalette::ButtonText);
  }
  // Reached only by a system colour that no case handles.
  return palette.color(QPalette::Base);
}

// Relies on Qt's letter, digit and function key codes being consecutive: Key_C gives 'A' + 2 = 67,
// and Key_F5 gives vk::F1 + 4. A result of 0 means no equivalent, which toKeyStroke turns into
// nullopt.
int toVirtualKey(int qtKey) {
  namespace vk = forms::vk;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return vk::F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::Return;
    case Qt::Key_Escape:
      return vk::Escape;
    case Qt::Key_Space:
      return vk::Space;
    case Qt::Key_PageUp:
      return vk::Prior;
    case Qt::Key_PageDown:
      return vk::Next;
    case Qt::Key_End:
      return vk::End;
    case Qt::Key_Home:
      return vk::Home;
    case Qt::Key_Left:
      return vk::Left;
    case Qt::Key_Up:
      return vk::Up;
    case Qt::Key_Right:
      return vk::Right;
    case Qt::Key_Down:
      return vk::Down;
    case Qt::Key_Insert:
      return vk::Insert;
    case Qt::Key_Delete:
      return vk::Delete;
    default:
      return 0;
  }
}

std::optional<forms::KeyStroke> toKeyStroke(const QKeyEvent& event) {
  const int code = toVirtualKey(event.key());
  if (code == 0) return std::nullopt;
  forms::KeyStroke stroke;
  stroke.key = code;
  const auto mods = event.modifiers();
  // Qt reports Shift+Tab as Key_Backtab, which toVirtualKey folds into Tab, so Shift is set here
  // to keep the backward direction.
  stroke.shift.shift = mods.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
  stroke.shift.ctrl = mods.testFlag(Qt::ControlModifier);
  stroke.shift.alt = mods.testFlag(Qt::AltModifier);
  return stroke;
}

// Returns 0 when the event types nothing usable: a Ctrl or Alt combination, no text, or more than
// one character.
char32_t typedChar(const QKeyEvent& event) {
  const auto mods = event.modifiers();
  if (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::AltModifier)) return 0;
  const QString text = event.text();
  if (text.isEmpty()) return 0;
  // Counting in UCS-4 makes a character outside the basic plane one unit rather than a surrogate
  // pair.
  const auto ucs = text.toUcs4();
  if (ucs.size() != 1) return 0;
  const char32_t ch = ucs.front();
  // Drops control characters and DEL, so Enter, which arrives as 13, is not taken as typed text.
  return ch >= 32 && ch != 127 ? ch : 0;
}

namespace {

struct FilterEntry {
  QString description;
  QString patterns;
};

// Reads description and pattern pairs separated by '|': "Text|*.txt;*.log|All|*.*" gives two
// entries, the first with the patterns "*.txt *.log", spaced as Qt expects.
std::vector<FilterEntry> parseFilter(std::string_view classicFilter) {
  const QStringList parts = toQ(classicFilter).split(QLatin1Char('|'));
  std::vector<FilterEntry> out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out.push_back({parts[i].trimmed(), patterns.simplified()});
  }
  // A lone description without patterns: all files.
  if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty())
    out.push_back({parts.back().trimmed(), "*"});
  return out;
}

QString entryText(const FilterEntry& e) {
  QString desc = e.description;
  // Drop the description's own trailing "(...)" so the patterns appear once, where Qt looks for them.
  if (desc.endsWith(QLatin1Char(')'))) {
    const qsizetype open = desc.lastIndexOf(QLatin1Char('('));
    if (open >= 0) {
      // Remembers whether a space stood before the bracket, so "Text (*.txt)" keeps its space and
      // "Text(*.txt)" gains none.
      const bool spaced = open > 0 && desc[open - 1] == QLatin1Char(' ');
      desc = desc.left(open);
      if (spaced) desc = desc.trimmed() + QLatin1Char(' ');
    }
  }
  // A description that was only "(*.txt)" is empty by now, so the patterns stand in and the result
  // is "*.txt (*.txt)".
  if (desc.trimmed().isEmpty()) desc = e.patterns + QLatin1Char(' ');
  return desc + QLatin1Char('(') + e.patterns + QLatin1Char(')');
}

}  // namespace

QString toQtFilter(std::string_view classicFilter) {
  QStringList out;
  for (const auto& e : parseFilter(classicFilter)) out << entryText(e);
  return out.join(QStringLiteral(";;"));
}

QString qtFilterAt(std::string_view classicFilter, int filterIndex) {
  const auto entries = parseFilter(classicFilter);
  // The index counts from 1, so 1 is the first entry; 0, negatives and values past the end give an
  // empty string.
  if (filterIndex < 1 || filterIndex > static_cast<int>(entries.size())) return {};
  return entryText(entries[static_cast<std::size_t>(filterIndex - 1)]);
}

}  // namespace dlv::qt
