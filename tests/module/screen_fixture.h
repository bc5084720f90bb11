// Fixture of the main screen's tests: the screen opened through IniProc with scripted dialogs, a
// SQLite host database with two branches, and a fake delivery server in process that answers
// from scripted queues and records every call with its arguments.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/client_data_set.h"
#include "core/date_time.h"
#include "core/format_settings.h"
#include "core/text_util.h"
#include "db/connection.h"
#include "db/host_schema.h"
#include "forms/data_set_component.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"
#include "house/controls.h"
#include "house/login.h"
#include "module/contracts/host_services.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/dispatcher.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"

namespace dlv::module::test {

// One recorded call. The arguments are kept as a vector of Variant, so a test can compare the
// whole list with an expected one in a single equality check.
struct Call {
  std::string method;
  std::vector<Variant> args;
};

// A packet of the named fields; each row gives one value per field (texts and floats decide the
// field types: String for a text or null, Float for a number).
inline DataPacket packet(const std::vector<std::string>& fields,
                         const std::vector<std::vector<Variant>>& rows) {
  DataPacket p;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    FieldType type = FieldType::String;
    // The type comes from the last row that holds a number or a date in this column. A text or a
    // null does not set it back to String, so a column of null and 2.5 becomes Float. Without rows
    // the type stays String. The size checks let a row be shorter than the field list.
    for (const auto& r : rows)
      if (i < r.size() && r[i].isNumber())
        type = FieldType::Float;
      else if (i < r.size() && r[i].kind() == VariantKind::DateTime)
        type = FieldType::DateTime;
    p.fields.push_back(FieldDef{fields[i], type, 0, false, {}});
  }
  for (const auto& r : rows) {
    PacketRow row;
    row.values = r;
    p.rows.push_back(std::move(row));
  }
  return p;
}

// The flight date shared by the calling screen and the expected arguments. chooseFlight types the
// same day as the text 18/12/2026, so the two must be changed together.
inline const DateTime kDate = DateTime::fromParts(2026, 12, 18);

// The scripted delivery server: answers come from a queue per method, then from its default.
class FakeDeliveryServer {
 public:
  // A call is recorded before its answer is looked up, so calls that end in a scripted failure are
  // listed too.
  std::vector<Call> calls;
  // Each queued answer serves one call. When the queue of a method runs out, its default takes
  // over again.
  std::map<std::string, std::deque<Variant>> queued;
  // A default is not used up: it answers any number of calls until a test replaces it.
  std::map<std::string, Variant> defaults;
  // Failures are looked at before the queued answers, so a failing call leaves the next queued
  // answer in place for the call after it.
  std::map<std::string, std::deque<std::string>> failures;

  void queue(const std::string& method, Variant answer) { queued[method].push_back(std::move(answer)); }
  void fail(const std::string& method, std::string text) { failures[method].push_back(std::move(text)); }

  // Takes the first source that has something: failure, queued answer, default. With one failure
  // and one queued answer scripted for a method, the first call throws, the second gets the queued
  // answer and the third gets the default.
  Variant answer(const std::string& method, const std::vector<Variant>& args) {
    calls.push_back({method, args});
    if (auto f = failures.find(method); f != failures.end() && !f->second.empty()) {
      // The text is copied before pop_front, because front returns a reference to the element that
      // pop_front destroys. The queued answer below is copied for the same reason.
      std::string text = f->second.front();
      f->second.pop_front();
      throw std::runtime_error(text);
    }
    if (auto q = queued.find(method); q != queued.end() && !q->second.empty()) {
      Variant v = q->second.front();
      q->second.pop_front();
      return v;
    }
    if (auto d = defaults.find(method); d != defaults.end()) return d->second;
    // Reached when a method has nothing scripted. SetUp gives no default for GetPesqServico,
    // setDelivery, SetServicoDel, CancelDeliv and Fechamento, so a test that triggers one of them
    // has to queue an answer or set a default first.
    throw std::runtime_error("fake server: no answer for " + method);
  }

