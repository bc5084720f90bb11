/*
 * Builds the surroundings a screen module needs from a scenario's set-up steps and answers the
 * module's server calls. The steps fill the login values, the host database, the answer queues and
 * the calling form; the first open() turns them into a connection and a set of services, and later
 * opens reuse both. From then on a call travels through HostTransport, which logs it and comes
 * back to ModuleHost for a scripted answer or passes it to the dispatcher. The transport, the fake
 * methods and the host therefore share one set of queues and one log. A call that finds no answer
 * is kept in pending_, which the host's entry points check first, so a module that catches the
 * error cannot hide it.
 */
#include "scenario_host/module_host.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "core/client_data_set.h"
#include "core/data_packet.h"
#include "core/format_settings.h"
#include "core/house_routines.h"
#include "core/packet_codec.h"
#include "core/password.h"
#include "db/host_schema.h"
#include "db/sqlite_connection.h"
#include "forms/data_set_component.h"
#include "forms/edits.h"
#include "house/autoriza.h"
#include "house/login.h"
#include "rpc/dispatcher.h"
#include "rpc/messages.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_server.h"
#include "server/schema/schema.h"
#include "server/servers.h"

namespace dlv::scenario_host {

using forms::HarnessError;
using forms::scenario::RecordedCall;
using forms::scenario::Step;
using forms::scenario::StepFailure;

namespace {

// Works byte by byte. The cast to unsigned char matters because std::tolower is undefined for
// negative char values, which bytes above 127 can be.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A scalar or tagged value through the packet codec, which reads the unordered kind of document.
Variant decoded(const nlohmann::ordered_json& json) {
  return decodeVariant(nlohmann::json::parse(json.dump()));
}

// A tagged value of the packet codec: {"$date": …}, {"$blob": …}, {"$packet": …}.
bool isTagged(const nlohmann::ordered_json& json) {
  // rfind with position 0 tests the first character only. {"$date": "x"} is tagged, while {"A": 1}
  // and any object with two keys count as rows. The size check comes before begin(), so an empty
  // object is never dereferenced.
  return json.is_object() && json.size() == 1 && json.begin().key().rfind('$', 0) == 0;
}

// Called for non-null cells only. Every number becomes Float, so a column holding 3 in one row and
// 2.5 in the next keeps one type. A tagged packet inside a cell ends in the exception.
FieldType fieldTypeOfJson(const nlohmann::ordered_json& cell, const Variant& value,
                          const std::string& field) {
  if (cell.is_string()) return FieldType::String;
  if (cell.is_number()) return FieldType::Float;
  if (cell.is_boolean()) return FieldType::Integer;
  if (value.kind() == VariantKind::DateTime) return FieldType::DateTime;
  if (value.kind() == VariantKind::Blob) return FieldType::Blob;
  throw std::invalid_argument("field '" + field +
                              "' of a row holds a value a packet field cannot: " + cell.dump());
}

// A boolean is stored as 1 or 0 to agree with the Integer type that fieldTypeOfJson gives it.
// Arrays and untagged objects are refused here, before the row gains a column for them.
Variant cellOfJson(const nlohmann::ordered_json& cell, const std::string& field) {
  if (cell.is_boolean()) return Variant(std::int64_t{cell.get<bool>() ? 1 : 0});
  if (cell.is_number()) return Variant(cell.get<double>());
  if (cell.is_string() || cell.is_null() || isTagged(cell)) return decoded(cell);
  throw std::invalid_argument("field '" + field +
                              "' of a row holds a value a packet field cannot: " + cell.dump());
}

// An array of row objects as a packet whose fields follow the JSON kinds, in order of appearance.
DataPacket packetOfRows(const nlohmann::ordered_json& rows) {
  // Fields are discovered while reading, so rows are collected in cells first and copied out once
  // the field list is final. For [{"A": null}, {"A": 2, "B": "x"}] the first row adds A without a
  // type, the second makes A Float and adds B as String, and the first row is then padded to two
  // values.
  DataPacket packet;
  std::vector<bool> typed;  // a field that so far held only nulls takes the first kind it meets
  std::vector<std::vector<Variant>> cells;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (!row.is_object() || isTagged(row))
      throw std::invalid_argument("row " + std::to_string(r + 1) +
                                  " of a packet is not a row object: " + row.dump());
    std::vector<Variant> values(packet.fields.size());
    for (const auto& [name, cell] : row.items()) {
      Variant value = cellOfJson(cell, name);
      int index = packet.fieldIndex(name);
      if (index < 0) {
        // A new name extends the fields, the typed flags and this row's values together, so the
        // same index stays valid in all three.
        index = static_cast<int>(packet.fields.size());
        packet.fields.push_back(FieldDef{name, FieldType::String});
        typed.push_back(false);
        values.emplace_back();
      }
      const auto i = static_cast<std::size_t>(index);
      // A null tells nothing about the type, so it neither fixes nor contradicts one. A column
      // with nothing but nulls keeps the String type it was created with.
      if (!cell.is_null()) {
        const FieldType type = fieldTypeOfJson(cell, value, name);
        if (!typed[i]) {
          packet.fields[i].type = type;
          typed[i] = true;
        } else if (packet.fields[i].type != type) {
          throw std::invalid_argument("field '" + name + "' is " + fieldTypeName(packet.fields[i].type) +
                                      " in an earlier row and " + fieldTypeName(type) + " in row " +
                                      std::to_string(r + 1));
        }
      }
      values[i] = std::move(value);
    }
    cells.push_back(std::move(values));
  }
  for (auto& values : cells) {
    // Rows read before a later row introduced a field are shorter than the field list; the added
    // cells are default Variants.
    values.resize(packet.fields.size());
    packet.rows.push_back(PacketRow{RowKind::Unchanged, std::move(values), {}});
  }
  return packet;
}

std::string describeCall(const std::string& method, const std::vector<Variant>& args) {
  std::string text = method + "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].debugString();
  return text + ")";
}

// Every login the module makes through the host is the host's own, already made: any operator and
// password are accepted.
class HostAuthenticator : public rpc::Authenticator {
 public:
  bool check(const std::string&, const std::string&) override { return true; }
};

// The module's link to the servers: each request is logged, then answered by a scripted answer,
// the fake objects or the real server objects of the in-process dispatcher.
class HostTransport : public rpc::Transport {
 public:
  // The host is held by reference, so it must outlive every transport, including those the module
  // makes through services_.transport.
  HostTransport(ModuleHost& host, std::shared_ptr<rpc::Dispatcher> dispatcher)
      : host_(host), inner_(std::move(dispatcher)) {}
  void open() override { inner_.open(); }
  void close() override { inner_.close(); }
  bool isOpen() const override { return inner_.isOpen(); }
  std::string describe() const override { return "in-process (scenario host)"; }

