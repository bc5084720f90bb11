/*
 * Builds the host's settings in layers: the defaults of the struct, then the settings file, then
 * the command line, the later one winning. saveSettings() writes under the keys that
 * loadSettings() reads, so what one start used becomes the starting point of the next. The report
 * directory is stored as configured and resolved separately by reportDirectoryToUse(), so an empty
 * value keeps following the program's own default.
 */
#include "host_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <stdexcept>

namespace dlv::host {

HostSettings loadSettings(const QStringList& arguments) {
  HostSettings s;
  // QSettings picks its file from the organization and application names, so both must be set on
  // the application before this runs.
  QSettings file;
  // The struct's own value is the fallback for a missing key, which keeps the defaults in one
  // place, the header.
  s.serverHost = file.value("server/host", QString::fromStdString(s.serverHost)).toString().toStdString();
  s.serverPort = file.value("server/port", s.serverPort).toInt();
  s.database = file.value("database", QString()).toString().toStdString();
  s.reportDirectory =
      file.value("reports", QString::fromStdString(s.reportDirectory)).toString().toStdString();
  s.serviceCodePicture =
      file.value("picture", QString::fromStdString(s.serviceCodePicture)).toString().toStdString();
  s.locale = file.value("locale", QString::fromStdString(s.locale)).toString().toStdString();
  s.operatorCode = file.value("login/operator", QString()).toString().toStdString();
  s.branch = file.value("login/branch", QString()).toString().toStdString();

  for (int i = 1; i < arguments.size(); ++i) {
    const QString a = arguments[i];
    // Moves i onto the value it returns, so the loop's own step then goes to the next option. Call
    // it once per option.
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size())
        throw std::invalid_argument("option " + a.toStdString() + " needs a value");
      return arguments[++i].toStdString();
    };
    if (a == "--server") {
      const std::string v = value();
      // The last colon separates the port, so a host may hold colons itself: "::1:21120" gives
      // host "::1" and port 21120.
      const auto colon = v.rfind(':');
      if (colon == std::string::npos) throw std::invalid_argument("--server takes HOST:PORT, not " + v);
      s.serverHost = v.substr(0, colon);
      const std::string port = v.substr(colon + 1);
      bool ok = false;
      s.serverPort = QString::fromStdString(port).toInt(&ok);
      if (!ok || s.serverPort <= 0 || s.serverPort > 65535)
        throw std::invalid_argument("bad port in --server " + v);
    } else if (a == "--db") {
      s.database = value();
    } else if (a == "--reports") {
      s.reportDirectory = value();
    } else if (a == "--picture") {
      s.serviceCodePicture = value();
    } else if (a == "--locale") {
      s.locale = value();
      if (s.locale != "pt-BR" && s.locale != "en-US")
        throw std::invalid_argument("--locale takes pt-BR or en-US");
    } else if (a == "--operator") {
      s.operatorCode = value();
    } else if (a == "--branch") {
      s.branch = value();
    } else if (a == "--fixed-branch") {
      // Not written by saveSettings(), so it has to be given at each start.
      s.branchFixed = true;
    } else {
      throw std::invalid_argument("unknown option " + a.toStdString());
    }
  }
  // Checked after both sources, so a database saved by an earlier start is enough.
  if (s.database.empty())
    throw std::invalid_argument("no host database: give --db (a SQLite file or a PostgreSQL connection)");
  return s;
}

void saveSettings(const HostSettings& s) {
  QSettings file;
  file.setValue("server/host", QString::fromStdString(s.serverHost));
  file.setValue("server/port", s.serverPort);
  file.setValue("database", QString::fromStdString(s.database));
  file.setValue("reports", QString::fromStdString(s.reportDirectory));
  file.setValue("picture", QString::fromStdString(s.serviceCodePicture));
  file.setValue("locale", QString::fromStdString(s.locale));
  file.setValue("login/operator", QString::fromStdString(s.operatorCode));
  file.setValue("login/branch", QString::fromStdString(s.branch));
}

std::string defaultReportDirectory() {
  const QDir installed(QCoreApplication::applicationDirPath() + "/../share/dlv/reports");
  // canonicalPath() removes the ".." but returns an empty string for a missing directory, hence
  // the test first. The fallback path is fixed at build time.
  if (installed.exists()) return installed.canonicalPath().toStdString();
  return DLV_REPORT_DIR;
}

std::string reportDirectoryToUse(const std::string& configured) {
  // The empty string is tested on its own because QDir takes an empty path as the current
  // directory, which would pass exists().
  if (!configured.empty() && QDir(QString::fromStdString(configured)).exists()) return configured;
  return defaultReportDirectory();
}

QString usage() {
  return QStringLiteral(
      "dlv-host [--server HOST:PORT] --db DATABASE [--reports DIR] [--picture MASK] [--locale pt-BR|en-US]\n"
      "         [--operator CODE] [--branch CODE] [--fixed-branch]\n"
      "The desktop host of the delivery module. Settings not given are read from the settings file,\n"
      "and what was used is saved there for the next start. --reports names the directory of the\n"
      "report definitions (default: the ones that come with the program).");
}

}  // namespace dlv::host
