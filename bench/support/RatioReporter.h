// Benchmark programs that compare a subject with its peers print the ratios they promise: this
// console reporter keeps each run's real time per iteration, and after the run prints one line
// per pair ("subject / peer: 1.23"), for the pairs whose both sides ran.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time of the subject over the time of the peer, per pair.
  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    bool any = false;
    for (const auto& [subject, peer] : pairs) {
      const auto s = seconds_.find(subject), p = seconds_.find(peer);
      if (s == seconds_.end() || p == seconds_.end() || p->second <= 0) continue;
      if (!any) std::printf("\nTime ratios (subject / peer, below 1 is faster):\n");
      any = true;
      std::printf("  %-40s / %-40s %8.3f\n", subject.c_str(), peer.c_str(), s->second / p->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

// Runs the benchmarks chosen on the command line with the ratio reporter, then prints the pairs.
inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