  std::string roundTrip(const std::string& requestText) override {
    // The text is parsed here only to log and route the call; the dispatcher receives the original
    // text unchanged. A malformed request throws before anything is logged.
    const rpc::Request request = rpc::parseRequest(rpc::parseJsonText(requestText, "request"));
    // Logins skip both the log and the scripted answers, so calls() never shows them. They must
    // reach inner_, because the session is bound to its connection.
    if (request.login) return inner_.roundTrip(requestText);
    std::vector<Variant> args;
    if (request.call.args.is_array())
      for (const auto& a : request.call.args) args.push_back(decodeVariant(a));
    const std::string& object = request.call.object;
    const std::string& method = request.call.method;
    // Logged before the answer is sought, so a call that fails still appears in the log.
    host_.recordCall({object, method, args});
    // With real servers the scripted answer is turned into response text right here and the real
    // method does not run. With fakes this branch is skipped, since the registered fake method
    // takes the answer from the same queue.
    if (host_.realServer() && host_.hasScriptedAnswer(object, method)) {
      const ModuleHost::Answer answer = host_.takeAnswer(object, method, args);
      return answer.failure ? rpc::makeErrorText(request.id, answer.error)
                            : rpc::makeValueResultText(request.id, answer.value);
    }
    // Registering just before dispatch means that whatever object and method the module names has
    // a handler, so a missing answer is reported by takeAnswer.
    if (!host_.realServer()) host_.ensureFakeMethod(object, method);
    std::string answer = inner_.roundTrip(requestText);
    // Must follow the round trip: the fake method sets pending_ during it, and raising it here
    // replaces the ordinary error answer with a harness failure.
    host_.raisePending();
    return answer;
  }

