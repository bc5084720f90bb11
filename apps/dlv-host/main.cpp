// dlv-host: the desktop host. Reads its settings, logs the operator in on the application server,
// fills the house login values and opens the main window from which the delivery module is used.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <iostream>

#include "core/format_settings.h"
#include "db/connection.h"
#include "host_settings.h"
#include "host_window.h"
#include "house/login.h"
#include "login_dialog.h"
#include "qt/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("dlv");
  QApplication::setApplicationName("dlv-host");
  if (app.arguments().contains("--help")) {
    std::cout << dlv::host::usage().toStdString() << "\n";
    return 0;
  }
  dlv::host::HostSettings settings;
  try {
    settings = dlv::host::loadSettings(app.arguments());
  } catch (const std::exception& e) {
    std::cerr << "dlv-host: " << e.what() << "\n" << dlv::host::usage().toStdString() << "\n";
    return 2;
  }
  dlv::formatSettings() =
      settings.locale == "en-US" ? dlv::FormatSettings::enUS() : dlv::FormatSettings::ptBR();
  // Qt's own buttons and dialogs speak the locale's language; the screens name their own captions.
  const auto qtTexts = dlv::qt::installQtTranslations(settings.locale);
  if (!qtTexts) std::cerr << "dlv-host: no Qt translation for " << settings.locale << "\n";

  std::unique_ptr<dlv::db::Connection> hostDatabase;
  try {
    hostDatabase = dlv::db::openConnection(settings.database);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "dlv-host",
                          QString::fromStdString(std::string("Host database: ") + e.what()));
    return 1;
  }

  dlv::rpc::TNetConnection session("Dlv25200.rdmManuDelivery");
  session.BeforeConnect = [&](dlv::rpc::TNetConnection& c) {
    c.setHost(settings.serverHost);
    c.setPort(static_cast<std::uint16_t>(settings.serverPort));
  };
  dlv::host::LoginDialog login(session, *hostDatabase, settings.operatorCode, settings.branch);
  if (login.exec() != QDialog::Accepted) return 0;

  auto& values = dlv::house::login();
  values.operatorCode = login.operatorCode();
  values.branch = login.branch();
  values.branchFixed = settings.branchFixed;
  values.serverUrl = settings.serverHost;
  values.serverPort = settings.serverPort;
  values.serviceCodePicture = settings.serviceCodePicture;
  values.reportDirectory = dlv::host::reportDirectoryToUse(settings.reportDirectory);
  try {
    const auto rows = hostDatabase->query("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = :CDOPERADOR",
                                          {{"CDOPERADOR", dlv::Variant(values.operatorCode)}});
    if (!rows.rows.empty()) values.operatorName = rows.value(0, "NMOPERADOR").toText();
  } catch (const std::exception& e) {
    std::cerr << "dlv-host: operator name not read: " << e.what() << "\n";
  }
  settings.operatorCode = values.operatorCode;
  settings.branch = values.branch;
  dlv::host::saveSettings(settings);

  dlv::host::HostWindow window(std::move(hostDatabase), session);
  // The layout's size, as far as the screen's free area allows.
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize frame(16, 40);  // the window manager's frame and title bar
  window.resize(window.size().boundedTo(room.size() - frame));
  window.move(room.topLeft());
  if (room.width() <= 800 || room.height() <= 600) window.setWindowState(Qt::WindowMaximized);
  window.show();
  return app.exec();
}