  // Names in call order with repeats kept, so a test can compare the exact sequence and notice an
  // extra or a missing call.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
  }
  // The calls of one method, in order.
  std::vector<Call> callsOf(const std::string& method) const {
    // The result holds copies and stays valid after calls is cleared. It is empty when the method
    // was not called, so check that before indexing it.
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.method == method) out.push_back(c);
    return out;
  }
};

// SetUp registers a handler for each of these names, and the handler passes the same name on to
// FakeDeliveryServer::answer. The maps there compare exact letter case, so a queue or failure
// scripted under another spelling is not found.
inline const std::vector<std::string> kServerMethods = {
    "getParamComis", "getGOCanExpDelSAP", "GetCompaninha", "GetVooTrecho",  "GetDelivery", "GetServicoDel",
    "GetServPlano",  "GetPesqServico",    "setDelivery",   "SetServicoDel", "CancelDeliv", "Fechamento"};

// Standard answers: branch parameters that allow changes, no SAP permission, one airline, a flight
// with three legs, two deliveries (an open national and an open international one).
inline Variant paramComis(const std::string& alterDeliv = "S") {
  return packet({"IDINTDLVPCP", "IDALTERDELIV", "CDGRUPOPALTDEL", "IDCALCPROPDLCOM"},
                {{"1", alterDeliv, "01", "N"}});
}
inline Variant noRows(const std::vector<std::string>& fields) { return packet(fields, {}); }
inline Variant airlines() { return packet({"CDCIA", "SGCIA", "NMCIA"}, {{"C01", "AB", "Air Bravo"}}); }
inline Variant legs() {
  // The leg texts have the form origin, blank, hyphen, blank, destination. The default GRU and GIG
  // of makeCaller therefore correspond to the first leg, T01.
  return packet({"CDCIA", "NRVOO", "CDTRECHO", "SGTRECHO"}, {{"C01", "1234", "T01", "GRU - GIG"},
                                                             {"C01", "1234", "T02", "GIG - REC"},
                                                             {"C01", "1234", "T03", "REC - FOR"}});
}
// One delivery for deliveries(). The members with defaults come last, so a short initialiser such
// as {"1001", "1", 1001, "1"} leaves expSap at "N" and the discounts at 0. The number appears
// twice, as the text numero and as the numeric nr.
struct DeliveryRow {
  std::string numero;
  std::string sit;
  double nr;
  std::string tipo;
  std::string expSap = "N";
  double descDel = 0, descDesv = 0, descFixo = 0, descCond = 0, totDesc = 0;
};
inline Variant deliveries(const std::vector<DeliveryRow>& rows) {
  // The values are matched to the field names by position, so a new column must go to the same
  // place in both lists. The eleventh value, VRTOTDELIV, is 1500 for all rows.
  std::vector<std::vector<Variant>> values;
  for (const auto& r : rows)
    values.push_back({r.numero, r.sit, r.nr, r.tipo, r.expSap, r.descDel, r.descDesv, r.descFixo, r.descCond,
                      r.totDesc, 1500.0});
  return packet({"NUMERO", "IDSITDEL", "NRDELIVERY", "IDTIPNACDEL", "IDDELIEXPSAP", "VRDESCDEL", "VRDESCDESV",
                 "VRDESCFIXO", "VRDESCCOND", "VRTOTDESC", "VRTOTDELIV"},
                values);
}
inline Variant twoDeliveries() { return deliveries({{"1001", "1", 1001, "1"}, {"1002", "1", 1002, "2"}}); }
inline Variant serviceLines(const std::vector<std::string>& situations) {
  std::vector<std::vector<Variant>> lines;
  // The counter numbers the lines from 1. It is incremented in the last element of the braced
  // list, which is evaluated left to right, so the code, the text and the item number of a line
  // agree: the second line gets 1.01.2, Serviço 2 and 2. The totals fit the quantity and prices:
  // 10 times 2.5 is 25 and 10 times 3.5 is 35.
  int item = 1;
  for (const auto& s : situations)
    lines.push_back({s, "1.01." + std::to_string(item), "Serviço " + std::to_string(item), 10.0, 2.5, 3.5,
                     25.0, 35.0, double(item++)});
  DataPacket servicos = packet({"IDSITSERSP", "CDARVSERV", "DSSERVICO", "QTSERFATSP", "VRPRURESESP",
                                "VRPRUDOLSESP", "VRTOTSERVR", "VRTOTSERVD", "NRITEMPLANSP"},
                               lines);
  DataPacket plano = packet({"CDFILIAL", "CDCIA", "NRVOO", "CDTRECHO", "SGEQUIP", "SGPREFIXO"},
                            {{"0001", "C01", "1234", "T01", "B737", "PR-ABC"}});
  // The answer is an array of two packets, the service lines first and the flight plan second, not
  // a single packet as in the other helpers.
  return Variant(Variant::Array{Variant(servicos), Variant(plano)});
}
inline Variant flightServices() {
  return packet({"NUMERO", "IDSITSERSP", "CDSERVICO", "DSSERVICO", "NRDELIVERY", "NRNOTAFISC", "CDARVSERV"},
                {{"1001", "1", "S1", "Lanche", 1001.0, "NF1", "101001"},
                 {"1001", "3", "S2", "Jantar", 1001.0, "NF1", "101002"}});
}

