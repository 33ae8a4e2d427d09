// Timestamp text form both ways, beside a libc baseline in the same run: formatting writes the
// same fields with snprintf and parsing reads them with sscanf, neither converting calendar
// fields to a date value. The ratio orvo/libc shows what the date arithmetic and the library's
// copies add. Names pair as <workload>/orvo and <workload>/libc for compare_table.py.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "alloc_counter.h"
#include "orvo/platform/win32_names.h"
#include "orvo/utctime.h"
#include "workloads.h"

namespace {

using orvo_bench::kTimestampText;
using orvo_bench::runCountingAllocations;

void formatOrvo(benchmark::State& state) {
  CUTCTimestamp stamp(kTimestampText);
  char text[64];
  runCountingAllocations(state, [&] {
    stamp.toString(text, sizeof text);
    benchmark::DoNotOptimize(text);
  });
}

void formatLibc(benchmark::State& state) {
  SYSTEMTIME st{};
  CUTCTimestamp(kTimestampText).toSystemTime(&st);
  char text[64];
  runCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(&st);
    std::snprintf(text, sizeof text, "%04i%02i%02i-%02i:%02i:%02i.%03i", st.wYear, st.wMonth,
                  st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    benchmark::DoNotOptimize(text);
  });
}

void parseOrvo(benchmark::State& state) {
  const char* volatile text = kTimestampText;
  runCountingAllocations(state, [&] {
    CUTCTimestamp stamp(text);
    benchmark::DoNotOptimize(stamp.toVariantTime());
  });
}

void parseLibc(benchmark::State& state) {
  const char* volatile text = kTimestampText;
  runCountingAllocations(state, [&] {
    int f[7];
    const int n = std::sscanf(text, "%4d%2d%2d-%2d:%2d:%2d.%3d", &f[0], &f[1], &f[2], &f[3], &f[4],
                              &f[5], &f[6]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(f);
  });
}

}  // namespace

BENCHMARK(formatOrvo)->Name("timestamp_format/orvo");
BENCHMARK(formatLibc)->Name("timestamp_format/libc");
BENCHMARK(parseOrvo)->Name("timestamp_parse/orvo");
BENCHMARK(parseLibc)->Name("timestamp_parse/libc");

BENCHMARK_MAIN();
