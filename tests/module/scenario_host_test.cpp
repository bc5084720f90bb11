// The scenario host of the delivery module: its set-up steps, the scripted and real servers behind
// the in-process transport, the call log, the failure of a call nobody answers, and the runner
// program's lines and exit statuses. A stand-in screen plays the module where one is needed, so
// these tests hold whatever the real screen does.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/client_data_set.h"
#include "core/format_settings.h"
#include "core/password.h"
#include "db/connection.h"
#include "forms/buttons.h"
#include "forms/containers.h"
#include "forms/data_set_component.h"
#include "forms/edits.h"
#include "house/autoriza.h"
#include "house/login.h"
#include "rpc/errors.h"
#include "rpc/net_connection.h"
#include "scenario_host/module_host.h"
#include "scenario_host/run_files.h"

namespace dlv::scenario_host {
namespace {

using forms::scenario::parseScript;
using forms::scenario::runScenario;
using forms::scenario::Step;

// A stand-in for the module: opening shows a form whose button asks the delivery server
// GetCoisa(code typed, 1234) and shows the answer (or "erro: …"); the data set cdsStub, with
// declared fields, is loaded from GetLista(branch) when the form opens.
struct StubModule {
  // build() dereferences dialogs and session from here, so setServices has to run before the first
  // open().
  module::HostServices services;
  // Null until the first open() and kept afterwards, which is how open() tells a first opening
  // from a repeated one.
  std::unique_ptr<forms::Form> form;
  std::unique_ptr<rpc::TNetConnection> net;
  // Belongs to the stub and not to the form, so the dataSet hook can hand out its address even
  // before the screen has been built.
  ClientDataSet cds{"cdsStub"};
  Variant lastParam;
  int opens = 0;

  // Declaring the types up front makes loadPacket convert what JSON can only write as text or
  // number: "2026-12-18" arrives in DTVOO as a date and 10 in VALOR as 10.0.
  StubModule() {
    cds.addField({"NUMERO", FieldType::String, 10});
    cds.addField({"DTVOO", FieldType::DateTime});
    cds.addField({"VALOR", FieldType::Float});
  }
  // This body runs before any member is destroyed. Left to member order, cds and net would go
  // before form, although the click handler inside the form uses net.
  ~StubModule() {
    if (form) form->releaseComponents();
  }

  // Only the first call builds the form and loads the data. A later call records its parameter and
  // shows the same form again, without reading the caller or asking GetLista a second time.
  void open(const Variant& param) {
    lastParam = param;
    ++opens;
    if (!form) {
      build(param);
      form->show();
      // Focus is set after show(), and the scenario step "expect focus edtCodigo" checks that it
      // ended up here.
      form->get<forms::Edit>("edtCodigo").setFocus();
      return;
    }
    form->show();
  }

