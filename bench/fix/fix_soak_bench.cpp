// A million orders through one FIX session, and the resident memory of the process as they go:
// the transport module with its store in memory and with a store directory, beside a QuickFIX
// initiator (ThreadedSocketInitiator, memory store), each against the minimal acceptor
// (minimal_acceptor.cpp, another process), at most kWindow orders unfilled.
//
//   soak/<who>  one iteration; counters:
//     rss_mb_<n>k       resident memory above the process's before the session, after n
//                       thousand orders were filled (sampled every 100,000)
//     growth_mb         from the 200,000th to the 1,000,000th fill: what warm-up leaves
//     orders/s          over the whole run
// who: orvo/memory (no FIX_STORE_DIR), orvo/file (FIX_STORE_DIR in a fresh directory),
// quickfix/memory. ORVO_SOAK_ORDERS sets another count (a multiple of 100,000).
//
//   deadpeer/orvo  five times: an order filled, then the acceptor frozen (SIGSTOP: its
//                  connection stays open, nothing comes); the time from the fill to the session's
//                  status 15, at a heartbeat of 1 s. Counters detect_ms_min, _mean, _max and
//                  promised_ms (docs/fix-transport.md: an interval and a fifth, twice).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <orvo/fix/transport_settings.h>
#include <orvo/orvo.h>

#include "fix/new_order.h"
#include "fix/quickfix_trader.h"
#include "fix/transport_bench_support.h"
#include "ratio_reporter.h"
#include "simulator_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvo::fix::transport::test::SimulatorProcess;

constexpr long kStep = 100000;
constexpr long kWindow = 200;

long orders() {
  const char* text = std::getenv("ORVO_SOAK_ORDERS");
  const long wanted = text != nullptr ? std::atol(text) : 1000000;
  return wanted >= kStep ? wanted / kStep * kStep : kStep;
}

class Fills : public IMessageListener {
 public:
  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    const char* status = message.getValueString("39");
    if (status == nullptr || status[0] != '2') return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
  }
  // Waits until at least n are filled; false after ten seconds without.
  bool waitFor(long n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return filled_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long filled_ = 0;
};

struct Release {
  void operator()(ITransportSession* session) const { session->release(); }
};

// Records the samples and the rate as the benchmark's counters.
void report(benchmark::State& state, const std::vector<long>& samplesKb, long total,
            double seconds) {
  for (std::size_t i = 0; i < samplesKb.size(); ++i) {
    state.counters["rss_mb_" + std::to_string((i + 1) * kStep / 1000) + "k"] =
        static_cast<double>(samplesKb[i]) / 1024;
  }
  if (samplesKb.size() >= 2) {
    state.counters["growth_mb"] = static_cast<double>(samplesKb.back() - samplesKb[1]) / 1024;
  }
  state.counters["orders/s"] = static_cast<double>(total) / seconds;
}

