#include "login_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/house_routines.h"
#include "qt/layouts.h"

namespace dlv::host {

LoginDialog::LoginDialog(rpc::TNetConnection& connection, const std::string& operatorCode,
                         const std::string& branch, QWidget* parent)
    : QDialog(parent), connection_(connection) {
  setWindowTitle(tr("Entrar"));
  // The fields and their places are the layout's; the dialog finds them by name.
  QWidget* body = qt::loadLayout(QStringLiteral("dlvLogin"), this);
  auto field = [body](const char* name) {
    auto* w = body->findChild<QLineEdit*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(std::string("Layout 'dlvLogin' has no field '") + name + "'");
    return w;
  };
  operator_ = field("edtOperador");
  password_ = field("edtSenha");
  branch_ = field("edtFilial");
  operator_->setText(QString::fromStdString(operatorCode));
  password_->setEchoMode(QLineEdit::Password);
  branch_->setText(QString::fromStdString(branch));
  branch_->setMaxLength(4);
  status_ = body->findChild<QLabel*>(QStringLiteral("lblStatus"));
  auto* buttons = body->findChild<QDialogButtonBox*>(QStringLiteral("btnsLogin"));
  if (!status_ || !buttons)
    throw std::runtime_error("Layout 'dlvLogin' lacks its status line or its buttons");
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(body);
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