 private:
  ModuleHost& host_;
  rpc::InProcessTransport inner_;
};

}  // namespace

Variant answerFromJson(const nlohmann::ordered_json& json) {
  // Tested before is_number, which is also true for integers. A plain 5 becomes an integer and 5.0
  // a double, unlike row cells, where both are doubles.
  if (json.is_number_integer()) return Variant(json.get<std::int64_t>());
  if (json.is_number()) return Variant(json.get<double>());
  if (json.is_object()) {
    if (isTagged(json)) return decoded(json);
    throw std::invalid_argument("a row object stands alone; a packet is an array of row objects: " +
                                json.dump());
  }
  if (!json.is_array()) return decoded(json);  // null, boolean, text
  if (json.empty()) return Variant(DataPacket{});
  // One element that is not a row object makes the whole array a list of values. [{"A": 1}] is one
  // packet, [1, "x"] two values and [[{"A": 1}], []] two packets. The mix [{"A": 1}, 5] throws,
  // since the recursion meets a row object standing alone.
  const bool rows = std::all_of(json.begin(), json.end(), [](const nlohmann::ordered_json& e) {
    return e.is_object() && !isTagged(e);
  });
  if (rows) return Variant(packetOfRows(json));
  Variant::Array items;
  for (const auto& e : json) {
    if (e.is_array())
      items.emplace_back(e.empty() ? Variant(DataPacket{}) : answerFromJson(e));
    else
      items.push_back(answerFromJson(e));
  }
  return Variant(std::move(items));
}

ModuleHost::ModuleHost(ModuleEntry entry) : entry_(std::move(entry)) {
  // These login values are process-wide, so they are replaced as a whole and nothing set earlier
  // carries over into the scenario.
  house::login() = house::LoginValues{};
  // The report definitions the repository ships.
  house::login().reportDirectory = DLV_REPORT_DIR;
  formatSettings() = FormatSettings::ptBR();
  hostDb_ = std::make_unique<db::SqliteConnection>(":memory:");
  db::createHostSchema(*hostDb_);
  // The hook captures this, which is why the destructor replaces it with an empty one. Each
  // authorization consumes one queued answer, oldest first.
  house::setAutorizaHook([this](forms::Dialogs&, rpc::TNetConnection&, std::string_view key) {
    if (authorizations_.empty())
      throw HarnessError("an authorization of '" + std::string(key) +
                         "' without a scripted answer (no 'authorize yes|no' before it)");
    const bool granted = authorizations_.front();
    authorizations_.pop_front();
    return granted;
  });
}

ModuleHost::~ModuleHost() {
  // The module (or a stand-in) goes first: its screen holds on to the dialogs and the servers.
  if (entry_.release) {
    // An exception leaving a destructor would end the program, so a failing release is only
    // printed and the clean-up goes on.
    try {
      entry_.release();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dlv-scenario: releasing the module: %s\n", e.what());
    }
  }
  // Drops the entry's functions, and whatever they captured, while the dialogs, the session and
  // the databases are still alive.
  entry_ = ModuleEntry{};
  house::setAutorizaHook({});
}

const std::vector<RecordedCall>& ModuleHost::calls() const {
  raisePending();
  return calls_;
}

// pending_ is never cleared, so after one unanswered call every later check throws again and the
// scenario cannot carry on as if it had succeeded.
void ModuleHost::raisePending() const {
  if (pending_) throw HarnessError(*pending_);
}

forms::Form* ModuleHost::screen() {
  raisePending();
  return opened_ && entry_.screen ? entry_.screen() : nullptr;
}

ClientDataSet* ModuleHost::dataSet(std::string_view name) {
  raisePending();
  return opened_ && entry_.dataSet ? entry_.dataSet(name) : nullptr;
}

void ModuleHost::activate(bool active) {
  forms::Form* form = screen();
  if (!form)
    throw StepFailure("an open screen to " + std::string(active ? "activate" : "deactivate"), "none");
  active ? form->activate() : form->deactivate();
}

