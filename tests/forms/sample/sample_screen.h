// A sample screen with every control kind of the forms layer, and the scenario host that opens
// it, so scenario files can exercise each event rule on a real form without a module behind it.
//
// The screen's steps leave a trace in the label lblTrace ("panCabecalho>", "<panCabecalho" for
// a container's enter and exit, "tab", "tipo" for user changes) and make server calls that the
// host records: SetItens(change packet) on save, GetDetalhe(code) on the details tab,
// Confirma(code, date) on confirmation.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/client_data_set.h"
#include "core/data_source.h"
#include "forms/form.h"
#include "forms/scenario/scenario_runner.h"
#include "forms/scripted_dialogs.h"

namespace dlv::forms::sample {

class SampleScreen;

class SampleHost : public scenario::ScenarioHost {
 public:
  SampleHost();
  ~SampleHost() override;

  void setUp(const scenario::Step& step) override;
  void open(const std::optional<std::string>& origin) override;
  Form* screen() override;
  void activate(bool active) override;
  ClientDataSet* dataSet(std::string_view name) override;
  const std::vector<scenario::RecordedCall>& calls() const override { return calls_; }
  void queueAuthorization(bool granted) override { authorizations_.push_back(granted); }
  ScriptedDialogs& dialogs() override { return dialogs_; }

  // What the screen's steps call.
  Variant call(std::string method, std::vector<Variant> arguments);
  bool authorize();

 private:
  ScriptedDialogs dialogs_;
  std::unique_ptr<SampleScreen> screen_;
  std::vector<scenario::RecordedCall> calls_;
  std::map<std::string, std::deque<std::string>> answers_;
  std::deque<bool> authorizations_;
};

}  // namespace dlv::forms::sample
