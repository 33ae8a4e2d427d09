// Order round trips through the FIX transport module beside a QuickFIX initiator, against the
// same QuickFIX acceptor (the exchange simulator, started once for the run on 127.0.0.1), and a
// raw TCP ping-pong of the same message sizes as the floor.
//
//   roundtrip/<who>   one NewOrderSingle, then wait for its fill: one iteration per order;
//                     median_us and p99_us over every order of the run
//   roundtrip-chain/<who>  the same, each order sent from the fill callback of the one before
//                     (no hand-off to the benchmark's thread): 1000 orders per iteration
// ORVO_BENCH_ACCEPTOR=minimal runs the plain TCP benchmarks against the minimal acceptor
// (minimal_acceptor.cpp) instead of the QuickFIX simulator.
//   throughput/<who>  1000 orders with at most 100 outstanding per iteration; orders/s
// who: orvo (the module through the plug-in interfaces), facade (the same module through the
// client façade orvo::fix::Client with the typed FIX 4.4 vocabulary, each order checked before it
// goes), quickfix (its initiator), tcp (the floor, round trips only).
//   roundtrip-tls/<who>, throughput-tls/<who>   the same over TLS (certificates made for the run,
//                     the server's verified), against the simulator's TLS acceptor
//   roundtrip-<proxy>/orvo, roundtrip-tls-<proxy>/orvo   through tinyproxy (http) and
//                     microsocks (socks5) started for the run, when they are installed (QuickFIX's
//                     initiator has no proxies: compare with roundtrip/orvo and roundtrip-tls/orvo)
// allocs/op counts the whole process's heap allocations per order, cpu_us its processor time and
// sleeps/op the times one of its threads went to sleep (each costs a wake-up), per order, all
// threads (the simulator is another process).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <orvo/fix/client.h>
#include <orvo/fix/fix44.h>
#include <orvo/orvo.h>
#include <orvo/platform/win32_names.h>

#include "alloc_counter.h"
#include "fix/new_order.h"
#include "fix/quickfix_trader.h"
#include "local_proxy.h"
#include "ratio_reporter.h"
#include "simulator_process.h"
#include "test_pki.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvo::fix::transport::test::SimulatorProcess;

using orvo::fix::link::testing::LocalProxy;
using orvo::fix::link::testing::TestPki;

// The plain TCP acceptor: the QuickFIX simulator, or with ORVO_BENCH_ACCEPTOR=minimal the
// minimal acceptor (minimal_acceptor.cpp), whose own cost is next to nothing.
SimulatorProcess& simulator() {
  static SimulatorProcess process = [] {
    const char* choice = std::getenv("ORVO_BENCH_ACCEPTOR");
    if (choice != nullptr && std::string(choice) == "minimal") {
      return SimulatorProcess(ORVO_BENCH_FIX_ACCEPTOR, {}, 0);
    }
    return SimulatorProcess(
        {"--target", "BENCH-ORVO", "--target", "BENCH-QF", "--target", "BENCH-FACADE"});
  }();
  return process;
}

// The run's own directory, for the certificates and the proxies' files.
const std::string& runDirectory() {
  static const std::string dir = [] {
    std::string name = "/tmp/orvo-fix-bench-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary directory");
    return name;
  }();
  return dir;
}

TestPki& pki() {
  static TestPki made(runDirectory());
  return made;
}

SimulatorProcess& tlsSimulator() {
  static SimulatorProcess process({"--target", "BENCH-ORVO", "--target", "BENCH-QF", "--tls-cert",
                                   pki().good, "--tls-key", pki().serverKey});
  return process;
}

// The proxies, started on first use; null when not installed.
LocalProxy* proxy(LocalProxy::Kind kind) {
  if (!LocalProxy::available()) return nullptr;
  static LocalProxy http(LocalProxy::http, runDirectory());
  static LocalProxy socks5(LocalProxy::socks5, runDirectory());
  return kind == LocalProxy::http ? &http : &socks5;
}

// How the orvo trader reaches the simulator.
struct Way {
  bool tls = false;
  LocalProxy* proxy = nullptr;
};

// What the whole process has spent so far, every thread of it.
struct Costs {
  std::size_t allocations = orvo_bench::allocationCount();
  double cpuMicros = 0;
  long sleeps = 0;  // voluntary context switches

  Costs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    cpuMicros = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    sleeps = usage.ru_nvcsw;
  }
};