// Login, screen, db and operator steps are refused once the screen has opened. Scripted server
// answers and the caller may still change then, because they are looked up at the time of each
// call.
void ModuleHost::setUp(const Step& step) {
  raisePending();
  const std::string& verb = step.verb();
  const bool beforeOpenOnly = verb == "login" || verb == "screen" || verb == "db" || verb == "operator";
  if (beforeOpenOnly && opened_)
    throw StepFailure("'" + verb + "' before 'open'", "the screen already opened");
  if (verb == "login") return setLogin(step);
  if (verb == "screen") return setScreen(step);
  if (verb == "operator") return addOperator(step);
  if (verb == "server") return setServer(step);
  if (verb == "caller") return setCaller(step);
  if (verb == "db") {
    try {
      hostDb_->execute(step.word(1));
    } catch (const std::exception& e) {
      throw StepFailure("the host database to run the statement", e.what());
    }
    return;
  }
  throw StepFailure("a set-up step of the delivery module", "'" + verb + "'");
}

void ModuleHost::setLogin(const Step& step) {
  // The words are applied to a copy that is stored only at the end, so a bad word leaves the login
  // as it was. The today and locale words are the exception: they take effect at once.
  house::LoginValues values = house::login();
  for (std::size_t i = 1; i < step.size(); ++i) {
    const std::string& word = step.word(i);
    const auto eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    if (key == "operator") {
      values.operatorCode = value;
    } else if (key == "name") {
      values.operatorName = value;
    } else if (key == "branch") {
      values.branch = value;
    } else if (key == "fixed") {
      if (value != "yes" && value != "no") throw StepFailure("fixed=yes or fixed=no", "fixed=" + value);
      values.branchFixed = value == "yes";
    } else if (key == "url") {
      values.serverUrl = value;
    } else if (key == "port") {
      try {
        values.serverPort = std::stoi(value);
      } catch (const std::exception&) {
        throw StepFailure("a port number", "port=" + value);
      }
    } else if (key == "picture") {
      values.serviceCodePicture = value;
    } else if (key == "today") {
      const auto date = DateTime::parseIso(value);
      if (!date) throw StepFailure("a date such as today=2026-12-18", "today=" + value);
      today_ = *date;
    } else if (key == "locale") {
      if (value == "pt-BR")
        formatSettings() = FormatSettings::ptBR();
      else if (value == "en-US")
        formatSettings() = FormatSettings::enUS();
      else
        throw StepFailure("locale=pt-BR or locale=en-US", "locale=" + value);
    } else {
      throw StepFailure("a login value", "'" + word + "'");
    }
  }
  house::login() = values;
}

// The size is split at the 'x': "1024x768" gives a width of 1024 and a height of 768.
void ModuleHost::setScreen(const Step& step) {
  const std::string& size = step.word(1);
  const auto x = size.find('x');
  dialogs_.setScreenSize({std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1))});
}

void ModuleHost::addOperator(const Step& step) {
  const std::string& code = step.word(1);
  const std::string name = step.option("name").value_or("");
  std::string password;
  std::vector<std::string> groups;
  for (std::size_t i = 2; i + 1 < step.size(); ++i) {
    if (step.word(i) == "password") password = step.word(i + 1);
    if (step.word(i) == "groups") {
      const std::string& list = step.word(i + 1);
      std::size_t from = 0;
      // Splits at commas and skips empty parts: "A,,B" gives A and B. The last part ends at
      // list.size(), which moves from one past the end and stops the loop.
      while (from <= list.size()) {
        const auto comma = std::min(list.find(',', from), list.size());
        if (comma > from) groups.push_back(list.substr(from, comma - from));
        from = comma + 1;
      }
    }
  }
  try {
    // The commit is reached only after the operator, the groups and the memberships have all been
    // inserted. The password is stored as a hash, which confirmOperator later checks with SenhaOK.
    db::Transaction transaction(*hostDb_);
    hostDb_->execute("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDSENHOPER) VALUES (:code, :name, :hash)",
                     {{"code", code}, {"name", name}, {"hash", hashPassword(password)}});
    for (const auto& group : groups) {
      // A group may already exist from an earlier operator step, hence OR IGNORE. The membership
      // row belongs to this operator and is a plain insert.
      hostDb_->execute("INSERT OR IGNORE INTO GRUPOPER (CDGRUPOPER, DSGRUPOPER) VALUES (:g, :g)",
                       {{"g", group}});
      hostDb_->execute("INSERT INTO OPERGRUPOP (CDOPERADOR, CDGRUPOPER) VALUES (:code, :g)",
                       {{"code", code}, {"g", group}});
    }
    transaction.commit();
  } catch (const std::exception& e) {
    throw StepFailure("operator " + code + " to be stored in the host database", e.what());
  }
}

