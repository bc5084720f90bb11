#include "host_window.h"

#include <QCloseEvent>
#include <QDate>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "core/abort.h"
#include "core/user_text.h"
#include "flights_screen.h"
#include "forms/dispatcher.h"
#include "forms/edits.h"
#include "house/login.h"
#include "login_dialog.h"
#include "module/contracts/host_services.h"
#include "qt/form_binder.h"
#include "qt/layouts.h"

namespace dlv::host {

namespace {
// Travels to the module inside the call parameter and comes back through callerByReference, which
// turns it into the form.
constexpr std::int64_t kFlightsScreenReference = 1;
}

QString hostTitle(const QString& layoutTitle, const house::LoginValues& login) {
  QString who = QString::fromStdString(login.operatorCode);
  if (!login.operatorName.empty() && login.operatorName != login.operatorCode)
    who += QStringLiteral(" (%1)").arg(QString::fromStdString(login.operatorName));
  return QObject::tr("%1 — %2, filial %3 — servidor %4:%5")
      .arg(layoutTitle, who, QString::fromStdString(login.branch), QString::fromStdString(login.serverUrl))
      .arg(login.serverPort);
}

HostWindow::HostWindow(std::unique_ptr<db::Connection> hostDatabase, rpc::TNetConnection& session)
    : hostDatabase_(std::move(hostDatabase)), session_(session), dialogs_(this) {
  // The window's content, title and size are its layout's; the menu is the host's commands.
  QWidget* central = qt::loadLayout(QStringLiteral("dlvHostWindow"), this);
  area_ = central->findChild<QMdiArea*>(QStringLiteral("mdiArea"));
  if (!area_) throw std::runtime_error("Layout 'dlvHostWindow' has no child-window area 'mdiArea'");
  // Who is logged in, and where, is always in sight.
  setWindowTitle(hostTitle(central->windowTitle(), house::login()));
  setCentralWidget(central);
  resize(central->size());
  auto* menu = menuBar()->addMenu(tr("&Delivery"));
  menu->addAction(tr("&Manutenção de Delivery"), QKeySequence(Qt::CTRL | Qt::Key_M), this,
                  &HostWindow::openDeliveryModule);
  menu->addAction(tr("&Vôos Atendidos"), QKeySequence(Qt::CTRL | Qt::Key_V), this, &HostWindow::openFlights);
  menu->addSeparator();
  menu->addAction(tr("&Sair"), QKeySequence::Quit, this, &QWidget::close);

  // The server stopped and came back: its sessions are gone. The operator logs in again with the
  // password; cancelling ends the action that needed the server, silently.
  session_.OnSessionLost = [this](rpc::TNetConnection& connection) {
    const auto& values = house::login();
    LoginDialog again(connection, *hostDatabase_, values.operatorCode, values.branch,
                      LoginDialog::Mode::LoginAgain, this);
    if (again.exec() != QDialog::Accepted) abortSilently();
  };

  module::HostServices services;
  services.dialogs = &dialogs_;
  services.hostDatabase = hostDatabase_.get();
  services.session = &session_;
  services.showChild = [this](forms::Form& form) { showChild(form); };
  services.callerByReference = [this](std::int64_t reference) -> forms::Form* {
    return reference == kFlightsScreenReference ? flights_.get() : nullptr;
  };
  module::setHostServices(std::move(services));
}

// Defined here, where FlightsScreen is a complete type, as the unique_ptr in the header needs to
// destroy it.
HostWindow::~HostWindow() = default;

void HostWindow::closeEvent(QCloseEvent* event) {
  area_->closeAllSubWindows();
  if (!area_->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void HostWindow::showChild(forms::Form& form) {
  // A screen already shown is brought to the front; a new one gets its own child window.
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    if (sub->widget() && sub->widget()->objectName() == QString::fromStdString(form.name())) {
      sub->show();
      area_->setActiveSubWindow(sub);
      return;
    }
  }
  auto* binder = new qt::FormBinder(form, nullptr);
  binders_.push_back(binder);
  binder->window()->setObjectName(QString::fromStdString(form.name()));
  QWidget* window = binder->window();
  const QSize wanted = window->size();
  QMdiSubWindow* sub = area_->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->show();
  // The layout's size with the frame around it, within the free room of the area.
  const QSize frame = sub->size() - window->size();
  const QSize room = area_->viewport()->size();
  sub->resize((wanted + frame).boundedTo(room).expandedTo(sub->minimumSizeHint()));
  // Where the area put it, moved up and left as far as it needs to be seen whole.
  sub->move(std::max(0, std::min(sub->x(), room.width() - sub->width())),
            std::max(0, std::min(sub->y(), room.height() - sub->height())));
  area_->setActiveSubWindow(sub);  // also when another screen's step opened it
}

void HostWindow::callModule(const Variant& param) {
  try {
    IniProc(param);
  } catch (const Abort&) {
    // refused, and already said so (or the user cancelled)
  } catch (const std::exception& e) {
    const std::string shown = userText(e);
    if (shown != e.what()) std::cerr << "dlv-host: " << e.what() << "\n";
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(shown));
  }
  refreshChildren();
}

void HostWindow::refreshChildren() {
  // A QPointer turns null when its binder is destroyed; those entries go before the rest are used.
  std::erase_if(binders_, [](const QPointer<qt::FormBinder>& b) { return b.isNull(); });
  for (const auto& binder : binders_) binder->refresh();
}

void HostWindow::openDeliveryModule() { callModule(Variant()); }

void HostWindow::openFlights() {
  if (!flights_) {
    flights_ = std::make_unique<FlightsScreen>(dialogs_, session_, [this](FlightsScreen&) {
      callModule(Variant(Variant::Array{Variant("PROGRAMA"), Variant(kFlightsScreenReference)}));
    });
    const QDate today = QDate::currentDate();
    flights_->get<forms::DateEdit>("depProxData")
        .setDate(DateTime::fromParts(today.year(), today.month(), today.day()));
  }
  flights_->showLoaded();
  showChild(*flights_);
}

}  // namespace dlv::host
