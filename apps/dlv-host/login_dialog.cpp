/*
 * Asks for operator, password and branch, and closes as accepted only once the branch lookup and
 * the server login have both gone through. tryLogin() does the work when the OK button is pressed;
 * a refusal or an exception becomes text in the status line, and the dialog stays open for another
 * try. Callers read operatorCode() and branch() after exec(), which return the same adjusted
 * values that were checked.
 */
#include "login_dialog.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>
#include <stdexcept>

#include "core/house_routines.h"
#include "core/user_text.h"
#include "qt/layouts.h"
#include "rpc/errors.h"

namespace dlv::host {

namespace {

// The server's refusals of a login start with this; anything else it says is not the user's fault.
constexpr std::string_view kLoginRefused = "login refused";

}  // namespace

// Keeps references to the connection and the host database, so both must outlive the dialog. A
// layout that lacks a needed widget makes it throw. The focus starts on the password when the
// operator is already known.
LoginDialog::LoginDialog(rpc::TNetConnection& connection, db::Connection& hostDatabase,
                         const std::string& operatorCode, const std::string& branch, Mode mode,
                         QWidget* parent)
    : QDialog(parent), connection_(connection), hostDatabase_(hostDatabase) {
  setWindowTitle(mode == Mode::Login ? tr("Entrar") : tr("Entrar de novo"));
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
  // Accepting goes through tryLogin(), not straight to accept(), so the button alone cannot close
  // the dialog as logged in.
  connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  status_->setWordWrap(true);  // a long refusal wraps instead of widening the dialog
  // The host window does not read operator and branch back after a renewed login, so a change here
  // would leave the house login values out of step with the session.
  operator_->setReadOnly(mode == Mode::LoginAgain);
  branch_->setReadOnly(mode == Mode::LoginAgain);
  auto* layout = new QVBoxLayout(this);
  if (mode == Mode::LoginAgain) {
    auto* intro = new QLabel(tr("A sessão no servidor terminou. Informe a senha para continuar."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
  }
  layout->addWidget(body);
  for (QLineEdit* edit : {operator_, password_, branch_}) edit->installEventFilter(this);
  setFixedWidth(std::max(340, sizeHint().width()));
  (operatorCode.empty() ? operator_ : password_)->setFocus();
}

std::string LoginDialog::operatorCode() const { return operator_->text().trimmed().toStdString(); }
// The lookup in branchExists() and the caller both use this adjusted form, so the branch that was
// checked is the one that is kept.
std::string LoginDialog::branch() const { return Ajusta(branch_->text().toStdString(), 4); }
QString LoginDialog::status() const { return status_->text(); }

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
  // A click or Tab into a filled field selects its text, so what is typed replaces it.
  if (event->type() == QEvent::FocusIn) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Focus set by code has another reason and is left out; tryLogin() selects the branch text
    // itself.
    if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
      // The cast holds because the constructor installs this filter on the three line edits only.
      auto* edit = static_cast<QLineEdit*>(watched);
      // Delayed until the current event is done, since the mouse press that brought the focus
      // would otherwise clear the selection. With edit as context, the call is dropped if the
      // field is destroyed first.
      QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool LoginDialog::branchExists() {
  const auto rows = hostDatabase_.query("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :CDFILIAL",
                                        {{"CDFILIAL", Variant(branch())}});
  return !rows.rows.empty();
}

void LoginDialog::tryLogin() {
  if (operatorCode().empty() || password_->text().isEmpty() || branch_->text().trimmed().isEmpty()) {
    status_->setText(tr("Informe operador, senha e filial."));
    return;
  }
  try {
    // The branch comes before the server, so an unknown one opens no session. The password is kept
    // in this case, as only the branch needs correcting; the other outcomes clear it.
    if (!branchExists()) {
      status_->setText(tr("Filial %1 não cadastrada.").arg(QString::fromStdString(branch())));
      branch_->setFocus(Qt::OtherFocusReason);
      branch_->selectAll();
      return;
    }
    // A failed try may leave the link open, and the next try then reuses it.
    if (!connection_.connected()) connection_.connect();
    connection_.login(operatorCode(), password_->text().toStdString());
    password_->clear();
    accept();
  } catch (const rpc::ServerError& e) {
    password_->clear();
    std::cerr << "dlv-host: login: " << e.what() << "\n";
    // Only the start of the text decides, so the server may add details after it. substr() stops
    // at the end of a shorter message.
    const bool refused = std::string_view(e.what()).substr(0, kLoginRefused.size()) == kLoginRefused;
    status_->setText(refused ? tr("Operador ou senha inválidos.")
                             : tr("O servidor não aceitou a entrada agora. Tente de novo em instantes."));
  } catch (const std::exception& e) {
    password_->clear();
    std::cerr << "dlv-host: login: " << e.what() << "\n";
    status_->setText(QString::fromStdString(userText(e)));
  }
}

}  // namespace dlv::host
