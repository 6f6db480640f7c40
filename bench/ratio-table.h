#pragma once
// The figures of a benchmark program as rows of the one table scripts/bench prints:
// each benchmark's CPU time per iteration, its real time (as the counter "real") and its
// counters are kept as it reports; a row is a figure against its baseline
// of the same run and a target, printed as tab-separated "ROW" lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// scripts/test runs every benchmark program once with TINSELPARK_BENCH_BRIEF set: each
// benchmark then runs as little as gives a figure, to show that it runs and prints its rows.
// Figures from such a run judge nothing (the tests run beside it).
inline bool brief() {
  const char* v = std::getenv("TINSELPARK_BENCH_BRIEF");
  return v && *v && std::string(v) != "0";
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      time[r.benchmark_name()] = r.GetAdjustedCPUTime();
      counter[r.benchmark_name() + ":real"] = r.GetAdjustedRealTime();
      for (const auto& [name, c] : r.counters) counter[r.benchmark_name() + ":" + name] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool has(const std::string& key) const { return time.count(key) || counter.count(key); }
  // A benchmark's time per iteration, or one of its counters as "name:counter".
  double value(const std::string& key) const {
    auto c = counter.find(key);
    if (c != counter.end()) return c->second;
    auto t = time.find(key);
    return t == time.end() ? 0 : t->second;
  }

  std::map<std::string, double> time;  // in the benchmark's time unit
  std::map<std::string, double> counter;
};

// figure / baseline against a target ratio; unit names the figures' unit. The rows start
// on a line of their own, after what the console reporter left on its last.
inline void ratioRow(const RatioReporter& r, const char* name, const std::string& figure, const std::string& baseline,
                     double target, const char* unit) {
  static bool first = (std::fflush(stdout), std::printf("\n"), true);
  (void)first;
  if (!r.has(figure) || !r.has(baseline) || r.value(baseline) <= 0) {
    std::printf("ROW\t%s\t-\t-\t-\t%.1fx\tnot measured\n", name, target);
    return;
  }
  double a = r.value(figure), b = r.value(baseline), ratio = a / b;
  std::printf("ROW\t%s\t%.4g %s\t%.4g %s\t%.2fx\tat most %.1fx\t%s\n", name, a, unit, b, unit, ratio, target,
              target <= 0 ? "-" : ratio <= target ? "pass" : "FAIL");
}

// figure / baseline against a ratio it must reach (throughput).
inline void atLeastRow(const RatioReporter& r, const char* name, const std::string& figure, const std::string& baseline,
                       double target, const char* unit) {
  if (!r.has(figure) || !r.has(baseline) || r.value(baseline) <= 0) {
    std::printf("ROW\t%s\t-\t-\t-\tat least %.1fx\tnot measured\n", name, target);
    return;
  }
  double a = r.value(figure), b = r.value(baseline), ratio = a / b;
  std::printf("ROW\t%s\t%.4g %s\t%.4g %s\t%.2fx\tat least %.1fx\t%s\n", name, a, unit, b, unit, ratio, target,
              ratio >= target ? "pass" : "FAIL");
}

// figure - baseline against a target difference (memory).
inline void differenceRow(const RatioReporter& r, const char* name, const std::string& figure,
                          const std::string& baseline, double target, const char* unit) {
  if (!r.has(figure) || !r.has(baseline)) {
    std::printf("ROW\t%s\t-\t-\t-\t+%.0f %s\tnot measured\n", name, target, unit);
    return;
  }
  double a = r.value(figure), b = r.value(baseline);
  std::printf("ROW\t%s\t%.4g %s\t%.4g %s\t%+.1f %s\tat most +%.0f %s\t%s\n", name, a, unit, b, unit, a - b, unit,
              target, unit, a - b <= target ? "pass" : "FAIL");
}

}  // namespace bench
