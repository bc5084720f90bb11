// The user's number and date conventions, as the screens show and read values.
// One process-wide setting, changed at login (or by a test) before screens are built.
#pragma once

#include <string>

namespace dlv {

struct FormatSettings {
  char thousandSeparator = '.';
  char decimalSeparator = ',';
  std::string shortDateFormat = "dd/mm/yyyy";  // also the order in which dates are typed
  std::string longTimeFormat = "hh:nn:ss";

  static FormatSettings ptBR();
  static FormatSettings enUS();  // "1,234.50", "mm/dd/yyyy"
};

FormatSettings& formatSettings();

}  // namespace dlv