void reportCosts(benchmark::State& state, const Costs& before, std::int64_t orders) {
  const Costs after;
  const double count = static_cast<double>(std::max<std::int64_t>(1, orders));
  state.counters["allocs/op"] = static_cast<double>(after.allocations - before.allocations) / count;
  state.counters["cpu_us"] = (after.cpuMicros - before.cpuMicros) / count;
  state.counters["sleeps/op"] = static_cast<double>(after.sleeps - before.sleeps) / count;
}

void reportLatency(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// ------------------------------------------------------------------ orvo

class Fills : public IMessageListener {
 public:
  void onMessage(ITransportSession* session, const IMessage& message) override {
    const char* type = message.getMsgType();
    const char* status = message.getValueString("39");
    if (type == nullptr || type[0] != '8' || status == nullptr || status[0] != '2') return;
    if (chainLeft > 0) {
      // The next order goes from here; only the last fill wakes the waiting thread.
      chainSamples->push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - chainSent).count());
      if (--chainLeft > 0) {
        chainSent = Clock::now();
        chainSend(session);
        return;
      }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++filled_;
    changed_.notify_all();
  }
  // Waits until more than count orders are filled.
  bool waitAbove(long count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return filled_ > count; });
  }
  long filled() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return filled_;
  }

  // A chain in progress (see OrvoTrader::chain): written before its first order goes, then only
  // on the session's thread.
  int chainLeft = 0;
  Clock::time_point chainSent;
  std::vector<double>* chainSamples = nullptr;
  std::function<void(ITransportSession*)> chainSend;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long filled_ = 0;
};

struct OrvoTrader {
  explicit OrvoTrader(Way way = {}) {
    HMODULE module = LoadLibraryA(ORVO_FIX_TRANSPORT_MODULE);
    using AnyFunction = void (*)();
    auto factory = reinterpret_cast<TransportProviderFactory>(
        reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
    provider.reset(factory(ITransportProvider::INTERFACE_VERSION));
    ConParams params;
    params.setUrl((way.tls ? tlsSimulator() : simulator()).url().c_str(), way.tls, nullptr);
    if (way.tls) params.setCAInfoFilePath(pki().caFile.c_str());
    if (way.proxy != nullptr) way.proxy->route(params);
    params.setOptionalParameter("FIX_SENDER_COMP_ID", "BENCH-ORVO");
    params.setOptionalParameter("FIX_TARGET_COMP_ID", "EXCH");
    params.setOptionalParameter("FIX_RESET_ON_LOGON", "Y");
    session = provider->openSession(params, &fills, nullptr);
    session->logon(nullptr);
  }
  ~OrvoTrader() {
    session->release();
    provider.reset();
  }

  void send() { send(session); }
  void send(ITransportSession* on) {
    static long next = 0;  // ClOrdIDs unique over every trader of the process
    on->send(orvo_bench::newOrderSingle("ORVO-" + std::to_string(++next)));
  }
  // Sends one order, and each of the rest from the fill callback of the one before.
  bool chain(int orders, std::vector<double>& samples) {
    const long start = fills.filled();
    fills.chainSamples = &samples;
    fills.chainSend = [this](ITransportSession* on) { send(on); };
    fills.chainLeft = orders;
    fills.chainSent = Clock::now();
    send();
    return fills.waitAbove(start);
  }
  bool trade(int orders, int window) {
    const long start = fills.filled();
    for (int i = 0; i < orders; ++i) {
      if (i >= window && !fills.waitAbove(start + i - window)) return false;
      send();
    }
    return fills.waitAbove(start + orders - 1);
  }

  std::unique_ptr<ITransportProvider> provider;
  ITransportSession* session = nullptr;
  Fills fills;
};

// The same trader on the client façade and the typed vocabulary.
struct FacadeTrader {
  FacadeTrader() : client(settings()) {
    client.on_message([this](const IMessage& m) { fills.onMessage(nullptr, m); });
    client.logon();
  }
  static orvo::fix::ClientSettings settings() {
    orvo::fix::ClientSettings s;
    s.url = simulator().url();
    s.sender_comp_id = "BENCH-FACADE";
    s.target_comp_id = "EXCH";
    s.reset_on_logon = true;
    return s;
  }
  bool trade(int orders, int window) {
    using namespace orvo::fix44;
    static long next = 0;
    const long start = fills.filled();
    for (int i = 0; i < orders; ++i) {
      if (i >= window && !fills.waitAbove(start + i - window)) return false;
      NewOrderSingle order;
      order.set<ClOrdID>("FACADE-" + std::to_string(++next))
          .set<Symbol>("EUR/USD")
          .set<Side>(Side::Buy)
          .set<OrdType>(OrdType::Limit)
          .set<OrderQty>(1000)
          .set<Price>(1.25)
          .set<TransactTime>("20260101-00:00:00.000");
      client.send(order);
    }
    return fills.waitAbove(start + orders - 1);
  }

