/*
 * Asks for operator, password and branch and closes with success only after the server has
 * accepted the login. The OK button leads to tryLogin, which checks the entries, connects if
 * needed and logs in; a failure is shown in the dialog, which stays open for another attempt.
 * After acceptance the caller reads the operator and the branch back through the accessors.
 */
#include "login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/house_routines.h"

namespace dlv::host {

LoginDialog::LoginDialog(rpc::TNetConnection& connection, const std::string& operatorCode,
                         const std::string& branch, QWidget* parent)
    : QDialog(parent), connection_(connection) {
  setWindowTitle(tr("Entrar"));
  operator_ = new QLineEdit(QString::fromStdString(operatorCode));
  password_ = new QLineEdit;
  password_->setEchoMode(QLineEdit::Password);
  branch_ = new QLineEdit(QString::fromStdString(branch));
  branch_->setMaxLength(4);
  status_ = new QLabel;
  status_->setStyleSheet("color: #a00000");
  auto* form = new QFormLayout;
  form->addRow(tr("Operador"), operator_);
  form->addRow(tr("Senha"), password_);
  form->addRow(tr("Filial"), branch_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Installing the layout on the dialog makes the dialog the parent of the widgets created above,
  // so Qt deletes them with it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(status_);
  layout->addWidget(buttons);
  (operatorCode.empty() ? operator_ : password_)->setFocus();
}

std::string LoginDialog::operatorCode() const { return operator_->text().trimmed().toStdString(); }
std::string LoginDialog::branch() const { return Ajusta(branch_->text().toStdString(), 4); }

void LoginDialog::tryLogin() {
  if (operatorCode().empty() || password_->text().isEmpty() || branch().empty()) {
    status_->setText(tr("Informe operador, senha e filial."));
    return;
  }
  try {
    // A refused login can leave the connection open, so a further attempt connects only when it
    // has to.
    if (!connection_.connected()) connection_.connect();
    connection_.login(operatorCode(), password_->text().toStdString());
    password_->clear();
    accept();
  } catch (const std::exception& e) {
    // The server's refusal says why (wrong password, unknown operator, unreachable server).
    password_->clear();
    status_->setText(QString::fromStdString(e.what()));
  }
}

}  // namespace dlv::host
