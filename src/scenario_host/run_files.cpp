#include "scenario_host/run_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dlv::scenario_host {

namespace {

int statusOf(const forms::scenario::ScenarioResult& result) {
  if (result.malformed) return 2;
  return result.passed ? 0 : 1;
}

// Runs one file in this process; the line to print goes to `line`.
int runHere(const std::string& file, const HostFactory& makeHost, std::string& line) {
  try {
    auto host = makeHost();
    return statusOf(forms::scenario::runScenarioFile(file, *host, line));
  } catch (const std::exception& e) {
    line = "FAILED " + file + ":0 expected a scenario host found " + e.what();
    return 1;
  }
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Runs one file in a child process; its line comes back through a pipe, so that a child that
// dies still leaves the parent a line to print.
int runForked(const std::string& file, const HostFactory& makeHost, std::string& line) {
  int fds[2];
  if (::pipe(fds) != 0)
    throw std::runtime_error("dlv-scenario: pipe for " + file + ": " + std::strerror(errno));
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("dlv-scenario: fork for " + file + ": " + std::strerror(errno));
  if (pid == 0) {
    ::close(fds[0]);
    std::string own;
    const int status = runHere(file, makeHost, own);
    writeAll(fds[1], own);
    ::close(fds[1]);
    std::fflush(nullptr);
    // The module's screen and its process-wide state die with the process, not by destructors.
    ::_exit(status);
  }
  ::close(fds[1]);
  line.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus) && !line.empty()) return WEXITSTATUS(wstatus);
  const std::string how = WIFSIGNALED(wstatus) ? "signal " + std::to_string(WTERMSIG(wstatus))
                                               : "exit status " + std::to_string(WEXITSTATUS(wstatus));
  line = "FAILED " + file + ":0 expected the scenario to run to its end found the run ended by " + how;
  return 1;
}

}  // namespace

int runFiles(const std::vector<std::string>& files, const HostFactory& makeHost, std::ostream& out,
             bool forkEach) {
  int passed = 0, failed = 0, worst = 0;
  for (const auto& file : files) {
    std::string line;
    const int status = forkEach ? runForked(file, makeHost, line) : runHere(file, makeHost, line);
    out << line << '\n' << std::flush;
    (status == 0 ? passed : failed) += 1;
    worst = std::max(worst, status);
  }
  out << passed << " passed, " << failed << " failed\n" << std::flush;
  return worst;
}

}  // namespace dlv::scenario_host
