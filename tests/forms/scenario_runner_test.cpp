// The scenario runner against the sample screen: every scenario file of the folder passes, and
// failures are reported with their line and what was expected and found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/format_settings.h"
#include "forms/sample/sample_screen.h"
#include "forms/scenario/scenario_runner.h"

namespace dlv::forms::scenario {
namespace {

// Sorted because a directory iterator returns entries in no specified order, and the test order
// would otherwise vary between machines. The folder is read while gtest sets up the parameters,
// before a test body runs, so a new .scn file becomes a test without a change here. A missing
// folder makes the iterator throw.
std::vector<std::string> scenarioFiles() {
  std::vector<std::string> out;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(DLV_SOURCE_DIR) + "/tests/forms/scenarios"))
    if (e.path().extension() == ".scn") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

class SampleScenario : public testing::TestWithParam<std::string> {};

TEST_P(SampleScenario, Passes) {
  // Set before the host is built and not put back afterwards, so the pt-BR formats stay in force
  // for whatever runs later in the same process.
  formatSettings() = FormatSettings::ptBR();
  sample::SampleHost host;
  std::string line;
  const ScenarioResult r = runScenarioFile(GetParam(), host, line);
  EXPECT_TRUE(r.passed) << line;
}

INSTANTIATE_TEST_SUITE_P(Files, SampleScenario, testing::ValuesIn(scenarioFiles()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           // gtest accepts only letters, digits and underscores in a parameter
                           // name, so "a-b.scn" is listed as "a_b". Names must also be unique:
                           // "a-b.scn" and "a_b.scn" side by side would collide.
                           std::string stem = std::filesystem::path(param.param).stem().string();
                           for (auto& c : stem)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return stem;
                         });

// A new host for each script, so calls, queued answers and form state of one case can't leak into
// the next.
ScenarioResult runText(const std::string& text) {
  sample::SampleHost host;
  return runScenario(parseScript(text), host);
}

TEST(ScenarioRunner, ReportsTheFailingLineWithExpectedAndFound) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"open\nexpect text lblCodigo \"Codigo\"\n", 2, "expected text \"Codigo\" found \"Código\""},
      {"open\ntype medCodigo \"A1\"\nexpect call SetItens(packet)\n", 3,
       "expected call SetItens(packet) found no further call"},
      {"open\ntype medCodigo \"A1\"\nclick btnOk\n", 3,
       "Question without a scripted answer: \"Confirma?\" [Sim/Não]"},
      {"open\ntype edtNome \"x\"\n", 2, "edtNome"},
      {"open\nexpect state cdsItens edit\n", 2, "expected state edit found browse"},
      {"open\nexpect enabled nothingHere\n", 2, "expected component nothingHere"},
      {"expect focus medCodigo\n", 1, "expected an open screen"},
      {"open\ntype medCodigo \"A1\"\nanswer yes\nclick btnOk\nexpect call Confirma(\"A2\", null)\n", 5,
       "found call Confirma(\"A1\", null)"},
      {"open\nclick sbtCodigo\ndialog frmNada\nend\n", 2, "expected dialog frmNada to be shown found none"},
      {"open\nexpect rows cdsItens 2\n", 2, "expected 2 rows found 3 rows"},
      {"open\nexpect draw dbgItens 2 SIT fontcolor=0,0,255\n", 2,
       "expected drawn fontcolor 0,0,255 found 255,0,0"},
  };
  for (const auto& c : cases) {
    const ScenarioResult r = runText(c.text);
    EXPECT_FALSE(r.passed) << c.text;
    EXPECT_EQ(r.line, c.line) << c.text << " -> " << r.message;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.text << " -> " << r.message;
  }
}

TEST(ScenarioRunner, MalformedFileAndFormattedLines) {
  const auto dir = std::filesystem::temp_directory_path() / "dlv-scenario-test";
  std::filesystem::create_directories(dir);
  // The braces around the stream close the file before it is read back; without them the text
  // could still sit in the buffer.
  const auto bad = (dir / "bad.scn").string();
  { std::ofstream(bad) << "open\nexpect sparkles\n"; }
  sample::SampleHost host;
  std::string line;
  const ScenarioResult r = runScenarioFile(bad, host, line);
  EXPECT_TRUE(r.malformed);
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(line.rfind("FAILED " + bad + ":2 ", 0), 0u) << line;
  sample::SampleHost other;
  // A file that can't be opened is reported like a malformed one, through the result and not as an
  // exception.
  const ScenarioResult missing = runScenarioFile((dir / "none.scn").string(), other, line);
  EXPECT_TRUE(missing.malformed);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dlv::forms::scenario
