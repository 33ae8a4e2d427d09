// An order's round trip (NewOrderSingle out, its fill back) against the QuickFIX exchange
// simulator through the three faces of the same client: the C++ façade (orvo::fix::Client),
// the C interface (liborvo_c, its receive queue, as examples/c does) and the Python package over
// it (python_roundtrip.py as a child process, reporting its own per-order time). One order in
// flight at a time; the time per iteration is one round trip.
#include <benchmark/benchmark.h>
#include <orvo/fix/client.h>
#include <orvo/orvo_c.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "simulator_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvo::fix::transport::test::SimulatorProcess;

SimulatorProcess& simulator() {
  static SimulatorProcess process(
      {"--target", "BENCH-FACADE", "--target", "BENCH-C", "--target", "BENCH-PY"});
  return process;
}

const char* const kOrder[][2] = {{"55", "EUR/USD"}, {"54", "1"},
                                 {"40", "2"},       {"38", "1000"},
                                 {"44", "1.25"},    {"60", "20260101-00:00:00.000"}};

// The simulator answers a ClOrdID once: each run of a benchmark takes new ones.
std::string nextOrderId(const char* prefix) {
  static long orders = 0;
  return prefix + std::to_string(++orders);
}

// The process's CPU time (all its threads: the session's too), in microseconds.
double cpuMicros() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void reportLatency(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// ------------------------------------------------------------------ the C++ façade

class FacadeTrader {
 public:
  FacadeTrader() {
    orvo::fix::ClientSettings settings;
    settings.url = simulator().url();
    settings.sender_comp_id = "BENCH-FACADE";
    settings.target_comp_id = "EXCH";
    settings.reset_on_logon = true;  // each run of the benchmark logs on afresh
    client_ = std::make_unique<orvo::fix::Client>(settings);
    client_->on_message([this](const IMessage& m) {
      const char* status = m.getValueString("39");
      if (status == nullptr || std::strcmp(status, "2") != 0) return;
      const std::lock_guard<std::mutex> lock(mutex_);
      ++fills_;
      filled_.notify_all();
    });
    client_->logon();
  }

  bool trade() {
    UniversalMessage order(nullptr, "D");
    order.setValue("11", nextOrderId("F").c_str());
    ++sent_;
    for (const auto& field : kOrder) order.setValue(field[0], field[1]);
    client_->send(order);
    std::unique_lock<std::mutex> lock(mutex_);
    return filled_.wait_for(lock, std::chrono::seconds(10), [&] { return fills_ == sent_; });
  }

 private:
  std::unique_ptr<orvo::fix::Client> client_;
  std::mutex mutex_;
  std::condition_variable filled_;
  long sent_ = 0;
  long fills_ = 0;  // guarded by mutex_
};

// ------------------------------------------------------------------ the C interface

class CTrader {
 public:
  CTrader() {
    orvo_settings* settings = orvo_settings_new();
    orvo_settings_set(settings, "Url", simulator().url().c_str());
    orvo_settings_set(settings, "SenderCompID", "BENCH-C");
    orvo_settings_set(settings, "TargetCompID", "EXCH");
    orvo_settings_set(settings, "ResetOnLogon", "Y");
    if (orvo_session_new(settings, &session_) != ORVO_OK ||
        orvo_session_logon(session_) != ORVO_OK) {
      std::fprintf(stderr, "c_roundtrip_bench: %s\n", orvo_last_error());
    }
    orvo_settings_free(settings);
  }
  ~CTrader() { orvo_session_free(session_); }
  CTrader(const CTrader&) = delete;
  CTrader& operator=(const CTrader&) = delete;

  bool trade() {
    orvo_message* order = nullptr;
    orvo_message_new("FIX.4.4", "D", &order);
    const std::string id = nextOrderId("C");
    orvo_message_set(order, "11", id.c_str());
    for (const auto& field : kOrder) orvo_message_set(order, field[0], field[1]);
    const int sent = orvo_session_send(session_, order);
    orvo_message_free(order);
    if (sent != ORVO_OK) return false;
    for (;;) {
      orvo_message* reply = nullptr;
      if (orvo_session_receive(session_, 10000, &reply) != ORVO_OK) return false;
      const char* status = nullptr;
      const bool filled =
          orvo_message_get(reply, "39", &status) == ORVO_OK && std::strcmp(status, "2") == 0;
      orvo_message_free(reply);
      if (filled) return true;
    }
  }

 private:
  orvo_session* session_ = nullptr;
};

template <class Trader>
void roundTrips(benchmark::State& state) {
  Trader trader;
  for (int i = 0; i < 100; ++i) trader.trade();  // warm up
  std::vector<double> samples;
  const double cpuBefore = cpuMicros();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!trader.trade()) {
      state.SkipWithError("a fill did not come");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["cpu_us"] = (cpuMicros() - cpuBefore) /
                             static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  reportLatency(state, samples);
}

// ------------------------------------------------------------------ Python

// The script trades 100 orders to warm up, then kOrders, and prints "per_order_us M P C" (mean,
// median, the interpreter's CPU time per order); the iteration's time is the mean.
void roundTripsPython(benchmark::State& state) {
  constexpr int kOrders = 2000;
  for (auto _ : state) {
    const std::string command = std::string(ORVO_PYTHON) + " " + ORVO_PYTHON_ROUNDTRIP + " --url " +
                                simulator().url() + " --orders " + std::to_string(kOrders);
    FILE* child = ::popen(command.c_str(), "r");
    double mean = 0;
    double median = 0;
    double cpu = 0;
    const bool read = child != nullptr &&
                      std::fscanf(child, "per_order_us %lf %lf %lf", &mean, &median, &cpu) == 3;
    if (child != nullptr) ::pclose(child);
    if (!read) {
      state.SkipWithError("the Python round trips did not report");
      break;
    }
    state.SetIterationTime(mean * 1e-6);
    state.counters["median_us"] = median;
    state.counters["cpu_us"] = cpu;
  }
}

}  // namespace

BENCHMARK(roundTrips<FacadeTrader>)->Name("roundtrip/facade")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTrips<CTrader>)->Name("roundtrip/c")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTripsPython)->Name("roundtrip/python")->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  // The Python child finds the library and the transport module where this build has them.
  ::setenv("ORVO_C_LIBRARY", ORVO_C_LIBRARY, 1);
  ::setenv("PYTHONPATH", ORVO_PYTHON_PACKAGE, 1);
  ::setenv("LD_LIBRARY_PATH", ORVO_FIX_TRANSPORT_DIR, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
