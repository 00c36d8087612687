#pragma once
// Runs the registered benchmarks, then prints each subject's time as a ratio to its
// baseline measured in the same run ("ratio NAME: X.XX (goal <= G)"). Absolute times
// depend on the machine; the ratios are what the goals are stated in. Goals that name a
// metric end the output with "METRIC_ms=T ratio=R" (the subject's time per iteration), for
// scripts that read the last line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace korvanta::bench {

struct RatioGoal {
  std::string name;      // printed label
  std::string subject;   // benchmark name (as registered)
  std::string baseline;  // benchmark name (as registered)
  double goal;           // the ratio the subject should stay under
  std::string metric;    // optional name of the closing "METRIC_ms=T ratio=R" line
};

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
        secondsPerIteration[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> secondsPerIteration;
};

// Returns 0 when every subject met its goal, 1 otherwise (so scripts can tell).
inline int runWithRatios(int argc, char** argv, const std::vector<RatioGoal>& goals) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int status = 0;
  std::vector<std::string> closingLines;
  for (const RatioGoal& g : goals) {
    auto s = reporter.secondsPerIteration.find(g.subject);
    auto b = reporter.secondsPerIteration.find(g.baseline);
    if (s == reporter.secondsPerIteration.end() || b == reporter.secondsPerIteration.end() ||
        b->second <= 0)
      continue;  // filtered out on the command line
    const double ratio = s->second / b->second;
    std::printf("ratio %s: %.2f (goal <= %.2f)%s\n", g.name.c_str(), ratio, g.goal,
                ratio <= g.goal ? "" : "  ABOVE GOAL");
    if (ratio > g.goal) status = 1;
    if (!g.metric.empty()) {
      char line[160];
      std::snprintf(line, sizeof line, "%s_ms=%.2f ratio=%.2f", g.metric.c_str(),
                    s->second * 1e3, ratio);
      closingLines.emplace_back(line);
    }
  }
  for (const std::string& line : closingLines) std::printf("%s\n", line.c_str());
  return status;
}

}  // namespace korvanta::bench
