// Many FIX sessions in one process: the transport module beside QuickFIX's SocketInitiator (one
// thread for all its sessions), each logging 500 sessions on to the minimal acceptor
// (minimal_acceptor.cpp, another process), idling, then sending an order a second on each.
//
//   sessions/<who>  one iteration; counters:
//     logon_ms         logging all of them on (the module: from 8 threads at once; QuickFIX: its
//                      initiator connects them all itself)
//     threads          threads the sessions added to the process
//     fds/session      descriptors per session
//     rss_kb/session   resident memory per session
//     idle_us/s/session   processor time per session per second while nothing is sent
//     busy_us/s/session   the same while each session sends an order a second and gets its
//                      two reports
// who: orvo (the module, FIX_IO_THREADS 1), quickfix.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <orvo/fix/transport_settings.h>
#include <orvo/orvo.h>

#include "fix/new_order.h"
#include "fix/quickfix_trader.h"
#include "fix/transport_bench_support.h"
#include "process_counts.h"
#include "ratio_reporter.h"
#include "simulator_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvo::fix::transport::test::procEntries;

constexpr int kSessions = 500;
// ORVO_BENCH_PHASE_MS shortens the idle and busy phases, to repeat the logons quickly.
const std::chrono::milliseconds kPhase = [] {
  const char* given = std::getenv("ORVO_BENCH_PHASE_MS");
  return std::chrono::milliseconds(given != nullptr ? std::atol(given) : 5000);
}();

double cpuMicros() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// What the process holds before the sessions come.
struct Baseline {
  std::size_t threads = procEntries("/proc/self/task");
  std::size_t fds = procEntries("/proc/self/fd");
  long rss = orvo_bench::residentKb();
};

// Processor time per session per second over one phase, while work() runs (it returns at once
// or runs the phase out itself).
template <class Work>
double perSessionPerSecond(Work work) {
  const double before = cpuMicros();
  const Clock::time_point start = Clock::now();
  work();
  std::this_thread::sleep_until(start + kPhase);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return (cpuMicros() - before) / kSessions / seconds;
}

// Sends an order a second on each session, spread over the second, for one phase.
template <class Send>
void orderASecondEach(Send send) {
  const Clock::time_point start = Clock::now();
  const auto step = std::chrono::microseconds(1000000 / kSessions);
  for (long i = 0; Clock::now() - start < kPhase; ++i) {
    send(static_cast<int>(i % kSessions));
    std::this_thread::sleep_until(start + step * (i + 1));
  }
}

void report(benchmark::State& state, const Baseline& base, double logonMs, double idle,
            double busy) {
  state.counters["logon_ms"] = logonMs;
  state.counters["threads"] = static_cast<double>(procEntries("/proc/self/task") - base.threads);
  state.counters["fds/session"] =
      static_cast<double>(procEntries("/proc/self/fd") - base.fds) / kSessions;
  state.counters["rss_kb/session"] =
      static_cast<double>(orvo_bench::residentKb() - base.rss) / kSessions;
  state.counters["idle_us/s/session"] = idle;
  state.counters["busy_us/s/session"] = busy;
}

class Fills : public IMessageListener {
 public:
  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    const char* status = message.getValueString("39");
    if (status != nullptr && status[0] == '2') filled.fetch_add(1);
  }
  std::atomic<long> filled{0};
};

struct Release {
  void operator()(ITransportSession* session) const { session->release(); }
};

void sessionsOrvo(benchmark::State& state) {
  const int port = orvo_bench::minimalAcceptor().port();
  const TransportProviderFactory factory = orvo_bench::transportFactory();
  for (auto _ : state) {
    const Baseline base;
    std::unique_ptr<ITransportProvider> provider(factory(ITransportProvider::INTERFACE_VERSION));
    Fills fills;
    std::vector<std::unique_ptr<ITransportSession, Release>> sessions(kSessions);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> logons;
    constexpr int kLogonThreads = 50;
    for (int t = 0; t < kLogonThreads; ++t) {
      logons.emplace_back([&, t] {
        for (int i = t; i < kSessions; i += kLogonThreads) {
          ConParams params;
          params.setUrl(("FIX:127.0.0.1:" + std::to_string(port)).c_str(), false, nullptr);
          params.setOptionalParameter(orvo::fix::settings::kSenderCompId,
                                      ("ORVO" + std::to_string(i)).c_str());
          params.setOptionalParameter(orvo::fix::settings::kTargetCompId, "EXCH");
          params.setOptionalParameter(orvo::fix::settings::kResetOnLogon, "Y");
          sessions[i].reset(provider->openSession(params, &fills, nullptr));
          sessions[i]->logon(nullptr);
        }
      });
    }
    for (std::thread& thread : logons) thread.join();
    const double logonMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double idle = perSessionPerSecond([] {});
    const double busy = perSessionPerSecond([&] {
      orderASecondEach([&](int i) {
        sessions[static_cast<std::size_t>(i)]->send(
            orvo_bench::newOrderSingle("O-" + std::to_string(i)));
      });
    });
    report(state, base, logonMs, idle, busy);
    state.counters["filled"] = static_cast<double>(fills.filled.load());
    for (auto& session : sessions) session->close();
  }
}

void sessionsQuickFix(benchmark::State& state) {
  const int port = orvo_bench::minimalAcceptor().port();
  for (auto _ : state) {
    const Baseline base;
    const Clock::time_point start = Clock::now();
    orvo_bench::QuickFixFleet fleet(port, kSessions, "QF", 30);
    const double logonMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double idle = perSessionPerSecond([] {});
    const double busy =
        perSessionPerSecond([&] { orderASecondEach([&](int i) { fleet.send(i); }); });
    report(state, base, logonMs, idle, busy);
    state.counters["filled"] = static_cast<double>(fleet.filled());
  }
}

BENCHMARK(sessionsOrvo)->Name("sessions/orvo")->Iterations(1)->UseRealTime();
BENCHMARK(sessionsQuickFix)->Name("sessions/quickfix")->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The process's table of descriptors grows as the sessions come, and each growth of a
  // process with several threads waits for the kernel's RCU grace period (milliseconds here):
  // grown once beforehand, so that neither side pays for it and the order of the runs does not
  // matter.
  const int far = ::dup2(0, 2047);
  if (far >= 0) ::close(far);
  GenericSessionStatus::initMessageTable();
  orvo_bench::RatioReporter reporter("orvo", "quickfix", 1,
                                     {"logon_ms", "threads", "fds/session", "rss_kb/session",
                                      "idle_us/s/session", "busy_us/s/session", "filled"});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  GenericSessionStatus::clearMessageTable();
  return 0;
}
