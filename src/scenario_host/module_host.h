// The scenario host of the delivery module: what a scenario's set-up steps stand for (the login,
// the display, the host database, the application servers, the calling screen) and how `open`
// reaches the module (its exported IniProc).
//
// Servers. Every call of the module travels as protocol text through an in-process transport, so
// the host sees it the way a real server would: it is logged (object, method, arguments) for the
// call expectations, then answered by one of
//   - fake server objects on an in-process dispatcher, answering from the scenario's `server`
//     steps (one queue per method, first in first out; a `=>` answer serves an empty queue; `!!`
//     queues an error answer). A call that finds no answer fails the scenario: the fake records
//     the failure and the transport raises it as a HarnessError once the answer is back, and the
//     host raises it again on its next use should the screen have swallowed it;
//   - after `server real`, the real delivery and authorization server objects on a fresh SQLite
//     database made from the demo data of the login's `today`; a scripted answer queued for a
//     method still wins over the real server for that call, so a scenario can inject a failure.
//
// Reports. The report directory is the repository's reports/; the re-emission dialog's query
// runs on the real server's database, or, with scripted servers, on an empty database of the
// server's tables. Printing goes to the scripted seam's stand-in printer, and a save-as writes the
// laid-out document's text to the file a `file` step queued.
//
// JSON answers. A data packet is an array of row objects; the packet's fields follow the JSON
// kinds (text -> string, number -> float, a tagged {"$date":…} -> date-time) and the receiving data
// set converts them to the types it declares when it loads the packet. An array of arrays is an
// array of packets; strings and numbers are plain results; tagged values follow the packet codec.
//
// One host runs one scenario: the module keeps process-wide state, so the runner program runs
// each file in a child process of its own (run_files.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/date_time.h"
#include "core/variant.h"
#include "forms/form.h"
#include "forms/scenario/scenario_runner.h"
#include "forms/scripted_dialogs.h"
#include "module/contracts/host_services.h"

namespace dlv::db {
class Connection;
}
namespace dlv::rpc {
class Dispatcher;
class TNetConnection;
}  // namespace dlv::rpc
namespace dlv::server {
class Database;
}

namespace dlv::scenario_host {

// How the host reaches the module under test: the real module (realModuleEntry), or a stand-in
// screen in the host's own tests.
struct ModuleEntry {
  std::function<void(const module::HostServices&)> setServices;
  std::function<void(const Variant&)> iniProc;
  std::function<forms::Form*()> screen;  // the open main screen, null when none
  std::function<ClientDataSet*(std::string_view)> dataSet;
  // Releases the module's screen and state while the host's dialogs and servers still exist.
  std::function<void()> release;
};

// The delivery module linked into this program. Throws std::runtime_error when this build has
// no module entry to call.
ModuleEntry realModuleEntry();

// A scripted answer's value from its JSON text (see the header comment). Throws
// std::invalid_argument naming what does not fit.
Variant answerFromJson(const nlohmann::ordered_json& json);

// The integer reference of the calling screen that `open origin=…` hands to IniProc.
inline constexpr std::int64_t kCallerReference = 1;

class ModuleHost : public forms::scenario::ScenarioHost {
 public:
  explicit ModuleHost(ModuleEntry entry);
  ~ModuleHost() override;

  void setUp(const forms::scenario::Step& step) override;
  void open(const std::optional<std::string>& origin) override;
  forms::Form* screen() override;
  void activate(bool active) override;
  ClientDataSet* dataSet(std::string_view name) override;
  const std::vector<forms::scenario::RecordedCall>& calls() const override;
  void queueAuthorization(bool granted) override { authorizations_.push_back(granted); }
  forms::ScriptedDialogs& dialogs() override {
    raisePending();
    return dialogs_;
  }

  // For the host's own tests and for stand-in screens.
  db::Connection& hostDatabase() { return *hostDb_; }
  const module::HostServices& services() const { return services_; }
  forms::Form* caller() { return caller_.get(); }
  bool realServer() const { return real_; }
  std::optional<DateTime> today() const { return today_; }
  // The real server's database once the screen opened (null for scripted servers): what another
  // user stores meanwhile, in the host's own tests.
  server::Database* serverDatabase() { return real_ ? serverDb_.get() : nullptr; }

  // The transport's side: logs a call and, when a scripted answer is queued for it (or the
  // servers are all fakes), answers it; nullopt sends it on to the real server.
  struct Answer {
    bool failure = false;
    std::string error;  // the error text of a failure
    Variant value;
  };
  void recordCall(forms::scenario::RecordedCall call);
  bool hasScriptedAnswer(const std::string& object, const std::string& method) const;
  // The next scripted answer; records the harness failure (and throws it as a HarnessError) when
  // there is none.
  Answer takeAnswer(const std::string& object, const std::string& method, const std::vector<Variant>& args);
  // Throws the recorded harness failure, if any.
  void raisePending() const;
  rpc::Dispatcher& dispatcher();
  // Registers the fake server object's method that answers from the queue of `method`.
  void ensureFakeMethod(const std::string& object, const std::string& method);

 private:
  struct Queue {
    std::deque<Answer> next;
    std::optional<Answer> fallback;
  };
  void setLogin(const forms::scenario::Step& step);
  void setScreen(const forms::scenario::Step& step);
  void addOperator(const forms::scenario::Step& step);
  void setServer(const forms::scenario::Step& step);
  void setCaller(const forms::scenario::Step& step);
  void connectServers();
  // The operator confirmation of the authorization server, answered in scripted runs from the
  // operators the scenario declared: an operator of the group that the last getParamComis answer
  // for the branch named (CDGRUPOPALTDEL), with the right password, gets a token (64 hex digits,
  // counting up from 1); anything else the empty text.
  void noteBranchGroup(const std::string& method, const std::vector<Variant>& args, const Answer& answer);
  Answer confirmOperator(const std::vector<Variant>& args);

  ModuleEntry entry_;
  forms::ScriptedDialogs dialogs_;
  std::unique_ptr<db::Connection> hostDb_;
  std::shared_ptr<rpc::Dispatcher> dispatcher_;
  std::shared_ptr<server::Database> serverDb_;
  std::unique_ptr<rpc::TNetConnection> session_;
  std::unique_ptr<forms::Form> caller_;
  module::HostServices services_;
  bool real_ = false;
  bool opened_ = false;
  std::optional<DateTime> today_;
  std::map<std::string, Queue> answers_;  // key: "object.method" in lower case
  std::set<std::string> fakeMethods_;     // "object.method" in lower case
  std::vector<forms::scenario::RecordedCall> calls_;
  std::optional<std::string> pending_;
  std::deque<bool> authorizations_;
  std::map<std::string, std::string> branchGroups_;  // branch -> CDGRUPOPALTDEL
  std::uint64_t confirmations_ = 0;
};

}  // namespace dlv::scenario_host
