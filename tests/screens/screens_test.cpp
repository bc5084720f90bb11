// Every screen and dialog as its users see it, in each of its pages, on a 1024x768 screen and on a
// 640x480 one: the layout check passes, and a picture of each is written below the build tree
// (screens/<screen>-<page>-<screen size>.png) to be looked at.
#include "qt/keywords.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <memory>
#include <string>

#include "core/data_packet.h"
#include "db/connection.h"
#include "flights_screen.h"
#include "forms/data_set_component.h"
#include "forms/edits.h"
#include "forms/page_control.h"
#include "forms/scenario/scenario_runner.h"
#include "host_window.h"
#include "house/autoriza.h"
#include "house/padrao_grid.h"
#include "login_dialog.h"
#include "module/dialogs/Cli_dlv25201.h"
#include "module/dialogs/Cli_dlv25202.h"
#include "module/screen/Cli_dlv25200.h"
#include "qt/form_binder.h"
#include "qt/help_window.h"
#include "qt/qt_dialogs.h"
#include "qt/show_form.h"
#include "scenario_host/module_host.h"
#include "screens/layout_check.h"

namespace dlv::qt {
namespace {

QApplication& app() {
  static QApplication* instance = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "screens_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// The room a screen gets: on a 1024x768 screen, a child window of the host (below the window's
// title and the host's menu) at the size its layout opens with; on a 640x480 screen, the whole
// child-window area, where the main screen opens maximised.
struct ScreenSize {
  const char* name;
  QSize room;
};
const ScreenSize kScreens[] = {{"1024x768", QSize(1000, 668)}, {"640x480", QSize(640, 430)}};

std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += "\n  " + f;
  return out;
}

std::string picturePath(const std::string& shot, const ScreenSize& screen) {
  const QString dir = QStringLiteral(DLV_BINARY_DIR "/screens");
  QDir().mkpath(dir);
  return (dir + QLatin1Char('/')).toStdString() + shot + "-" + screen.name + ".png";
}

// Shows the window at the room it gets (a window smaller than the room keeps its own size, as a
// dialog does), checks it and takes its picture.
void checkWindow(QWidget& window, const FormBinder* binder, const std::string& shot, const ScreenSize& screen,
                 bool fillsRoom) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  QSize size = fillsRoom ? screen.room : window.size().boundedTo(screen.room);
  window.resize(size);
  QCoreApplication::processEvents();
  if (binder) const_cast<FormBinder*>(binder)->refresh();
  QCoreApplication::processEvents();
  std::vector<std::string> faults = test::layoutCheck(window, binder);
  // A window cannot be made smaller than its layout needs: where that is more than the room, the
  // window reaches past the screen.
  const QSize needed = window.minimumSizeHint();
  if (needed.width() > screen.room.width() || needed.height() > screen.room.height())
    faults.push_back(window.objectName().toStdString() + ": the layout needs " +
                     std::to_string(needed.width()) + "x" + std::to_string(needed.height()) +
                     ", the screen leaves " + std::to_string(screen.room.width()) + "x" +
                     std::to_string(screen.room.height()));
  EXPECT_TRUE(faults.empty()) << shot << " at " << screen.name << ":" << joined(faults);
  grabToPng(window, picturePath(shot, screen));
}

void checkForm(forms::Form& form, const std::string& shot, bool fillsRoom) {
  auto* binder = new FormBinder(form);
  std::unique_ptr<QWidget> window(binder->window());
  for (const ScreenSize& screen : kScreens) checkWindow(*window, binder, shot, screen, fillsRoom);
}

TEST(Screens, TheMainScreenInEachPageAndItsDialogs) {
  app();
  scenario_host::ModuleHost host(scenario_host::realModuleEntry());
  std::string line;
  const auto result =
      forms::scenario::runScenarioFile(DLV_SOURCE_DIR "/docs/screens/main_screen_details.scn", host, line);
  ASSERT_TRUE(result.passed) << line;
  forms::Form& screen = *host.screen();
  auto& outer = screen.get<forms::PageControl>("pgcPadrao");
  auto& inner = screen.get<forms::PageControl>("pgcDelivery");
  {
    auto* binder = new FormBinder(screen);
    std::unique_ptr<QWidget> window(binder->window());
    struct Page {
      const char* shot;
      const char* outer;
      const char* inner;
    };
    for (const Page& page : {Page{"main-details", "tshDelivery", "tshServDel"},
                             Page{"main-deliveries", "tshDelivery", "tshObsDel"},
                             Page{"main-services", "tshPadrao", "tshObsDel"}}) {
      outer.setActivePage(&screen.get<forms::TabSheet>(page.outer));
      inner.setActivePage(&screen.get<forms::TabSheet>(page.inner));
      for (const ScreenSize& size : kScreens) checkWindow(*window, binder, page.shot, size, true);
    }
    // A cancelled delivery, picked in the list: the observation's caption names the reason.
    outer.setActivePage(&screen.get<forms::TabSheet>("tshDelivery"));
    inner.setActivePage(&screen.get<forms::TabSheet>("tshObsDel"));
    binder->refresh();
    ASSERT_TRUE(binder->act([&] { return binder->input().gridRow("dbgDelivery", 3); }));
    ASSERT_EQ(host.dataSet("cdsDelivery")->fieldByName("IDSITDEL").asString(), "3");
    for (const ScreenSize& size : kScreens) checkWindow(*window, binder, "main-cancelled", size, true);
  }
  module::TfrmConfOper confirmation(host.dialogs(), {});
  confirmation.FormCreate();
  confirmation.show();
  checkForm(confirmation, "operator-confirmation", false);

  auto reemission =
      house::createForm<module::TfrmRelEmitDel>(host.dialogs(), dynamic_cast<module::TfrmManutDel&>(screen));
  reemission->show();
  checkForm(*reemission, "reemission", false);

  // The house authorization the reopening asks for.
  auto authorization = house::createForm<house::TfrmAutoriza>(host.dialogs());
  authorization->show();
  checkForm(*authorization, "authorization", false);
}

TEST(Screens, TheHostsFlightsScreen) {
  app();
  forms::ScriptedDialogs dialogs;
  rpc::TNetConnection server("Dlv25200.rdmManuDelivery");
  host::FlightsScreen flights(dialogs, server, [](host::FlightsScreen&) {});
  flights.get<forms::DateEdit>("depProxData").setDate(DateTime::fromParts(2026, 12, 18));
  ClientDataSet& rows = flights.get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
  DataPacket packet;
  packet.fields = rows.fieldDefs();
  for (const char* flight : {"01001", "01002", "02001"})
    packet.rows.push_back(
        {RowKind::Unchanged, {Variant("ABA"), Variant(flight), Variant("GRU"), Variant("SDU")}, {}});
  rows.loadPacket(packet);
  flights.show();
  checkForm(flights, "flights", false);
}

TEST(Screens, TheLoginPickListAndProgressWindow) {
  app();
  rpc::TNetConnection server("Dlv25200.rdmManuDelivery");
  const auto hostDatabase = db::openConnection(":memory:");
  host::LoginDialog login(server, *hostDatabase, "ADMIN", "0001");
  for (const ScreenSize& screen : kScreens) checkWindow(login, nullptr, "login", screen, false);

  QtDialogs dialogs(nullptr);
  ClientDataSet rows("cdsCompaninha");
  DataPacket packet;
  packet.fields = {FieldDef{"SGCIA", FieldType::String, 5, false, {}},
                   FieldDef{"NMCIA", FieldType::String, 50, false, {}}};
  packet.rows.push_back(
      {RowKind::Unchanged, {Variant("ABA"), Variant("Aerovias Brasileiras do Atlântico")}, {}});
  packet.rows.push_back({RowKind::Unchanged, {Variant("CDA"), Variant("Companhia de Aviação")}, {}});
  rows.loadPacket(packet);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (const ScreenSize& screen : kScreens) checkWindow(*dialog, nullptr, "pick-list", screen, false);
    checked = true;
    dialog->reject();
  });
  EXPECT_EQ(dialogs.pickList(rows, "Companhia"), std::nullopt);
  EXPECT_TRUE(checked);

  dialogs.showProgress("Carregando os deliveries do v\xC3\xB4o ...");
  QWidget* progress = dialogs.progressWindow();
  ASSERT_NE(progress, nullptr);
  for (const ScreenSize& screen : kScreens) checkWindow(*progress, nullptr, "progress", screen, false);
  dialogs.hideProgress();
}

TEST(Screens, TheHostsMainWindow) {
  app();
  rpc::TNetConnection session("Dlv25200.rdmManuDelivery");
  host::HostWindow window(db::openConnection(":memory:"), session);
  for (const ScreenSize& screen : kScreens) checkWindow(window, nullptr, "host", screen, false);
}

TEST(Screens, TheHelpWindow) {
  app();
  HelpWindow help;
  help.setAttribute(Qt::WA_DontShowOnScreen);
  help.showPage(helpPage("DlvHelp.hlp", 10125200));
  for (const ScreenSize& screen : kScreens) checkWindow(help, nullptr, "help", screen, false);
}

}  // namespace
}  // namespace dlv::qt
