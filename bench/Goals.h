// A benchmark's goals, printed after the usual table from the same run: a
// measure against its floor (a ratio of wall time per iteration), or a
// measure against a limit of its own. Goals are judged on wall time; the
// CPU time is shown beside it, since on a loaded machine the wall time of a
// single thread is mostly its wait for a core.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace olvek::bench {

struct Goal {
  std::string measure;
  std::string floor;    // empty: `limit` is in milliseconds per iteration
  double limit = 0;     // the largest ratio (or time, or counter) that meets the goal
  std::string counter;  // set: the goal is on this counter of `measure`, not on its time
};

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  explicit GoalReporter(std::vector<Goal> goals) : m_Goals(std::move(goals)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        const auto iterations = static_cast<double>(run.iterations);
        m_Wall[run.benchmark_name()].push_back(run.real_accumulated_time / iterations);
        m_Cpu[run.benchmark_name()].push_back(run.cpu_accumulated_time / iterations);
        // Counters by the function's name alone, whatever its run adds to it.
        for (const auto& [name, counter] : run.counters)
          m_Counters[run.run_name.function_name + " " + name].push_back(counter.value);
      }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::string lines;
    for (const auto& goal : m_Goals) {
      char line[320];
      if (!goal.counter.empty()) {
        const auto found = m_Counters.find(goal.measure + " " + goal.counter);
        if (found == m_Counters.end()) continue;
        const double value = Median(m_Counters, found->first);
        std::snprintf(line, sizeof line, "  %s: %s %.3f (goal <= %.3f): %s\n", goal.measure.c_str(),
                      goal.counter.c_str(), value, goal.limit, value <= goal.limit ? "met" : "NOT met");
        lines += line;
        continue;
      }
      const double measure = Median(m_Wall, goal.measure);
      if (measure <= 0) continue;
      if (goal.floor.empty()) {
        const double ms = measure * 1e3;
        std::snprintf(line, sizeof line, "  %s: %.1f ms in wall time (goal < %.0f ms): %s; %.1f ms of CPU\n",
                      goal.measure.c_str(), ms, goal.limit, ms < goal.limit ? "met" : "NOT met",
                      Median(m_Cpu, goal.measure) * 1e3);
      } else {
        const double floor = Median(m_Wall, goal.floor);
        const double cpuFloor = Median(m_Cpu, goal.floor);
        if (floor <= 0 || cpuFloor <= 0) continue;
        const double ratio = measure / floor;
        std::snprintf(line, sizeof line, "  %s / %s: %.2fx in wall time (goal <= %.0fx): %s; %.2fx in CPU time\n",
                      goal.measure.c_str(), goal.floor.c_str(), ratio, goal.limit, ratio <= goal.limit ? "met" : "NOT met",
                      Median(m_Cpu, goal.measure) / cpuFloor);
      }
      lines += line;
    }
    if (!lines.empty()) GetOutputStream() << "Goals, from this run:\n" << lines;
  }

 private:
  using Seconds = std::map<std::string, std::vector<double>>;

  // Seconds per iteration; the median when repeated, 0 when not run.
  static double Median(const Seconds& seconds, const std::string& name) {
    const auto found = seconds.find(name);
    if (found == seconds.end()) return 0;
    auto values = found->second;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  }

  std::vector<Goal> m_Goals;
  Seconds m_Wall;
  Seconds m_Cpu;
  Seconds m_Counters;  // not seconds: each counter's values, by "function counter"
};

// The body of a benchmark program's main that reports `goals` at the end.
inline int RunWithGoals(int argc, char** argv, std::vector<Goal> goals) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter(std::move(goals));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace olvek::bench