void ModuleHost::setServer(const Step& step) {
  if (step.size() == 2) {  // server real
    // The real objects are registered during the first open only, so choosing them later would
    // have no effect.
    if (opened_) throw StepFailure("'server real' before 'open'", "the screen already opened");
    real_ = true;
    return;
  }
  const auto [object, method] = splitMethod(step.word(1));
  const std::string& arrow = step.word(2);
  Answer answer;
  if (arrow == "!!") {
    answer.failure = true;
    answer.error = step.word(3);
  } else {
    try {
      answer.value = answerFromJson(nlohmann::ordered_json::parse(step.word(3)));
    } catch (const std::exception& e) {
      throw StepFailure("a JSON answer for " + step.word(1),
                        std::string("'") + step.word(3) + "': " + e.what());
    }
  }
  // The key is lower case, as in hasScriptedAnswer and takeAnswer, so the spelling used in the
  // scenario need not match the module's. A "=>" answer replaces the previous fallback, while any
  // other is appended and used once. With 1 queued and 9 as fallback, the first call gets 1 and
  // all later ones 9.
  Queue& queue = answers_[lower(object + "." + method)];
  if (arrow == "=>")
    queue.fallback = std::move(answer);
  else
    queue.next.push_back(std::move(answer));
}

// Builds a form with a date edit and a one-record data set whose fields are all text. caller_ is
// replaced only at the end, so a bad date keeps the previous caller.
void ModuleHost::setCaller(const Step& step) {
  auto form = std::make_unique<forms::Form>(dialogs_, "frmChamador");
  auto& date = form->add<forms::DateEdit>("depProxData");
  auto& flights = form->make<forms::DataSetComponent>("cdsVooAtendidos", "cdsVooAtendidos").dataSet();
  std::vector<std::pair<std::string, std::string>> fields;
  for (std::size_t i = 1; i < step.size(); ++i) {
    const std::string& word = step.word(i);
    const auto eq = word.find('=');
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "depProxData") {
      const auto parsed = DateTime::parseIso(value);
      if (!parsed) throw StepFailure("a date such as depProxData=2026-12-18", word);
      date.setDate(*parsed);
    } else {
      fields.emplace_back(key, value);
    }
  }
  // The fields are declared before open(), and the values are set between append() and post(),
  // while the new record is being edited.
  for (const auto& [name, value] : fields) flights.addField(FieldDef{name, FieldType::String});
  flights.open();
  flights.append();
  for (const auto& [name, value] : fields) flights.fieldByName(name).setAsString(value);
  flights.post();
  caller_ = std::move(form);
}

// Created on first use and then shared by the fake methods, the real servers and each
// HostTransport.
rpc::Dispatcher& ModuleHost::dispatcher() {
  if (!dispatcher_) {
    auto sessions = std::make_shared<rpc::SessionManager>(std::make_shared<HostAuthenticator>());
    dispatcher_ = std::make_shared<rpc::Dispatcher>(std::move(sessions));
  }
  return *dispatcher_;
}

void ModuleHost::ensureFakeMethod(const std::string& object, const std::string& method) {
  const std::string key = lower(object + "." + method);
  // insert reports false for a key already present, so a method is registered once whatever its
  // spelling. The handler copies the names because the references end with this call.
  if (!fakeMethods_.insert(key).second) return;
  dispatcher().object(object).add(
      method, [this, object, method](rpc::CallContext&, const std::vector<Variant>& args) {
        Answer answer;
        try {
          answer = takeAnswer(object, method, args);
        } catch (const HarnessError& e) {
          // The failure is the scenario's, not the screen's: the transport raises it once this
          // error answer is back.
          throw std::runtime_error(e.what());
        }
        // A scripted error leaves pending_ empty, so the module sees it as a normal server error
        // and the scenario continues.
        if (answer.failure) throw std::runtime_error(answer.error);
        return answer.value;
      });
}

