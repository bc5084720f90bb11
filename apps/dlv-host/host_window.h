// The host's main window: child windows for the screens, a menu that opens the delivery module
// (from the menu, or from the flights screen with the chosen flight), and the services the module
// is handed (dialogs, host database, the logged-in session, child windows, calling screens).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "db/connection.h"
#include "house/login.h"
#include "qt/qt_dialogs.h"
#include "rpc/net_connection.h"

class QMdiArea;

namespace dlv::forms {
class Form;
}
namespace dlv::qt {
class FormBinder;
}

namespace dlv::host {

class FlightsScreen;

// The main window's title: the layout's, then who is logged in, at which branch, on which server
// ("Delivery — ANA (Ana Lúcia), filial 0001 — servidor 127.0.0.1:21120").
QString hostTitle(const QString& layoutTitle, const house::LoginValues& login);

class HostWindow : public QMainWindow {
  Q_OBJECT
 public:
  HostWindow(std::unique_ptr<db::Connection> hostDatabase, rpc::TNetConnection& session);
  ~HostWindow() override;

  void openDeliveryModule();
  void openFlights();

 protected:
  // Quitting closes every child window first, each with its own question about work not yet
  // stored; one that stays open keeps the host open.
  void closeEvent(QCloseEvent* event) override;

 private:
  void showChild(forms::Form& form);
  void callModule(const Variant& param);
  // The module changes its screens outside the widgets' own actions (creation, activation):
  // their widgets are brought up to date after each entry call.
  void refreshChildren();

  std::unique_ptr<db::Connection> hostDatabase_;
  rpc::TNetConnection& session_;
  qt::QtDialogs dialogs_;
  QMdiArea* area_;
  std::unique_ptr<FlightsScreen> flights_;
  std::vector<QPointer<qt::FormBinder>> binders_;
};

}  // namespace dlv::host
