// dlv-screenshot SCENARIO PNG [WIDTHxHEIGHT]: runs a scenario against the module, then renders the
// screen it left open with the Qt layer (offscreen when there is no display) and writes a PNG, so a
// screen can be looked at in any state a scenario reaches.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "forms/scenario/scenario_runner.h"
#include "qt/show_form.h"
#include "scenario_host/module_host.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: dlv-screenshot SCENARIO PNG [WIDTHxHEIGHT]\n";
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QSize size(1024, 768);
  if (argc > 3) {
    const QStringList parts = QString(argv[3]).split('x');
    if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
  }
  dlv::scenario_host::ModuleHost host(dlv::scenario_host::realModuleEntry());
  std::string line;
  const auto result = dlv::forms::scenario::runScenarioFile(argv[1], host, line);
  std::cout << line << "\n";
  if (!result.passed) return result.malformed ? 2 : 1;
  dlv::forms::Form* screen = host.screen();
  if (screen == nullptr) {
    std::cerr << "dlv-screenshot: the scenario left no screen open\n";
    return 1;
  }
  try {
    dlv::qt::grabToPng(*screen, argv[2], size);
  } catch (const std::exception& e) {
    std::cerr << "dlv-screenshot: " << e.what() << "\n";
    return 1;
  }
  std::cout << "wrote " << argv[2] << "\n";
  return 0;
}
