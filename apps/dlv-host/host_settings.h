// The host's settings: one file in the platform's usual place (QSettings), each value overridden
// by the command line. The module reads none of its own.
#pragma once

#include <QStringList>
#include <string>

namespace dlv::host {

struct HostSettings {
  std::string serverHost = "127.0.0.1";
  int serverPort = 21120;
  std::string database;  // host database (lookups): a SQLite path or a PostgreSQL connection string
  // Empty, or a directory that does not exist: the one installed with the program
  // (defaultReportDirectory).
  std::string reportDirectory;
  std::string serviceCodePicture = "999.999;0;_";
  std::string locale = "pt-BR";
  std::string operatorCode;  // pre-filled in the login dialog
  std::string branch;
  bool branchFixed = false;
};

// Reads the settings file, then the command line (--server HOST:PORT, --db, --reports, --picture,
// --locale, --operator, --branch, --fixed-branch). Throws std::invalid_argument naming a bad option.
HostSettings loadSettings(const QStringList& arguments);
void saveSettings(const HostSettings& settings);
// The report definitions shipped with the program: <program dir>/../share/dlv/reports when
// installed, else the source tree's reports/ it was built from.
std::string defaultReportDirectory();
// The directory reports are read from: `configured` when it exists, else the default.
std::string reportDirectoryToUse(const std::string& configured);
QString usage();

}  // namespace dlv::host
