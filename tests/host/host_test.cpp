// The host's own screens, offscreen, against a scripted delivery server in process: the login
// dialog (its refusals in words, the branch check, the text a click selects) and the flights
// screen (Enter in the date loads the day, an empty day says so).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/data_packet.h"
#include "core/format_settings.h"
#include "db/connection.h"
#include "db/host_schema.h"
#include "flights_screen.h"
#include "forms/data_set_component.h"
#include "forms/edits.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"
#include "host_window.h"
#include "house/login.h"
#include "login_dialog.h"
#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/session.h"
#include "rpc/transport.h"

namespace dlv::host {
namespace {

// Builds the one QApplication on first use and keeps it for the rest of the process. Qt allows a
// single application object and needs it before the first widget, so each fixture calls this
// first.
QApplication& app() {
  static QApplication* instance = [] {
    // The constructor picks the platform plugin, so the variable has to be set before it runs. A
    // value already in the environment wins, which lets a developer watch the tests on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication holds argc by reference and keeps argv, so both must live as long as it does;
    // hence statics and not locals.
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// Builds a server answer in which each field is a string of width 20. Values match fields by
// position, so a row must list them in field order. With no rows the packet still carries its
// fields, which is how the server answers for a day without flights.
Variant packetOf(const std::vector<std::string>& fields, const std::vector<std::vector<std::string>>& rows) {
  DataPacket p;
  for (const auto& f : fields) p.fields.push_back(FieldDef{f, FieldType::String, 20, false, {}});
  for (const auto& r : rows) {
    PacketRow row;
    for (const auto& v : r) row.values.emplace_back(v);
    p.rows.push_back(std::move(row));
  }
  return Variant(std::move(p));
}

struct HostFixture : ::testing::Test {
  HostFixture() {
    // Widgets in derived fixtures are built after this base constructor, so the application exists
    // in time for them. A widget declared as a member of HostFixture itself would be built too
    // early.
    app();
    // Typed dates and message texts depend on these shared settings: with them "02012027" is 2
    // January 2027, not 1 February.
    formatSettings() = FormatSettings::ptBR();
    db::createHostSchema(*hostDb);
    // 0001 is the one branch inserted here; the login tests use 9999 as a branch that is not
    // registered.
    hostDb->execute("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Guarulhos')");
    auto auth = std::make_shared<rpc::InMemoryAuthenticator>();
    auth->add("ANA", "ana123");
    dispatcher = std::make_shared<rpc::Dispatcher>(std::make_shared<rpc::SessionManager>(auth));
    auto& object = dispatcher->object("Dlv25200.rdmManuDelivery");
    // The second argument is logged with the call, so the tests can see which branch was asked
    // for. The flag is read at each call, so a test may change it after the fixture is built.
    object.add("GetCompaninha", [this](rpc::CallContext&, const std::vector<Variant>& args) {
      calls.push_back("GetCompaninha " + args.at(1).toText());
      return flightsOnTheDay ? packetOf({"CDCIA", "SGCIA"}, {{"C01", "ABA"}})
                             : packetOf({"CDCIA", "SGCIA"}, {});
    });
    object.add("GetVooTrecho", [this](rpc::CallContext&, const std::vector<Variant>&) {
      calls.push_back("GetVooTrecho");
      return packetOf({"NRVOO", "SGTRECHO"}, {{"01001", "GRU - SDU"}});
    });
    connection.setTransportFactory(rpc::inProcessTransportFactory(dispatcher));
    house::LoginValues values;
    values.operatorCode = "ANA";
    values.branch = "0001";
    // The login is shared by the whole process; replacing it here keeps one test's values out of
    // the next.
    house::login() = values;
  }
  std::unique_ptr<db::Connection> hostDb = db::openConnection(":memory:");
  std::shared_ptr<rpc::Dispatcher> dispatcher;
  rpc::TNetConnection connection{"Dlv25200.rdmManuDelivery"};
  std::vector<std::string> calls;
  bool flightsOnTheDay = true;
};

// ---- login

struct LoginTest : HostFixture {
  LoginDialog dialog{connection, *hostDb, "", ""};
  // The object names tie these tests to the dialog: findChild returns null for an unknown name,
  // and fill() uses the result directly.
  QLineEdit* field(const char* name) { return dialog.findChild<QLineEdit*>(name); }
  void fill(const char* op, const char* password, const char* branch) {
    field("edtOperador")->setText(op);
    field("edtSenha")->setText(password);
    field("edtFilial")->setText(branch);
  }
  // click() runs the connected slots before it returns, so a test can check the outcome on the
  // next line.
  void ok() { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
};

// One dialog goes through the refusals and then a good login, so a refusal must leave it usable.
// In the second case the password is right and the branch is not, and still no session may remain.
TEST_F(LoginTest, RefusalsAreWordedForTheUserAndTheDialogKeepsItsWidth) {
  dialog.show();
  // Lets the first layout settle, so the width taken next is the one the user sees.
  QApplication::processEvents();
  const int width = dialog.width();
  struct Case {
    const char* op;
    const char* password;
    const char* branch;
    const char* shown;
  };
  const Case cases[] = {
      {"ANA", "errada", "0001", "Operador ou senha inválidos."},
      {"ANA", "ana123", "9999", "Filial 9999 não cadastrada."},
      {"ANA", "", "0001", "Informe operador, senha e filial."},
  };
  for (const Case& c : cases) {
    fill(c.op, c.password, c.branch);
    ok();
    EXPECT_EQ(dialog.status().toStdString(), c.shown) << c.branch;
    EXPECT_FALSE(connection.hasSession()) << c.branch;
    // A new status text changes the layout through posted events. Without this the width would be
    // compared before a long message could stretch the dialog.
    QApplication::processEvents();
    EXPECT_EQ(dialog.width(), width) << c.branch;
  }
  fill("ANA", "ana123", "1");  // a branch is fitted to its width: 0001
  ok();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(connection.hasSession());
  EXPECT_EQ(dialog.branch(), "0001");
}

TEST_F(LoginTest, AServerThatCannotBeReachedIsSaidInPortuguese) {
  // Ignores the address it is given and dials a loopback port where no server is expected, so the
  // connection fails without leaving the machine.
  connection.setTransportFactory([](const std::string&, std::uint16_t) -> std::unique_ptr<rpc::Transport> {
    return rpc::tcpTransportFactory()("127.0.0.1", 1);
  });
  fill("ANA", "ana123", "0001");
  ok();
  EXPECT_EQ(dialog.status().toStdString(), rpc::kServerUnreachableText);
}

TEST_F(LoginTest, AClickInAFilledFieldSelectsItsTextSoTypingReplacesIt) {
  LoginDialog again(connection, *hostDb, "ANA", "0001");
  again.show();
  // Keyboard focus goes to a widget in the active window, so the dialog is made active before the
  // click.
  QApplication::setActiveWindow(&again);
  QApplication::processEvents();
  auto* op = again.findChild<QLineEdit*>("edtOperador");
  QTest::mouseClick(op, Qt::LeftButton, {}, op->rect().center());
  // Runs whatever the click posted before the first key arrives. If the old text were not
  // selected, the letters would join "ANA" instead of replacing it.
  QApplication::processEvents();
  QTest::keyClicks(op, "BRUNO");
  EXPECT_EQ(op->text().toStdString(), "BRUNO");
}

// Operator and branch come from the constructor and are read-only, so the password is the one
// thing filled in. The session's operator proves that the prefilled code was sent.
TEST_F(LoginTest, LoggingInAgainAsksOnlyThePassword) {
  LoginDialog again(connection, *hostDb, "ANA", "0001", LoginDialog::Mode::LoginAgain);
  EXPECT_TRUE(again.findChild<QLineEdit*>("edtOperador")->isReadOnly());
  EXPECT_TRUE(again.findChild<QLineEdit*>("edtFilial")->isReadOnly());
  EXPECT_FALSE(again.findChild<QLineEdit*>("edtSenha")->isReadOnly());
  again.findChild<QLineEdit*>("edtSenha")->setText("ana123");
  again.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_EQ(connection.sessionOperator(), "ANA");
}

// ---- flights screen

struct FlightsTest : HostFixture {
  // The session is opened before the screen is built, because the screen makes its server calls
  // over this connection. Showing it without a date must call nothing: the tests compare the
  // complete list of calls.
  FlightsTest() {
    connection.connect();
    connection.login("ANA", "ana123");
    screen = std::make_unique<FlightsScreen>(dialogs, connection, [this](FlightsScreen&) { ++handedOver; });
    screen->show();
  }
  forms::ScriptedDialogs dialogs;
  std::unique_ptr<FlightsScreen> screen;
  int handedOver = 0;
};

TEST_F(FlightsTest, EnterInTheDateLoadsTheDay) {
  forms::UserInput in(*screen);
  in.focus("depProxData");
  in.typeText("depProxData", "02012027");
  in.key("depProxData", "Enter");
  EXPECT_EQ(calls, (std::vector<std::string>{"GetCompaninha 0001", "GetVooTrecho"}));
  auto& rows = screen->get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
  // Stops the test when nothing was loaded, since the next line reads the current record. The
  // server sends no base field: "SDU" is the second half of its "GRU - SDU".
  ASSERT_EQ(rows.recordCount(), 1);
  EXPECT_EQ(rows.fieldByName("SGBASEDES").asString(), "SDU");
  EXPECT_TRUE(dialogs.messageTexts().empty());
}

TEST_F(FlightsTest, ADayWithoutFlightsSaysSo) {
  flightsOnTheDay = false;
  forms::UserInput in(*screen);
  in.focus("depProxData");
  in.typeText("depProxData", "02012027");
  in.key("depProxData", "Enter");
  EXPECT_EQ(dialogs.messageTexts(),
            (std::vector<std::string>{"Nenhum vôo atendido pela filial 0001 em 02/01/2027."}));
}

// Opened with its date filled, the screen shows that day's flights at once; Enter on a flight
// hands it over as the button does.
TEST_F(FlightsTest, OpenedWithADateItLoadsAndEnterOnAFlightHandsItOver) {
  // Filling the date from code and then calling showLoaded() must load the day once, not twice:
  // the list below holds each call a single time.
  screen->get<forms::DateEdit>("depProxData").setDate(DateTime::fromParts(2027, 1, 2));
  screen->showLoaded();
  EXPECT_EQ(calls, (std::vector<std::string>{"GetCompaninha 0001", "GetVooTrecho"}));
  auto& rows = screen->get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
  ASSERT_EQ(rows.recordCount(), 1);
  forms::UserInput in(*screen);
  in.focus("dbgVoos");
  in.key("dbgVoos", "Enter");
  EXPECT_EQ(handedOver, 1);
  EXPECT_TRUE(dialogs.messageTexts().empty());
  // Shown again, the loaded day stays as it is.
  calls.clear();
  screen->showLoaded();
  EXPECT_TRUE(calls.empty());
}

// The operator's name appears in brackets after the code, and is dropped when it equals the code:
// "ANA (Ana Lúcia)" becomes plain "ANA" once the name is "ANA" too.
TEST(HostTitle, NamesTheOperatorTheBranchAndTheServer) {
  house::LoginValues values;
  values.operatorCode = "ANA";
  values.operatorName = "Ana Lúcia";
  values.branch = "0001";
  values.serverUrl = "10.0.0.9";
  values.serverPort = 21120;
  EXPECT_EQ(hostTitle(QStringLiteral("Delivery"), values).toStdString(),
            "Delivery — ANA (Ana Lúcia), filial 0001 — servidor 10.0.0.9:21120");
  values.operatorName = "ANA";
  EXPECT_EQ(hostTitle(QStringLiteral("Delivery"), values).toStdString(),
            "Delivery — ANA, filial 0001 — servidor 10.0.0.9:21120");
}

}  // namespace
}  // namespace dlv::host
