// The benchmarks report ratios between benchmarks of the same run: a console reporter that keeps
// each benchmark's real time, and a main that runs them and then prints the ratios asked for.
// With --benchmark_repetitions=N a ratio is taken between the medians of the repetitions, which
// a busy machine disturbs far less than a single run.
#pragma once

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dlv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Only the aggregates are reported with --benchmark_report_aggregates_only.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        medians_[run.run_name.str()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        seconds_[run.benchmark_name()].push_back(run.GetAdjustedRealTime() /
                                                 benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time per iteration in seconds, the median of the repetitions; 0 when the benchmark did
  // not run.
  double seconds(const std::string& name) const {
    if (const auto median = medians_.find(name); median != medians_.end()) return median->second;
    const auto it = seconds_.find(name);
    if (it == seconds_.end() || it->second.empty()) return 0.0;
    std::vector<double> times = it->second;
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 != 0 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  }
  // The benchmarks that ran, in name order.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& [name, times] : seconds_) all.push_back(name);
    for (const auto& [name, median] : medians_)
      if (!seconds_.contains(name)) all.push_back(name);
    std::sort(all.begin(), all.end());
    return all;
  }
  // "label: 2.50x (goal)" when both benchmarks ran.
  void printRatio(const std::string& label, const std::string& numerator, const std::string& denominator,
                  const char* goal = nullptr) const {
    const double n = seconds(numerator), d = seconds(denominator);
    if (n <= 0 || d <= 0) return;
    std::printf("%s: %.2fx%s%s%s\n", label.c_str(), n / d, goal ? " (goal: " : "", goal ? goal : "",
                goal ? ")" : "");
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, double> medians_;
};

// Runs the benchmarks named on the command line (all by default), then `ratios`.
inline int runWithRatios(int argc, char** argv, const std::function<void(const RatioReporter&)>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  spdlog::set_level(spdlog::level::warn);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace dlv::bench