// Scripted dialogs that also keep every cursor change.
class RecordingDialogs : public forms::ScriptedDialogs {
 public:
  // The base class is still called for each change, so cursor() gives the current cursor while
  // this list keeps the whole sequence.
  std::vector<forms::Cursor> cursors;
  void setCursor(forms::Cursor cursor) override {
    cursors.push_back(cursor);
    forms::ScriptedDialogs::setCursor(cursor);
  }
};

class ScreenTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order of declaration. The dialogs come first because the
  // calling form is built on them and must be gone before they are.
  RecordingDialogs dialogs;
  std::unique_ptr<db::Connection> hostDb = db::openConnection(":memory:");
  std::shared_ptr<rpc::Dispatcher> dispatcher;
  FakeDeliveryServer server;
  rpc::TNetConnection hostConnection{"Dlv25200.rdmManuDelivery"};
  std::unique_ptr<forms::Form> caller;
  // Read each time a transport is opened, not when SetUp runs, so a test can switch it on and off
  // between two entries.
  bool failConnect = false;

  // Prepares the global state, database, server and host services but opens no screen, so a test
  // can still change the login, the dialogs or the server's answers before it calls openMenu or
  // openProgram.
  void SetUp() override {
    resetModuleState();
    formatSettings() = FormatSettings::ptBR();
    house::LoginValues values;
    values.operatorCode = "OPER";
    values.operatorName = "Operador";
    values.branch = "0001";
    values.serverUrl = "127.0.0.1";
    values.serverPort = 4250;
    values.serviceCodePicture = "9.99.999;0;_";
    house::login() = values;

    db::createHostSchema(*hostDb);
    hostDb->execute("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Filial Um')");
    hostDb->execute("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0002', 'Filial Dois')");

    auto auth = std::make_shared<rpc::InMemoryAuthenticator>();
    auth->add("OPER", "pw");
    dispatcher = std::make_shared<rpc::Dispatcher>(std::make_shared<rpc::SessionManager>(auth));
    auto& object = dispatcher->object("Dlv25200.rdmManuDelivery");
    for (const auto& m : kServerMethods)
      object.add(m, [this, m](rpc::CallContext&, const std::vector<Variant>& args) {
        return server.answer(m, args);
      });

    server.defaults["getParamComis"] = paramComis();
    server.defaults["getGOCanExpDelSAP"] = noRows({"CDGROPCANDELEXPSAP"});
    server.defaults["GetCompaninha"] = airlines();
    server.defaults["GetVooTrecho"] = legs();
    server.defaults["GetDelivery"] = twoDeliveries();
    server.defaults["GetServicoDel"] = serviceLines({"2", "3"});
    server.defaults["GetServPlano"] = flightServices();

    rpc::TransportFactory inProcess = rpc::inProcessTransportFactory(dispatcher);
    hostConnection.setTransportFactory(inProcess);
    hostConnection.connect();
    hostConnection.login("OPER", "pw");

    HostServices services;
    services.dialogs = &dialogs;
    services.hostDatabase = hostDb.get();
    // The factory is captured by copy, as the local variable ends with SetUp. Links opened here
    // reach the same dispatcher as hostConnection.
    services.transport = [this, inProcess](const std::string& host, std::uint16_t port) {
      if (failConnect) throw std::runtime_error("cannot reach " + host + ":" + std::to_string(port));
      return inProcess(host, port);
    };
    services.session = &hostConnection;
    // Reference 7 is the one openProgram passes. It gives null until makeCaller has built the
    // form; any other number gives null too.
    services.callerByReference = [this](std::int64_t reference) -> forms::Form* {
      return reference == 7 ? caller.get() : nullptr;
    };
    SetHostServices(services);
  }

  void TearDown() override {
    resetModuleState();
    // The services hold pointers to members of this fixture, so they are emptied before those
    // members are destroyed.
    setHostServices({});
  }

  // A calling screen offering "depProxData" and "cdsVooAtendidos".
  void makeCaller(const std::string& sgCia = "AB", const std::string& nrVoo = "1234",
                  const std::string& ori = "GRU", const std::string& des = "GIG") {
    caller = std::make_unique<forms::Form>(dialogs, "frmVoos");
    auto& date = caller->add<house::TDateEditPlus>("depProxData");
    date.setDate(kDate);
    auto& voos = caller->make<forms::DataSetComponent>("cdsVooAtendidos", "cdsVooAtendidos");
    voos.dataSet().loadPacket(
        packet({"SGCIA", "NRVOO", "SGBASEORI", "SGBASEDES"}, {{sgCia, nrVoo, ori, des}}));
  }

  TfrmManutDel& openMenu() {
    IniProc(Variant());
    return screen();
  }
  TfrmManutDel& openProgram(const std::string& origin = "PROGRAMA") {
    // The entry parameter is a pair of origin and caller reference. For the origin PROGRAMA,
    // makeCaller has to run first so that the reference leads to a form.
    IniProc(Variant(Variant::Array{Variant(origin), Variant(std::int64_t{7})}));
    return screen();
  }
  TfrmManutDel& screen() {
    // The cast gives null both when no screen is open and when it is of another type; throwing
    // then stops the test before a null reference is used.
    auto* s = dynamic_cast<TfrmManutDel*>(currentScreen());
    if (!s) throw std::logic_error("no main screen is open");
    return *s;
  }
  forms::UserInput user() { return forms::UserInput(screen()); }

  // Fills the header by typing, as a user would, and leaves it for the delivery list.
  void chooseFlight(const std::string& date = "18/12/2026") {
    auto in = user();
    in.focus("depData");
    in.typeText("depData", date);
    in.focus("medSgCia");
    in.typeText("medSgCia", "ab");
    in.key("medSgCia", "Tab");
    in.typeText("medNrVoo", "1234");
    in.key("medNrVoo", "Tab");
    in.focus("dbgDelivery");
  }

  // Texts of the message entries in the dialog log, oldest first. The list starts again after
  // dialogs.clearLog().
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : dialogs.log())
      if (e.kind == forms::ScriptedDialogs::Kind::Message) out.push_back(e.text);
    return out;
  }
  std::vector<std::string> progressTexts() const {
    std::vector<std::string> out;
    for (const auto& e : dialogs.log())
      if (e.kind == forms::ScriptedDialogs::Kind::Progress) out.push_back(e.text);
    return out;
  }
};

}  // namespace dlv::module::test
