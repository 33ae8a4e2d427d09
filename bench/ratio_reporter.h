// A console reporter that, after the runs, prints the time ratio of orvo's side to a baseline
// for every workload both sides ran, with chosen counters of each side beside it.
//
// A run's name is split at '/': the part at position whoPart names whose code ran, the other
// parts together name the workload ("setUrl/orvo", "put/table/10", "orvoMd2/1024").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvo_bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string ours, std::string base, std::size_t whoPart = 1,
                std::vector<std::string> counters = {})
      : ours_(std::move(ours)),
        base_(std::move(base)),
        whoPart_(whoPart),
        counters_(std::move(counters)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions a side stands for its median (which comes after the repetitions, if
    // those are shown at all); without, its one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      std::string workload;
      std::string who;
      split(run.run_name.str(), workload, who);
      if (who.empty()) continue;
      Side& side = results_[workload][who];
      side.time = run.GetAdjustedRealTime();
      for (const std::string& counter : counters_) {
        const auto found = run.counters.find(counter);
        if (found != run.counters.end()) side.counters[counter] = found->second.value;
      }
    }
  }

  void printRatios() const { printRatios(base_); }

  // The same table against another baseline that ran under the name base.
  void printRatios(const std::string& base_name) const { printRatios(ours_, base_name); }

  // The table of another side of ours (a floor, say) against a baseline.
  void printRatios(const std::string& ours_name, const std::string& base_name) const {
    std::printf("\n%-22s %16s", "workload", (ours_name + "/" + base_name).c_str());
    for (const std::string& counter : counters_) {
      std::printf(" %14s %14s", (ours_name + " " + counter).c_str(),
                  (base_name + " " + counter).c_str());
    }
    std::printf("\n");
    for (const auto& [workload, byWho] : results_) {
      const auto ours = byWho.find(ours_name);
      const auto base = byWho.find(base_name);
      if (ours == byWho.end() || base == byWho.end()) continue;
      std::printf("%-22s %16.3f", workload.c_str(), ours->second.time / base->second.time);
      for (const std::string& counter : counters_) {
        std::printf(" %14.1f %14.1f", value(ours->second, counter), value(base->second, counter));
      }
      std::printf("\n");
    }
  }

 private:
  struct Side {
    double time = 0;
    std::map<std::string, double> counters;
  };

  static double value(const Side& side, const std::string& counter) {
    const auto found = side.counters.find(counter);
    return found == side.counters.end() ? 0.0 : found->second;
  }

  void split(const std::string& name, std::string& workload, std::string& who) const {
    std::size_t part = 0;
    std::size_t begin = 0;
    while (begin <= name.size()) {
      std::size_t end = name.find('/', begin);
      if (end == std::string::npos) end = name.size();
      const std::string piece = name.substr(begin, end - begin);
      if (part++ == whoPart_) {
        who = piece;
      } else {
        workload += workload.empty() ? piece : "/" + piece;
      }
      begin = end + 1;
    }
  }

  std::string ours_;
  std::string base_;
  std::size_t whoPart_;
  std::vector<std::string> counters_;
  std::map<std::string, std::map<std::string, Side>> results_;
};

// The main of a benchmark program that ends with the ratio table.
inline int runWithRatios(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace orvo_bench
