// Running scenario files the way the dlv-scenario program does: each file in a child process of
// its own with a fresh host (the module's state is process-wide, and a fresh process is the one
// reset that leaves nothing behind), one line per file ("ok FILE" or "FAILED FILE:LINE …"), then
// "N passed, N failed".
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "forms/scenario/scenario_runner.h"

namespace dlv::scenario_host {

using HostFactory = std::function<std::unique_ptr<forms::scenario::ScenarioHost>()>;

// Exit status of a run: 0 every file passed, 1 a file failed, 2 a file was malformed (the
// highest status met wins).
int runFiles(const std::vector<std::string>& files, const HostFactory& makeHost, std::ostream& out,
             bool forkEach = true);

}  // namespace dlv::scenario_host