// Runs on the first open. The dispatcher call comes first because the transport factory below
// passes dispatcher_ directly and needs it to exist.
void ModuleHost::connectServers() {
  rpc::Dispatcher& d = dispatcher();
  if (real_) {
    // The demo data is laid out around the day the screen sees: the login's, else the system's.
    const auto systemMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    const DateTime day = (today_ ? *today_ : DateTime::fromMillis(systemMillis)).date();
    try {
      serverDb_ = server::memoryDemoDatabase(day);
    } catch (const std::exception& e) {
      throw StepFailure("the demo database of the real server", e.what());
    }
    server::registerServers(d, serverDb_);
  }
  // The host and port arguments are ignored, so the url and port login values do not decide where
  // calls go. Each use makes a transport with its own connection to the shared dispatcher.
  auto transport = [this](const std::string&, std::uint16_t) -> std::unique_ptr<rpc::Transport> {
    return std::make_unique<HostTransport>(*this, dispatcher_);
  };
  session_ = std::make_unique<rpc::TNetConnection>(server::kDeliveryServerName);
  session_->setTransportFactory(transport);
  session_->connect();
  // The host's own login; a scenario that names no operator still needs a session.
  session_->login(house::Operador().empty() ? std::string("SCENARIO") : house::Operador(), "scenario");

  services_.dialogs = &dialogs_;
  services_.hostDatabase = hostDb_.get();
  // Reports read the server's data: the real server's database, or for scripted servers an
  // empty database of the same tables.
  if (!serverDb_) {
    // Each SQLite ":memory:" connection is a separate, initially empty database, so the tables
    // exist only on a connection where createSchema has run.
    serverDb_ = std::make_shared<server::Database>(
        [] { return std::make_unique<db::SqliteConnection>(":memory:"); }, db::Dialect::SQLite, 1);
    serverDb_->run([](db::Connection& c) { server::createSchema(c); });
  }
  // The shared pointer is copied into the function, so the database lives as long as anything
  // still holds the service.
  services_.withReportDatabase = [db = serverDb_](const std::function<void(db::Connection&)>& work) {
    db->run([&](db::Connection& c) { work(c); });
  };
  services_.transport = transport;
  services_.session = session_.get();
  // caller_ is read at the time of the call, so a caller step made after the first open is seen
  // too. Any other reference, such as the 0 passed when there is no caller, gives null.
  services_.callerByReference = [this](std::int64_t reference) -> forms::Form* {
    return reference == kCallerReference ? caller_.get() : nullptr;
  };
  // Without a today value the clock service is left as it was. With one, the clock returns that
  // same moment on each call.
  if (today_) {
    const DateTime now = *today_;
    services_.clock = [now] { return now; };
  }
}

void ModuleHost::open(const std::optional<std::string>& origin) {
  raisePending();
  if (!session_) {
    connectServers();
    if (entry_.setServices) entry_.setServices(services_);
  }
  // Set before iniProc runs, so screen() and dataSet() already reach the module during it. It
  // stays set if iniProc throws.
  opened_ = true;
  Variant param;
  // With origin "X" the module receives ["X", 1] when a caller form exists and ["X", 0] when not.
  // Without an origin it receives a default Variant.
  if (origin) param = Variant(Variant::Array{Variant(*origin), Variant(caller_ ? kCallerReference : 0)});
  if (!entry_.iniProc) throw StepFailure("a module entry to call", "none in this build");
  entry_.iniProc(param);
  // Catches an unanswered call whose exception the module swallowed while opening.
  raisePending();
}

void ModuleHost::recordCall(RecordedCall call) { calls_.push_back(std::move(call)); }

bool ModuleHost::hasScriptedAnswer(const std::string& object, const std::string& method) const {
  const auto it = answers_.find(lower(object + "." + method));
  // An entry can outlive its answers: once the queue is used up and there is no fallback this is
  // false, and a real server takes over.
  return it != answers_.end() && (!it->second.next.empty() || it->second.fallback);
}