  // Creates the components, connects, reads the caller if there is one, wires the button and
  // finally loads the list. Because of that last call, a test that opens the stub must first give
  // GetLista an answer; otherwise the opening itself fails.
  void build(const Variant& param) {
    form = std::make_unique<forms::Form>(*services.dialogs, "frmStub");
    auto& code = form->add<forms::Edit>("edtCodigo");
    auto& search = form->add<forms::Button>("btnBuscar");
    auto& result = form->add<forms::Label>("lblResultado");
    auto& origin = form->add<forms::Label>("lblOrigem");
    // This is the object name under which the call log records the screen's calls, and the one
    // that server steps without an object name answer for.
    net = std::make_unique<rpc::TNetConnection>("Dlv25200.rdmManuDelivery");
    net->setTransportFactory(services.transport);
    net->setSession(*services.session);
    net->connect();
    // An opening from another screen passes an array of program name and caller reference. An
    // opening from the menu passes null and leaves lblOrigem empty.
    if (param.kind() == VariantKind::Array) {
      forms::Form* caller = services.callerByReference(param.arrayRef().at(1).toInt());
      // An unknown reference yields null, so the label then stays empty instead of the opening
      // failing.
      if (caller) {
        auto& flights = caller->get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
        // The date edit may be empty, in which case the caption shows "?" in place of the ISO
        // date.
        const auto date = caller->get<forms::DateEdit>("depProxData").date();
        origin.setCaption(flights.fieldByName("SGCIA").asString() + " " + (date ? date->toIsoDate() : "?"));
      }
    }
    // The handler keeps this and references to two components owned by the form, so it must not be
    // called once the stub or the form's components are gone.
    search.onClick = [this, &code, &result](forms::Control&) {
      // Only an error answered by the server becomes text in the label. The HarnessError of a call
      // nobody answers is not caught here and reaches whoever clicked, which the tests of
      // unanswered calls depend on.
      try {
        const Variant answer = net->call("GetCoisa", {Variant(code.text()), Variant(std::int64_t{1234})});
        result.setCaption(answer.toText());
      } catch (const rpc::ServerError& e) {
        result.setCaption(std::string("erro: ") + e.what());
      }
    };
    // The argument is the branch set by the login step, so after branch=0001 the log shows
    // GetLista("0001"). The answer has to be a packet; the script's [] qualifies as one without
    // rows.
    cds.loadPacket(net->call("GetLista", {Variant(house::FiliProc())}).packetRef());
  }
};

// Each hook holds its own copy of the shared pointer, so the stub lives at least as long as the
// entry that refers to it. The screen hook returns null until the first opening has built the
// form.
ModuleEntry stubEntry(const std::shared_ptr<StubModule>& stub) {
  ModuleEntry entry;
  entry.setServices = [stub](const module::HostServices& s) { stub->services = s; };
  entry.iniProc = [stub](const Variant& param) { stub->open(param); };
  entry.screen = [stub] { return stub->form.get(); };
  // Any name other than cdsStub gives null, which tells the host that the module has no such data
  // set.
  entry.dataSet = [stub](std::string_view name) -> ClientDataSet* {
    return name == "cdsStub" ? &stub->cds : nullptr;
  };
  return entry;
}

// Sends one line through the real script parser, so the tests use the same syntax as scenario
// files. A line that yields no step makes at(0) throw.
Step stepOf(const std::string& line) { return parseScript(line + "\n").steps.at(0); }

struct HostFixture : testing::Test {
  // Must stay declared before host, whose initializer already reads it. The fixture's own pointer
  // also lets a test inspect the stub directly, beside what the host reports.
  std::shared_ptr<StubModule> stub = std::make_shared<StubModule>();
  std::unique_ptr<ModuleHost> host = std::make_unique<ModuleHost>(stubEntry(stub));

