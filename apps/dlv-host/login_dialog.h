// The host's login: operator, password and branch, checked by the application server (operator
// and password) and the host database (the branch must exist), which opens the session every
// connection of the module then shares. The same dialog logs in again when that session was lost
// (the server stopped and came back): operator and branch stay as they were, only the password is
// asked. Every refusal is worded for the user; the server's own text goes to the log.
#pragma once

#include <QDialog>

#include "db/connection.h"
#include "rpc/net_connection.h"

class QLineEdit;
class QLabel;

namespace dlv::host {

class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Login, LoginAgain };
  LoginDialog(rpc::TNetConnection& connection, db::Connection& hostDatabase, const std::string& operatorCode,
              const std::string& branch, Mode mode = Mode::Login, QWidget* parent = nullptr);
  std::string operatorCode() const;
  std::string branch() const;
  // The refusal shown, "" when none.
  QString status() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tryLogin();
  bool branchExists();
  rpc::TNetConnection& connection_;
  db::Connection& hostDatabase_;
  QLineEdit* operator_;
  QLineEdit* password_;
  QLineEdit* branch_;
  QLabel* status_;
};

}  // namespace dlv::host