// Looks in the queue, then at the fallback, then at the two built-in authorization answers, and
// fails last. A scripted answer for confirmaOperador therefore wins over confirmOperator.
ModuleHost::Answer ModuleHost::takeAnswer(const std::string& object, const std::string& method,
                                          const std::vector<Variant>& args) {
  const auto it = answers_.find(lower(object + "." + method));
  if (it != answers_.end()) {
    Queue& queue = it->second;
    if (!queue.next.empty()) {
      // The answer is moved out before pop_front, which destroys the front element. A fallback is
      // returned as a copy and so can serve again.
      Answer answer = std::move(queue.next.front());
      queue.next.pop_front();
      noteBranchGroup(method, args, answer);
      return answer;
    }
    if (queue.fallback) {
      noteBranchGroup(method, args, *queue.fallback);
      return *queue.fallback;
    }
  }
  if (lower(object + "." + method) == "gam.rdmautoriza.confirmaoperador") return confirmOperator(args);
  // The end of a confirmed save: nothing to answer.
  if (lower(object + "." + method) == "gam.rdmautoriza.encerraconfirmacao") return Answer{};
  const std::string shown = object == defaultServerObject() ? method : object + "." + method;
  // Recorded before throwing, because the exception becomes an error answer on its way through the
  // dispatcher and the record is what lets the transport raise it again.
  pending_ = "a server call with no answer queued or set with '=>': " + describeCall(shown, args);
  throw HarnessError(*pending_);
}

void ModuleHost::noteBranchGroup(const std::string& method, const std::vector<Variant>& args,
                                 const Answer& answer) {
  // Other methods, failures and answers that are not packets leave the remembered group alone. The
  // kind is checked before packetRef is used.
  if (lower(method) != "getparamcomis" || args.empty() || answer.failure ||
      answer.value.kind() != VariantKind::Packet)
    return;
  const DataPacket& packet = answer.value.packetRef();
  if (packet.rows.empty() || packet.fieldIndex("CDGRUPOPALTDEL") < 0) {
    // A packet without rows or without the column forgets the branch's group, so later
    // confirmations for that branch get the empty text.
    branchGroups_.erase(Ajusta(args[0].toText(), 4));
    return;
  }
  // Only the first row counts. The branch goes through the same Ajusta call as in confirmOperator,
  // so both build the same key.
  branchGroups_[Ajusta(args[0].toText(), 4)] = trimBlanks(packet.value(0, "CDGRUPOPALTDEL").toText());
}

// Takes the branch, the operator code and the password, in that order. A wrong argument count, a
// branch without a remembered group, an operator outside the group and a wrong password all give
// the same empty text, not an error.
ModuleHost::Answer ModuleHost::confirmOperator(const std::vector<Variant>& args) {
  Answer answer;
  answer.value = Variant(std::string());
  if (args.size() != 3) return answer;
  const auto group = branchGroups_.find(Ajusta(args[0].toText(), 4));
  if (group == branchGroups_.end() || group->second.empty()) return answer;
  const std::string code = Ajusta(args[1].toText(), 12);
  // The join returns a row only if the operator belongs to the group. The hash is then checked in
  // code, and the test for no rows comes first so that value(0, …) has a row to read.
  const auto rows = hostDb_->query(
      "SELECT O.CDSENHOPER FROM OPERADOR O, OPERGRUPOP OG "
      "WHERE O.CDOPERADOR = OG.CDOPERADOR AND O.CDOPERADOR = :code AND OG.CDGRUPOPER = :grp",
      {{"code", code}, {"grp", group->second}});
  if (rows.rows.empty() || !SenhaOK(args[2].toText(), rows.value(0, "CDSENHOPER").toText())) return answer;
  // 64 digits plus the terminating zero. The counter rises only on success, so tokens differ
  // within a run: the first ends in 1 and the tenth in a.
  char token[65];
  std::snprintf(token, sizeof token, "%064llx", static_cast<unsigned long long>(++confirmations_));
  answer.value = Variant(std::string(token));
  return answer;
}

}  // namespace dlv::scenario_host