  // Not gtest's SetUp, which differs only in its capital: this hands one set-up line to the host,
  // and a test may call it as often as it likes.
  void setUp(const std::string& line) { host->setUp(stepOf(line)); }
  // Runs a whole script against this fixture's host and returns the result, with the failing line
  // and message, instead of asserting, so that a test can also examine a failure.
  forms::scenario::ScenarioResult run(const std::string& text) {
    return runScenario(parseScript(text), *host);
  }
};

// ---- JSON answers --------------------------------------------------------------------------

TEST(AnswerFromJson, RowsBecomeAPacketTypedByTheJsonKinds) {
  // The fields are the union over all rows in order of first appearance, so DT counts although
  // only the second row has it. ordered_json keeps the keys as written, which the checks by index
  // need. QTDE holds 2 and then 2.5, and the two number kinds merge into Float.
  const Variant v = answerFromJson(nlohmann::ordered_json::parse(
      R"([{"NUMERO":"1001","QTDE":2,"OBS":null},{"NUMERO":"1002","QTDE":2.5,"OBS":"x","DT":{"$date":"2026-12-18"}}])"));
  ASSERT_EQ(v.kind(), VariantKind::Packet);
  const DataPacket& p = v.packetRef();
  ASSERT_EQ(p.fields.size(), 4u);
  EXPECT_EQ(p.fields[0].name, "NUMERO");
  EXPECT_EQ(p.fields[0].type, FieldType::String);
  EXPECT_EQ(p.fields[1].type, FieldType::Float);
  EXPECT_EQ(p.fields[2].type, FieldType::String);  // null first, text later
  EXPECT_EQ(p.fields[3].type, FieldType::DateTime);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_TRUE(p.value(0, "DT").isNull());  // a field missing from a row is null there
  EXPECT_EQ(p.value(1, "QTDE"), Variant(2.5));
  EXPECT_EQ(p.value(1, "DT"), Variant(DateTime::fromParts(2026, 12, 18)));
}

// The shape of the JSON decides the kind. An empty array is a packet without rows, not an empty
// list, and an array whose elements are themselves arrays becomes an Array with one packet for
// each element, empty ones included.
TEST(AnswerFromJson, PlainResultsArraysOfPacketsAndNull) {
  EXPECT_EQ(answerFromJson(nlohmann::ordered_json::parse(R"("S")")), Variant("S"));
  EXPECT_EQ(answerFromJson(nlohmann::ordered_json::parse("12")).kind(), VariantKind::Int);
  EXPECT_EQ(answerFromJson(nlohmann::ordered_json::parse("12.5")), Variant(12.5));
  EXPECT_TRUE(answerFromJson(nlohmann::ordered_json::parse("null")).isNull());
  const Variant empty = answerFromJson(nlohmann::ordered_json::parse("[]"));
  ASSERT_EQ(empty.kind(), VariantKind::Packet);
  EXPECT_TRUE(empty.packetRef().rows.empty());

  const Variant two = answerFromJson(nlohmann::ordered_json::parse(R"([[{"A":"1"}],[]])"));
  ASSERT_EQ(two.kind(), VariantKind::Array);
  ASSERT_EQ(two.arrayRef().size(), 2u);
  EXPECT_EQ(two.arrayRef()[0].packetRef().rows.size(), 1u);
  EXPECT_EQ(two.arrayRef()[1].kind(), VariantKind::Packet);
  EXPECT_TRUE(two.arrayRef()[1].packetRef().rows.empty());
}

// These shapes must throw rather than be converted to something close, so that a slip in a script
// shows up where the answer is written and not later on the screen.
TEST(AnswerFromJson, RefusesWhatNoPacketHolds) {
  const char* bad[] = {
      R"({"NUMERO":"1"})",       // a lone row
      R"([{"A":"1"},{"A":2}])",  // a field that changes kind
      R"([{"A":[1,2]}])",        // an array in a cell
  };
  for (const char* text : bad)
    EXPECT_THROW(answerFromJson(nlohmann::ordered_json::parse(text)), std::invalid_argument) << text;
}

// Here the target field decides the type, not the JSON kind. A plain ISO text is enough for a
// DateTime field without the $date form, the whole number 120 becomes a Float, and 12 written for
// a text field is stored as "12".
TEST(AnswerFromJson, DeclaredFieldsTakeIsoDatesAndWholeNumbers) {
  ClientDataSet ds("cdsVoo");
  ds.addField({"NRVOO", FieldType::String, 5});
  ds.addField({"DTVOO", FieldType::DateTime});
  ds.addField({"QTPAX", FieldType::Float});
  ds.addField({"QTITEM", FieldType::Integer});
  ds.addField({"CDTRECHO", FieldType::String, 5});
  ds.loadPacket(
      answerFromJson(
          nlohmann::ordered_json::parse(
              R"([{"NRVOO":"01001","DTVOO":"2026-12-18T10:30:00","QTPAX":120,"QTITEM":3,"CDTRECHO":12}])"))
          .packetRef());
  EXPECT_EQ(ds.fieldByName("DTVOO").asDateTime(), DateTime::fromParts(2026, 12, 18, 10, 30));
  EXPECT_EQ(ds.fieldByName("QTPAX").value().kind(), VariantKind::Float);
  EXPECT_EQ(ds.fieldByName("QTPAX").asFloat(), 120.0);
  EXPECT_EQ(ds.fieldByName("QTITEM").value(), Variant(std::int64_t{3}));
  EXPECT_EQ(ds.fieldByName("NRVOO").asString(), "01001");
  EXPECT_EQ(ds.fieldByName("CDTRECHO").value(), Variant("12"));  // a number written for a text field
}

// ---- set-up steps --------------------------------------------------------------------------

TEST_F(HostFixture, LoginSetsTheHouseValuesLocaleAndClock) {
  // One login line sets the operator, branch, address, picture, clock and locale together. With
  // en-US the decimal separator must come out as a point.
  setUp(
      R"(login operator=ANA name="Ana Lúcia" branch=0003 fixed=yes url=10.0.0.9 port=4250 picture="99.99" today=2026-12-18 locale=en-US)");
  EXPECT_EQ(house::Operador(), "ANA");
  EXPECT_EQ(house::NomeOperador(), "Ana Lúcia");
  EXPECT_EQ(house::FiliProc(), "0003");
  EXPECT_TRUE(house::ModuFili());
  EXPECT_EQ(house::WebURL(), "10.0.0.9");
  EXPECT_EQ(house::WebPort(), 4250);
  EXPECT_EQ(house::DBPict(0), "99.99");
  EXPECT_EQ(formatSettings().decimalSeparator, '.');
  // Opening the stub loads its list, so even a test with no interest in the data has to provide
  // this answer.
  setUp("server GetLista -> []");
  host->open(std::nullopt);
  ASSERT_TRUE(stub->services.clock);
  // The clock returns the day given by today= and no time of day, so results that depend on the
  // date do not change with the day the tests run.
  EXPECT_EQ(stub->services.clock(), DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(stub->services.dialogs, &host->dialogs());
  EXPECT_EQ(stub->services.hostDatabase, &host->hostDatabase());
}

// Each line has one value outside what its key accepts. Dates are taken in ISO form only, so the
// day-first 18/12/2026 is refused rather than guessed at.
TEST_F(HostFixture, LoginRefusesUnknownValues) {
  EXPECT_THROW(setUp("login fixed=maybe"), forms::scenario::StepFailure);
  EXPECT_THROW(setUp("login locale=fr-FR"), forms::scenario::StepFailure);
  EXPECT_THROW(setUp("login today=18/12/2026"), forms::scenario::StepFailure);
}

TEST_F(HostFixture, ScreenAndDbAndOperator) {
  setUp("screen 640x480");
  EXPECT_EQ(host->dialogs().screenSize().width, 640);
  EXPECT_EQ(host->dialogs().screenSize().height, 480);

  // The raw string needs the delimiter x because the SQL itself contains a closing bracket
  // followed by a quote, which would end a plain raw string too early.
  setUp(R"x(db "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Guarulhos')")x");
  const DataPacket branches =
      host->hostDatabase().query("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'");
  ASSERT_EQ(branches.rows.size(), 1u);
  EXPECT_EQ(branches.value(0, "NMFILIAL"), Variant("Guarulhos"));
  // An SQL error, here from a table that does not exist, must surface as the failure of the step.
  EXPECT_THROW(setUp(R"x(db "INSERT INTO NADA VALUES (1)")x"), forms::scenario::StepFailure);

  // CARLA brings the groups FE and OP, and DANI names OP again. The second step has to link to the
  // existing group, so GRUPOPER ends with two rows and not three.
  setUp(R"(operator CARLA name="Carla Dias" password "carla123" groups FE,OP)");
  setUp(R"(operator DANI name="Dani" password "x" groups OP)");
  const DataPacket op =
      host->hostDatabase().query("SELECT NMOPERADOR, CDSENHOPER FROM OPERADOR WHERE CDOPERADOR = 'CARLA'");
  ASSERT_EQ(op.rows.size(), 1u);
  EXPECT_EQ(op.value(0, "NMOPERADOR"), Variant("Carla Dias"));
  // The password is tested through SenhaOK and not by comparing the column with the typed text, so
  // the test does not depend on how it is stored. A mere beginning of the password must not match.
  EXPECT_TRUE(SenhaOK("carla123", op.value(0, "CDSENHOPER").toText()));
  EXPECT_FALSE(SenhaOK("carla", op.value(0, "CDSENHOPER").toText()));
  const DataPacket groups = host->hostDatabase().query(
      "SELECT G.CDGRUPOPER FROM OPERGRUPOP O JOIN GRUPOPER G ON G.CDGRUPOPER = O.CDGRUPOPER "
      "WHERE O.CDOPERADOR = 'CARLA' ORDER BY 1");
  ASSERT_EQ(groups.rows.size(), 2u);
  EXPECT_EQ(groups.value(0, "CDGRUPOPER"), Variant("FE"));
  EXPECT_EQ(groups.value(1, "CDGRUPOPER"), Variant("OP"));
  EXPECT_EQ(host->hostDatabase().query("SELECT * FROM GRUPOPER").rows.size(), 2u);  // OP once
}

TEST_F(HostFixture, SetUpThatMustPrecedeOpenIsRefusedAfterIt) {
  setUp("server GetLista -> []");
  host->open(std::nullopt);
  // These lines are well formed and would be accepted earlier. It is their position after the
  // opening that turns each into a StepFailure.
  for (const char* line : {"login operator=X", "screen 800x600", R"x(db "SELECT 1")x", "server real"})
    EXPECT_THROW(setUp(line), forms::scenario::StepFailure) << line;
  setUp("server GetCoisa -> \"later\"");  // answers may still be queued
}

// Follows the reference all the way: the caller step fills a form, open passes its number beside
// the program name, and the stub turns the number back into the form to read the flight and the
// date.
TEST_F(HostFixture, CallerIsHandedOverByReference) {
  setUp("login operator=ANA branch=0001");
  setUp("caller depProxData=2026-12-18 SGCIA=ABA NRVOO=01001 SGBASEORI=GRU SGBASEDES=GIG");
  setUp("server GetLista -> []");
  host->open(std::string("PROGRAMA"));
  ASSERT_EQ(stub->lastParam.kind(), VariantKind::Array);
  EXPECT_EQ(stub->lastParam.arrayRef().at(0), Variant("PROGRAMA"));
  EXPECT_EQ(stub->lastParam.arrayRef().at(1).toInt(), kCallerReference);
  EXPECT_EQ(stub->form->get<forms::Label>("lblOrigem").caption(), "ABA 2026-12-18");
  auto& flights = host->caller()->get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
  EXPECT_EQ(flights.recordCount(), 1);
  EXPECT_EQ(flights.fieldByName("SGBASEDES").asString(), "GIG");
  // Only the number that was handed over resolves; its neighbour must give null and not the same
  // form.
  EXPECT_EQ(stub->services.callerByReference(kCallerReference + 1), nullptr);
}

// Without a program name there is no caller to pass on, so the module receives null and not an
// array with an empty name.
TEST_F(HostFixture, OpenFromTheMenuPassesNull) {
  setUp("server GetLista -> []");
  host->open(std::nullopt);
  EXPECT_TRUE(stub->lastParam.isNull());
  EXPECT_EQ(host->screen(), stub->form.get());
}

// ---- servers and the call log -----------------------------------------------------------

TEST_F(HostFixture, ScriptedAnswersAreServedInOrderThenTheDefault) {
  // The steps -> and !! share one queue for each method and are used up in the order written. The
  // => answer takes over when the queue is empty and does not run out, so four clicks give
  // "primeiro", the error, "sempre" and "sempre".
  setUp("login operator=ANA branch=0001");
  setUp(R"(server GetLista -> [{"NUMERO":"1001","DTVOO":"2026-12-18","VALOR":10}])");
  setUp(R"(server GetCoisa -> "primeiro")");
  setUp(R"(server GetCoisa !! "Delivery bloqueado.")");
  setUp(R"(server GetCoisa => "sempre")");
  host->open(std::nullopt);
  EXPECT_EQ(stub->cds.fieldByName("DTVOO").asDateTime(), DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(stub->cds.fieldByName("VALOR").value(), Variant(10.0));
  // The call is made inside click(), so the label already holds the answer when it is read on the
  // next line.
  auto ask = [&] {
    stub->form->get<forms::Button>("btnBuscar").click();
    return stub->form->get<forms::Label>("lblResultado").caption();
  };
  EXPECT_EQ(ask(), "primeiro");
  EXPECT_EQ(ask(), "erro: Delivery bloqueado.");
  EXPECT_EQ(ask(), "sempre");
  EXPECT_EQ(ask(), "sempre");
  // One GetLista from the opening and four GetCoisa from the clicks make five. The call answered
  // with an error is logged like the others.
  const auto& calls = host->calls();
  ASSERT_EQ(calls.size(), 5u);  // the login is the host's, not a call of the screen
  EXPECT_EQ(calls[0].object, "Dlv25200.rdmManuDelivery");
  EXPECT_EQ(calls[0].method, "GetLista");
  EXPECT_EQ(calls[0].arguments, std::vector<Variant>{Variant("0001")});
  EXPECT_EQ(calls[1].method, "GetCoisa");
  // Nothing was typed, so the first argument is an empty text and not null.
  EXPECT_EQ(calls[1].arguments, (std::vector<Variant>{Variant(""), Variant(std::int64_t{1234})}));
}

// The same method name is queued for both servers with opposite answers, so the result shows which
// queue was used. A step without an object name belongs to the delivery server and must not answer
// for Gam.rdmAutoriza.
TEST_F(HostFixture, TheAuthorizationServerHasItsOwnQueues) {
  setUp("server GetLista -> []");
  setUp("server Gam.rdmAutoriza.Autoriza -> true");
  setUp("server Autoriza -> false");  // the delivery server's method of that name
  host->open(std::nullopt);
  // A second connection through the same transport stands for another server object. Its call
  // lands in the shared log behind the stub's GetLista, hence index 1.
  rpc::TNetConnection net("Gam.rdmAutoriza");
  net.setTransportFactory(stub->services.transport);
  net.setSession(*stub->services.session);
  net.connect();
  EXPECT_EQ(net.call("Autoriza", {Variant("OP_X"), Variant("CARLA"), Variant("p")}), Variant(true));
  ASSERT_EQ(host->calls().size(), 2u);
  EXPECT_EQ(host->calls()[1].object, "Gam.rdmAutoriza");
  EXPECT_EQ(host->calls()[1].arguments.size(), 3u);
}

TEST_F(HostFixture, ACallWithoutAnAnswerFailsNamingItsArguments) {
  setUp("server GetLista -> []");
  host->open(std::nullopt);
  auto& edit = stub->form->get<forms::Edit>("edtCodigo");
  // A typed text makes the arguments recognisable in the failure message, which has to show them
  // as the script would write them.
  edit.setText("AB");
  // Written out instead of EXPECT_THROW because the message has to be examined as well as the
  // type.
  try {
    stub->form->get<forms::Button>("btnBuscar").click();
    FAIL() << "the call went unanswered without a failure";
  } catch (const forms::HarnessError& e) {
    EXPECT_NE(std::string(e.what()).find(R"(GetCoisa("AB", 1234))"), std::string::npos) << e.what();
  }
  // Had the screen swallowed it, the host's next use raises it again.
  EXPECT_THROW(host->screen(), forms::HarnessError);
  // calls() raises it too, so the throw from screen() just before has not cleared the failure.
  EXPECT_THROW(host->calls(), forms::HarnessError);
}

TEST_F(HostFixture, TheRunnerReportsTheUnansweredCallAtItsStep) {
  const auto r = run("server GetLista -> []\nopen\nclick btnBuscar\nexpect text lblResultado \"x\"\n");
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.line, 3);
  EXPECT_NE(r.message.find("GetCoisa(\"\", 1234)"), std::string::npos) << r.message;
}

// A call may be expected by its bare method name or with the full object name in front. The
// closing "expect no call" passes although two calls were made, because earlier expectations have
// matched both of them.
TEST_F(HostFixture, CallExpectationsReadTheLog) {
  const auto r =
      run("login operator=ANA branch=0001\n"
          "server GetLista -> [{\"NUMERO\":\"1001\",\"DTVOO\":\"2026-12-18\",\"VALOR\":10}]\n"
          "server GetCoisa -> 7\n"
          "open\n"
          "expect call GetLista(\"0001\")\n"
          "expect field cdsStub.DTVOO 2026-12-18\n"
          "expect field cdsStub.VALOR 10\n"
          "type edtCodigo \"Z9\"\n"
          "click btnBuscar\n"
          "expect call Dlv25200.rdmManuDelivery.GetCoisa(\"Z9\", 1234)\n"
          "expect text lblResultado \"7\"\n"
          "expect no call\n");
  EXPECT_TRUE(r.passed) << r.line << ": " << r.message;
}

// Queued decisions are used up in order, one for each call, without reaching a server: the
// connection passed in is never connected. The third call finds the queue empty and must fail
// instead of defaulting to yes or no.
TEST_F(HostFixture, AuthorizeAnswersTheHouseRoutine) {
  host->queueAuthorization(true);
  host->queueAuthorization(false);
  forms::ScriptedDialogs& dialogs = host->dialogs();
  rpc::TNetConnection unused("Gam.rdmAutoriza");
  EXPECT_TRUE(house::Autoriza(dialogs, unused, "OP_DEVE_AUTENTICADA"));
  EXPECT_FALSE(house::Autoriza(dialogs, unused, "OP_DEVE_AUTENTICADA"));
  EXPECT_THROW(house::Autoriza(dialogs, unused, "OP_CANEXPDELSAP"), forms::HarnessError);
}

TEST_F(HostFixture, RealServerAnswersFromTheDemoDataAndScriptedAnswersStillWin) {
  setUp("login operator=ANA branch=0001 today=2026-12-18");
  setUp("server real");
  // With the real server active, a queued answer still goes first for its method. GetLista
  // therefore returns the scripted row, while getParamComis, which has no script, reaches the real
  // server.
  setUp(R"(server GetLista -> [{"NUMERO":"1"}])");
  host->open(std::nullopt);
  ASSERT_TRUE(host->realServer());
  rpc::TNetConnection net("Dlv25200.rdmManuDelivery");
  net.setTransportFactory(stub->services.transport);
  net.setSession(*stub->services.session);
  net.connect();
  const Variant params = net.call("getParamComis", {Variant("0002")});
  ASSERT_EQ(params.kind(), VariantKind::Packet);
  ASSERT_EQ(params.packetRef().rows.size(), 1u);
  EXPECT_EQ(params.packetRef().value(0, "IDALTERDELIV"), Variant("N"));
  // Calls answered by the real server are logged in the same place as scripted ones.
  EXPECT_EQ(host->calls().back().method, "getParamComis");
  EXPECT_EQ(host->calls().size(), 2u);  // GetLista, answered by the script
  EXPECT_EQ(stub->cds.fieldByName("NUMERO").asString(), "1");
}

// ---- the runner program -------------------------------------------------------------------

struct FilesFixture : testing::Test {
  // The process id and the test name in the path keep test processes running side by side, and the
  // tests within one process, from sharing or deleting each other's files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("dlv-scenario-host-" + std::to_string(::getpid()) + "-" +
                               testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, const std::string& text) {
    auto path = (dir / name).string();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before a runner reads it.
    std::ofstream(path) << text;
    return path;
  }
};

// Every call of the factory makes a new stub as well as a new host, so nothing carries over
// between files on this side.
HostFactory stubFactory() {
  return [] { return std::make_unique<ModuleHost>(stubEntry(std::make_shared<StubModule>())); };
}

TEST_F(FilesFixture, LinesAndStatusesPerFile) {
  const std::string good = file("good.scn", "server GetLista -> []\nopen\nexpect focus edtCodigo\n");
  const std::string bad = file("bad.scn", "server GetLista -> []\nopen\nexpect text lblResultado \"x\"\n");
  const std::string broken = file("broken.scn", "open\nexpect sparkles\n");
  struct Case {
    std::vector<std::string> files;
    int status;
    std::vector<std::string> lines;
  };
  // A failed expectation gives status 1 and a file that cannot be parsed gives 2. When both occur
  // in one run, as in the last case, 2 wins, and the files after the broken one are still run and
  // counted.
  const Case cases[] = {
      {{good, good}, 0, {"ok " + good, "ok " + good, "2 passed, 0 failed"}},
      {{good, bad},
       1,
       {"ok " + good, "FAILED " + bad + ":3 expected text \"x\" found \"\"", "1 passed, 1 failed"}},
      {{broken, bad}, 2, {"FAILED " + broken + ":2 ", "FAILED " + bad + ":3 ", "0 passed, 2 failed"}},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(runFiles(c.files, stubFactory(), out), c.status);
    std::istringstream in(out.str());
    std::string line;
    for (const auto& want : c.lines) {
      ASSERT_TRUE(std::getline(in, line)) << out.str();
      // Only the beginning of each line is compared, so the wording behind the file and line
      // number can be left open. The check after the loop makes sure no further line follows.
      EXPECT_EQ(line.rfind(want, 0), 0u) << "line: " << line << "\nwanted: " << want;
    }
    EXPECT_FALSE(std::getline(in, line)) << out.str();
  }
}

TEST_F(FilesFixture, EachFileGetsAFreshHostAndModule) {
  // The first file changes what a host and the module keep; the second sees none of it.
  const std::string first = file("first.scn",
                                 "login operator=ANA branch=0001\n"
                                 "db \"INSERT INTO FILIAL (CDFILIAL) VALUES ('0009')\"\n"
                                 "server GetLista -> [{\"NUMERO\":\"1\"}]\n"
                                 "open\nexpect rows cdsStub 1\n");
  const std::string second =
      file("second.scn", "server GetLista -> []\nopen\nexpect rows cdsStub 0\nexpect called GetLista\n");
  // A module whose state outlives a host would carry the first file's rows over.
  auto shared = std::make_shared<StubModule>();
  std::ostringstream out;
  // This factory deliberately reuses one stub, so only the separate processes can keep the files
  // apart. Each child changes its own copy of the memory, which is why the parent's counter still
  // reads 0.
  EXPECT_EQ(runFiles(
                {first, second}, [shared] { return std::make_unique<ModuleHost>(stubEntry(shared)); }, out),
            0)
      << out.str();
  EXPECT_EQ(shared->opens, 0);  // every run happened in a child process
}

TEST_F(FilesFixture, AChildThatDiesStillGetsALine) {
  const std::string f = file("dies.scn", "open\n");
  std::ostringstream out;
  const HostFactory dying = []() -> std::unique_ptr<forms::scenario::ScenarioHost> { std::abort(); };
  EXPECT_EQ(runFiles({f}, dying, out), 1);
  EXPECT_NE(out.str().find("FAILED " + f + ":0 "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("signal"), std::string::npos) << out.str();
}

#ifdef DLV_SCENARIO_BINARY
// The program itself, on files that never open the screen.
int runProgram(const std::string& args, std::string& output) {
  // The shell splits args at blanks, which is how several files are passed in one string. Error
  // output is merged in, so messages of either stream can be checked.
  const std::string command = std::string(DLV_SCENARIO_BINARY) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  output.clear();
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = ::pclose(pipe);
  // A program ended by a signal has no exit status and gives -1, which none of the expected
  // statuses equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FilesFixture, ProgramExitStatuses) {
  // The answer queued for GetDelivery is never asked for, and the file still passes: a leftover
  // answer is no failure.
  const std::string setUpOnly = file("setup.scn",
                                     "login operator=ANA branch=0001 today=2026-12-18\n"
                                     "operator ANA name=\"Ana\" password \"a\" groups OP\n"
                                     "server GetDelivery -> []\nexpect no call\n");
  const std::string failing = file("failing.scn", "login operator=ANA\nexpect called GetDelivery\n");
  const std::string malformed = file("malformed.scn", "server GetDelivery -> [oops\n");
  std::string out;
  EXPECT_EQ(runProgram(setUpOnly, out), 0) << out;
  EXPECT_EQ(out, "ok " + setUpOnly + "\n1 passed, 0 failed\n");
  EXPECT_EQ(runProgram(setUpOnly + " " + failing, out), 1) << out;
  EXPECT_NE(out.find("FAILED " + failing + ":2 "), std::string::npos) << out;
  EXPECT_NE(out.find("1 passed, 1 failed"), std::string::npos) << out;
  EXPECT_EQ(runProgram(malformed + " " + setUpOnly, out), 2) << out;
  EXPECT_NE(out.find("FAILED " + malformed + ":1 "), std::string::npos) << out;
  // A run without any file is an error too, not an empty success.
  EXPECT_EQ(runProgram("", out), 2);
}

// Every scenario of the module's screen, each as a test case of its own, through the program.
std::vector<std::string> moduleScenarioFiles() {
  // Runs while the tests are being registered, so each file in the folder becomes a test without
  // being listed here. A missing folder makes the iterator throw at that point.
  std::vector<std::string> out;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(DLV_SOURCE_DIR) + "/tests/module/scenarios"))
    if (e.path().extension() == ".scn") out.push_back(e.path().string());
  // Directory order is unspecified; sorting keeps the order of the tests the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

class ModuleScenario : public testing::TestWithParam<std::string> {};

TEST_P(ModuleScenario, Passes) {
  // The program's output is attached to the failure, so the scenario's line and message appear in
  // the test report.
  std::string out;
  EXPECT_EQ(runProgram(GetParam(), out), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Files, ModuleScenario, testing::ValuesIn(moduleScenarioFiles()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           // gtest accepts only letters, digits and underscores in a test name, so
                           // "a-b.scn" is listed as a_b. Two files that differ only in punctuation
                           // would end up with the same name, and gtest refuses duplicates.
                           std::string stem = std::filesystem::path(param.param).stem().string();
                           for (auto& c : stem)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return stem;
                         });
#endif

}  // namespace
}  // namespace dlv::scenario_host
