// The host's login: operator, password and branch, checked by the application server, which
// opens the session every connection of the module then shares.
#pragma once

#include <QDialog>

#include "rpc/net_connection.h"

class QLineEdit;
class QLabel;

namespace dlv::host {

class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  LoginDialog(rpc::TNetConnection& connection, const std::string& operatorCode, const std::string& branch,
              QWidget* parent = nullptr);
  std::string operatorCode() const;
  std::string branch() const;

 private:
  void tryLogin();
  rpc::TNetConnection& connection_;
  QLineEdit* operator_;
  QLineEdit* password_;
  QLineEdit* branch_;
  QLabel* status_;
};

}  // namespace dlv::host
