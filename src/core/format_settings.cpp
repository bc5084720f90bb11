/*
 * Both presets start from the member defaults, which are the Brazilian ones, so enUS() overrides
 * only what differs.
 */
#include "core/format_settings.h"

namespace dlv {

FormatSettings FormatSettings::ptBR() { return FormatSettings{}; }

FormatSettings FormatSettings::enUS() {
  FormatSettings s;
  s.thousandSeparator = ',';
  s.decimalSeparator = '.';
  s.shortDateFormat = "mm/dd/yyyy";
  return s;
}

FormatSettings& formatSettings() {
  static FormatSettings settings;
  return settings;
}

}  // namespace dlv
