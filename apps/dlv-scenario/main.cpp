// dlv-scenario FILE…: runs each scenario file against the delivery module, each in a fresh
// process with a fresh host; --no-fork runs them in this process (for a debugger; the module is
// reset between files). The servers' log goes to standard error, warnings only unless --verbose,
// so that standard output holds the result lines alone.
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "scenario_host/module_host.h"
#include "scenario_host/run_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> files;
  bool forkEach = true;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-fork") == 0)
      forkEach = false;
    else if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    std::cerr << "usage: dlv-scenario [--no-fork] [--verbose] FILE...\n";
    return 2;
  }
  spdlog::set_default_logger(spdlog::stderr_color_mt("dlv-scenario"));
  spdlog::set_level(verbose ? spdlog::level::info : spdlog::level::warn);
  try {
    return dlv::scenario_host::runFiles(
        files,
        [] {
          return std::make_unique<dlv::scenario_host::ModuleHost>(dlv::scenario_host::realModuleEntry());
        },
        std::cout, forkEach);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
