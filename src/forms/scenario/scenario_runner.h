// The scenario runner: drives a form through the same user entries a person makes (UserInput,
// and so the one dispatcher), answers its dialogs from the script, and checks expectations on
// controls, messages, data sets, drawn cells and server calls. What depends on the screen under
// test (login values, the host database, scripted or real servers, the calling screen, opening
// it) is the host's: ScenarioHost.
//
// Steps that queue an answer (answer, pick, file, authorize) stand before the action that
// needs it; a `dialog X … end` block stands after the action that opens dialog X, and its steps
// run while X is shown; after `end` the runner closes X if it is still shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/variant.h"
#include "forms/forms_error.h"
#include "forms/scenario/scenario_script.h"
#include "forms/scripted_dialogs.h"

namespace dlv {
class ClientDataSet;
}

namespace dlv::forms {
class Form;
}

namespace dlv::forms::scenario {

// A step that did not hold: the expected and the found, as the runner prints them. It is a
// HarnessError, so a failure inside a dialog's steps passes the dispatcher on its way out.
class StepFailure : public HarnessError {
 public:
  StepFailure(std::string expected, std::string found)
      : HarnessError("expected " + expected + " found " + found),
        expected_(std::move(expected)),
        found_(std::move(found)) {}
  const std::string& expected() const { return expected_; }
  const std::string& found() const { return found_; }

 private:
  std::string expected_, found_;
};

struct RecordedCall {
  std::string object;  // "Dlv25200.rdmManuDelivery", "Gam.rdmAutoriza"
  std::string method;
  std::vector<Variant> arguments;
};

class ScenarioHost {
 public:
  virtual ~ScenarioHost() = default;
  // login, screen, db, operator, server, caller. Throws StepFailure (or any error) when it cannot.
  virtual void setUp(const Step& step) = 0;
  // open / open origin="…": the host's entry call.
  virtual void open(const std::optional<std::string>& origin) = 0;
  // The screen the steps act on; null before open.
  virtual Form* screen() = 0;
  virtual void activate(bool active) = 0;
  virtual ClientDataSet* dataSet(std::string_view name) = 0;
  // Every server call since the scenario began, in order.
  virtual const std::vector<RecordedCall>& calls() const = 0;
  // The answer of the next authorization the screen asks for.
  virtual void queueAuthorization(bool granted) = 0;
  virtual ScriptedDialogs& dialogs() = 0;
  // The server object a method name without an object belongs to.
  virtual std::string defaultServerObject() const { return "Dlv25200.rdmManuDelivery"; }
  // "Gam.rdmAutoriza.Autoriza" -> {"Gam.rdmAutoriza", "Autoriza"}; a bare method is the default
  // server object's.
  std::pair<std::string, std::string> splitMethod(const std::string& name) const;
};

struct ScenarioResult {
  bool passed = true;
  bool malformed = false;  // the file could not be read as a scenario
  int line = 0;
  std::string message;  // "expected … found …", or the syntax error
};

ScenarioResult runScenario(const Script& script, ScenarioHost& host);
// Reads the file, runs it, and formats the outcome as "ok FILE" or "FAILED FILE:LINE …".
ScenarioResult runScenarioFile(const std::string& path, ScenarioHost& host, std::string& line);

}  // namespace dlv::forms::scenario