void soakOrvo(benchmark::State& state, bool fileStore) {
  const int port = orvo_bench::minimalAcceptor().port();
  const TransportProviderFactory factory = orvo_bench::transportFactory();
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("orvo-soak-" + std::to_string(::getpid()));
  for (auto _ : state) {
    std::filesystem::remove_all(directory);
    const long total = orders();
    const long base = orvo_bench::residentKb();
    std::unique_ptr<ITransportProvider> provider(factory(ITransportProvider::INTERFACE_VERSION));
    Fills fills;
    ConParams params;
    params.setUrl(("FIX:127.0.0.1:" + std::to_string(port)).c_str(), false, nullptr);
    params.setOptionalParameter(orvo::fix::settings::kSenderCompId, "SOAK");
    params.setOptionalParameter(orvo::fix::settings::kTargetCompId, "EXCH");
    params.setOptionalParameter(orvo::fix::settings::kResetOnLogon, "Y");
    if (fileStore) {
      params.setOptionalParameter(orvo::fix::settings::kStoreDirectory, directory.string().c_str());
    }
    std::unique_ptr<ITransportSession, Release> session(
        provider->openSession(params, &fills, nullptr));
    session->logon(nullptr);
    std::vector<long> samples;
    const Clock::time_point start = Clock::now();
    for (long sent = 0; sent < total;) {
      if (!fills.waitFor(sent - kWindow + 1)) {
        state.SkipWithError("a fill did not come");
        break;
      }
      session->send(orvo_bench::newOrderSingle("S" + std::to_string(++sent)));
      if (sent % kStep == 0) {
        if (!fills.waitFor(sent)) break;
        samples.push_back(orvo_bench::residentKb() - base);
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    report(state, samples, total, seconds);
    session->logoff();
    session->close();
  }
  std::filesystem::remove_all(directory);
}

void soakQuickFix(benchmark::State& state) {
  const int port = orvo_bench::minimalAcceptor().port();
  for (auto _ : state) {
    const long total = orders();
    const long base = orvo_bench::residentKb();
    orvo_bench::QuickFixTrader trader(port, "QFSOAK");
    std::vector<long> samples;
    const Clock::time_point start = Clock::now();
    for (long done = 0; done < total; done += kStep) {
      if (!trader.trade(static_cast<int>(kStep), static_cast<int>(kWindow))) {
        state.SkipWithError("a fill did not come");
        break;
      }
      samples.push_back(orvo_bench::residentKb() - base);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    report(state, samples, total, seconds);
  }
}

class StatusTimes : public ISessionStatusListener {
 public:
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    if (status.getStatusCode() != 15) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!broken_) broken_ = Clock::now();
    }
    changed_.notify_all();
  }
  std::optional<Clock::time_point> waitForBroken(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return broken_.has_value(); });
    return broken_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> broken_;
};

void deadPeerOrvo(benchmark::State& state) {
  const TransportProviderFactory factory = orvo_bench::transportFactory();
  constexpr int kRounds = 5;
  for (auto _ : state) {
    std::vector<double> detected;
    for (int round = 0; round < kRounds; ++round) {
      SimulatorProcess server(ORVO_BENCH_FIX_ACCEPTOR, {}, 0);
      std::unique_ptr<ITransportProvider> provider(factory(ITransportProvider::INTERFACE_VERSION));
      Fills fills;
      StatusTimes statuses;
      ConParams params;
      params.setUrl(("FIX:127.0.0.1:" + std::to_string(server.port())).c_str(), false, nullptr);
      params.setOptionalParameter(orvo::fix::settings::kSenderCompId, "DEAD");
      params.setOptionalParameter(orvo::fix::settings::kTargetCompId, "EXCH");
      params.setOptionalParameter(orvo::fix::settings::kResetOnLogon, "Y");
      params.setOptionalParameter(orvo::fix::settings::kHeartbeatInterval, "1");
      std::unique_ptr<ITransportSession, Release> session(
          provider->openSession(params, &fills, &statuses));
      session->logon(nullptr);
      session->send(orvo_bench::newOrderSingle("LAST"));
      if (!fills.waitFor(1)) {
        state.SkipWithError("no fill");
        break;
      }
      const Clock::time_point last = Clock::now();
      server.freeze();
      const std::optional<Clock::time_point> broken =
          statuses.waitForBroken(std::chrono::seconds(10));
      server.thaw();
      session->close();
      if (!broken) {
        state.SkipWithError("the silence was not found");
        break;
      }
      detected.push_back(std::chrono::duration<double, std::milli>(*broken - last).count());
    }
    if (detected.empty()) continue;
    double sum = 0;
    for (const double ms : detected) sum += ms;
    state.counters["detect_ms_min"] = *std::min_element(detected.begin(), detected.end());
    state.counters["detect_ms_mean"] = sum / static_cast<double>(detected.size());
    state.counters["detect_ms_max"] = *std::max_element(detected.begin(), detected.end());
    state.counters["promised_ms"] = 2400;
  }
}

BENCHMARK_CAPTURE(soakOrvo, memory, false)->Name("soak/orvo/memory")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(soakOrvo, file, true)->Name("soak/orvo/file")->Iterations(1)->UseRealTime();
BENCHMARK(soakQuickFix)->Name("soak/quickfix/memory")->Iterations(1)->UseRealTime();
BENCHMARK(deadPeerOrvo)->Name("deadpeer/orvo")->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  GenericSessionStatus::initMessageTable();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GenericSessionStatus::clearMessageTable();
  return 0;
}