  Fills fills;
  orvo::fix::Client client;
};

// ------------------------------------------------------------------ raw TCP, the floor

// Sizes of what the FIX round trip moves: a NewOrderSingle out, two ExecutionReports back.
constexpr std::size_t kOrderBytes = 150;
constexpr std::size_t kReportBytes = 2 * 170;

bool readAll(int socket, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(socket, data, size);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(socket, data, size);
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

class PingPong {
 public:
  PingPong() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    server_ = std::thread([this] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      noDelay(peer);
      char request[kOrderBytes];
      const std::string reply(kReportBytes, 'r');
      while (readAll(peer, request, sizeof request) && writeAll(peer, reply.data(), reply.size())) {
      }
      ::close(peer);
    });
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    noDelay(client_);
  }
  ~PingPong() {
    ::shutdown(client_, SHUT_RDWR);
    ::close(client_);
    server_.join();
    ::close(listener_);
  }
  bool roundTrip() {
    const std::string request(kOrderBytes, 'o');
    char reply[kReportBytes];
    return writeAll(client_, request.data(), request.size()) &&
           readAll(client_, reply, sizeof reply);
  }

 private:
  static void noDelay(int socket) {
    int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

  int listener_ = -1;
  int client_ = -1;
  std::thread server_;
};

// ------------------------------------------------------------------ the benchmarks

template <class Trader>
void roundTrips(benchmark::State& state, Trader& trader) {
  std::vector<double> samples;
  samples.reserve(100000);
  trader.trade(100, 1);  // warm up
  const Costs before;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!trader.trade(1, 1)) {
      state.SkipWithError("a fill did not come");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  reportCosts(state, before, state.iterations());
  reportLatency(state, samples);
}

template <class Trader>
void bursts(benchmark::State& state, Trader& trader) {
  constexpr int kOrders = 1000;
  trader.trade(kOrders, 100);  // warm up
  const Costs before;
  for (auto _ : state) {
    if (!trader.trade(kOrders, 100)) {
      state.SkipWithError("a fill did not come");
      break;
    }
  }
  state.counters["orders/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kOrders,
                                                  benchmark::Counter::kIsRate);
  reportCosts(state, before, state.iterations() * kOrders);
}

// Orders sent one at a time from the fill callback of the one before, as a latency client sends:
// no hand-off to another thread per order. One iteration is a chain of kChain orders; median_us
// and p99_us are over single orders.
template <class Trader>
void chains(benchmark::State& state, Trader& trader) {
  constexpr int kChain = 1000;
  std::vector<double> samples;
  samples.reserve(1000000);
  trader.chain(100, samples);  // warm up
  samples.clear();
  const Costs before;
  for (auto _ : state) {
    if (!trader.chain(kChain, samples)) {
      state.SkipWithError("a fill did not come");
      break;
    }
  }
  reportCosts(state, before, state.iterations() * kChain);
  reportLatency(state, samples);
  state.counters["orders/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                                                  benchmark::Counter::kIsRate);
}

void chainOrvo(benchmark::State& state) {
  OrvoTrader trader;
  chains(state, trader);
}

void chainQuickFix(benchmark::State& state) {
  orvo_bench::QuickFixTrader trader(simulator().port(), "BENCH-QF");
  chains(state, trader);
}

void roundTripOrvo(benchmark::State& state) {
  OrvoTrader trader;
  roundTrips(state, trader);
}

void roundTripFacade(benchmark::State& state) {
  FacadeTrader trader;
  roundTrips(state, trader);
}

void throughputFacade(benchmark::State& state) {
  FacadeTrader trader;
  bursts(state, trader);
}

void roundTripQuickFix(benchmark::State& state) {
  orvo_bench::QuickFixTrader trader(simulator().port(), "BENCH-QF");
  roundTrips(state, trader);
}

struct TcpTrader {
  bool trade(int orders, int /*window*/) {
    for (int i = 0; i < orders; ++i) {
      if (!pingPong.roundTrip()) return false;
    }
    return true;
  }
  PingPong pingPong;
};

void roundTripTcp(benchmark::State& state) {
  TcpTrader trader;
  roundTrips(state, trader);
}

void throughputOrvo(benchmark::State& state) {
  OrvoTrader trader;
  bursts(state, trader);
}

void throughputQuickFix(benchmark::State& state) {
  orvo_bench::QuickFixTrader trader(simulator().port(), "BENCH-QF");
  bursts(state, trader);
}

void roundTripOrvoTls(benchmark::State& state) {
  OrvoTrader trader(Way{true, nullptr});
  roundTrips(state, trader);
}

void roundTripQuickFixTls(benchmark::State& state) {
  orvo_bench::QuickFixTrader trader(tlsSimulator().port(), "BENCH-QF", pki().caFile);
  roundTrips(state, trader);
}

void throughputOrvoTls(benchmark::State& state) {
  OrvoTrader trader(Way{true, nullptr});
  bursts(state, trader);
}

void throughputQuickFixTls(benchmark::State& state) {
  orvo_bench::QuickFixTrader trader(tlsSimulator().port(), "BENCH-QF", pki().caFile);
  bursts(state, trader);
}

void roundTripOrvoProxied(benchmark::State& state, LocalProxy::Kind kind, bool tls) {
  LocalProxy* through = proxy(kind);
  if (through == nullptr) {
    state.SkipWithError("tinyproxy or microsocks is not installed");
    return;
  }
  OrvoTrader trader(Way{tls, through});
  roundTrips(state, trader);
}

BENCHMARK(roundTripOrvo)->Name("roundtrip/orvo")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTripFacade)->Name("roundtrip/facade")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTripQuickFix)->Name("roundtrip/quickfix")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTripTcp)->Name("roundtrip/tcp")->UseRealTime()->MinTime(2.0);
BENCHMARK(chainOrvo)->Name("roundtrip-chain/orvo")->UseRealTime()->MinTime(2.0);
BENCHMARK(chainQuickFix)->Name("roundtrip-chain/quickfix")->UseRealTime()->MinTime(2.0);
BENCHMARK(throughputOrvo)->Name("throughput/orvo")->UseRealTime()->MinTime(2.0);
BENCHMARK(throughputFacade)->Name("throughput/facade")->UseRealTime()->MinTime(2.0);
BENCHMARK(throughputQuickFix)->Name("throughput/quickfix")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTripOrvoTls)->Name("roundtrip-tls/orvo")->UseRealTime()->MinTime(2.0);
BENCHMARK(roundTripQuickFixTls)->Name("roundtrip-tls/quickfix")->UseRealTime()->MinTime(2.0);
BENCHMARK(throughputOrvoTls)->Name("throughput-tls/orvo")->UseRealTime()->MinTime(2.0);
BENCHMARK(throughputQuickFixTls)->Name("throughput-tls/quickfix")->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(roundTripOrvoProxied, http, LocalProxy::http, false)
    ->Name("roundtrip-http/orvo")
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(roundTripOrvoProxied, socks5, LocalProxy::socks5, false)
    ->Name("roundtrip-socks5/orvo")
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(roundTripOrvoProxied, tlsHttp, LocalProxy::http, true)
    ->Name("roundtrip-tls-http/orvo")
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(roundTripOrvoProxied, tlsSocks5, LocalProxy::socks5, true)
    ->Name("roundtrip-tls-socks5/orvo")
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  GenericSessionStatus::initMessageTable();
  orvo_bench::RatioReporter reporter(
      "orvo", "quickfix", 1,
      {"median_us", "p99_us", "orders/s", "allocs/op", "cpu_us", "sleeps/op"});
  // ORVO_BENCH_ITERATIONS adds round trips of a fixed count, for instruction counts by callgrind
  // (run twice with different counts, so that the setup cancels out):
  //   ORVO_BENCH_ITERATIONS=1200 valgrind --tool=callgrind fix_roundtrip_bench
  //       --benchmark_filter='^count/facade'
  // The chained round trips count the same way, an iteration being a chain of 1,000 orders:
  //   ORVO_BENCH_ITERATIONS=2 (then 1) ... --benchmark_filter='^count/chain-orvo'
  // (chain-quickfix, and tcp for the ping-pong, likewise).
  if (const char* fixed = std::getenv("ORVO_BENCH_ITERATIONS")) {
    const long long iterations = std::atoll(fixed);
    benchmark::RegisterBenchmark("count/orvo", roundTripOrvo)->Iterations(iterations);
    benchmark::RegisterBenchmark("count/facade", roundTripFacade)->Iterations(iterations);
    benchmark::RegisterBenchmark("count/chain-orvo", chainOrvo)->Iterations(iterations);
    benchmark::RegisterBenchmark("count/chain-quickfix", chainQuickFix)->Iterations(iterations);
    benchmark::RegisterBenchmark("count/tcp", roundTripTcp)->Iterations(iterations);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  reporter.printRatios("tcp");
  reporter.printRatios("facade", "orvo");  // the façade's cost over the plug-in interfaces
  benchmark::Shutdown();
  GenericSessionStatus::clearMessageTable();
  std::system(("rm -rf " + runDirectory()).c_str());
  return 0;
}
