// orvo_fix_client: a trading client on the FIX transport module. It logs on, sends N
// NewOrderSingle messages with at most W outstanding (the first W at once, each later one from
// the callback of a fill, as a latency client does), prints each message it receives, waits
// until every order has its fill, logs off and prints a summary line:
//   orders N filled F rtt_us median=A p99=B max=C throughput=T/s
// Exit status: 0 done, 1 the session failed (no connection, logon refused, an order unanswered
// within the timeout), 2 wrong arguments.
#include <orvo/orvo.h>
#include <orvo/platform/win32_names.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage =
    "usage: orvo_fix_client --url FIX:HOST:PORT --sender ID --target ID [--orders N] "
    "[--window W] [--user NAME --password-env VAR] [--store DIR] [--heartbeat S] "
    "[--begin-string FIX.4.2|FIX.4.4|FIXT.1.1 [--default-appl-ver-id V]] [--dict FILE] "
    "[--timeout MS] [--reconnect] [--quiet] [--secure [--ca-file FILE] [--no-verify]] "
    "[--proxy HTTP|SOCKS5:HOST:PORT [--proxy-user NAME --proxy-password-env VAR]]\n";

struct Options {
  std::string url;
  std::string sender;
  std::string target;
  long orders = 0;
  long window = 1;
  std::string user;
  std::string passwordVariable;
  std::string store;
  std::string heartbeat;
  std::string beginString;
  std::string defaultApplVerId;
  std::string dictionary;
  long timeoutMs = 10000;
  bool reconnect = false;
  bool quiet = false;
  bool secure = false;
  std::string caFile;
  bool noVerify = false;
  std::string proxyType;
  std::string proxyHost;
  int proxyPort = 0;
  std::string proxyUser;
  std::string proxyPasswordVariable;
};

// "TYPE:HOST:PORT"; the host may be an IPv6 address, bracketed or not: the port is after the last
// colon.
bool parseProxy(const std::string& value, Options& options) {
  const std::size_t first = value.find(':');
  const std::size_t last = value.rfind(':');
  if (first == std::string::npos || last == first) return false;
  options.proxyType = value.substr(0, first);
  options.proxyHost = value.substr(first + 1, last - first - 1);
  const std::string& host = options.proxyHost;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    options.proxyHost = host.substr(1, host.size() - 2);  // "[::1]": the address without brackets
  }
  const std::string port = value.substr(last + 1);
  char* end = nullptr;
  const long number = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || number < 1 || number > 65535) return false;
  options.proxyPort = static_cast<int>(number);
  return !options.proxyType.empty() && !options.proxyHost.empty();
}

bool parse(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == "--reconnect") {
      options.reconnect = true;
      continue;
    }
    if (arg == "--secure") {
      options.secure = true;
      continue;
    }
    if (arg == "--no-verify") {
      options.noVerify = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = "missing value after " + arg;
      return false;
    }
    const std::string value = argv[++i];
    const auto number = [&](long& out, long lowest) {
      char* end = nullptr;
      out = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || out < lowest) {
        error = arg + " needs a whole number of at least " + std::to_string(lowest);
        return false;
      }
      return true;
    };
    if (arg == "--url") {
      options.url = value;
    } else if (arg == "--sender") {
      options.sender = value;
    } else if (arg == "--target") {
      options.target = value;
    } else if (arg == "--orders") {
      if (!number(options.orders, 0)) return false;
    } else if (arg == "--window") {
      if (!number(options.window, 1)) return false;
    } else if (arg == "--user") {
      options.user = value;
    } else if (arg == "--password-env") {
      options.passwordVariable = value;
    } else if (arg == "--store") {
      options.store = value;
    } else if (arg == "--heartbeat") {
      options.heartbeat = value;
    } else if (arg == "--begin-string") {
      options.beginString = value;
    } else if (arg == "--default-appl-ver-id") {
      options.defaultApplVerId = value;
    } else if (arg == "--dict") {
      options.dictionary = value;
    } else if (arg == "--timeout") {
      if (!number(options.timeoutMs, 1)) return false;
    } else if (arg == "--ca-file") {
      options.caFile = value;
    } else if (arg == "--proxy") {
      if (!parseProxy(value, options)) {
        error = "--proxy needs TYPE:HOST:PORT, not " + value;
        return false;
      }
    } else if (arg == "--proxy-user") {
      options.proxyUser = value;
    } else if (arg == "--proxy-password-env") {
      options.proxyPasswordVariable = value;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (options.url.empty() || options.sender.empty() || options.target.empty()) {
    error = "--url, --sender and --target are required";
    return false;
  }
  if (!options.secure && (options.noVerify || !options.caFile.empty())) {
    error = "--ca-file and --no-verify need --secure";
    return false;
  }
  if (options.proxyHost.empty() &&
      (!options.proxyUser.empty() || !options.proxyPasswordVariable.empty())) {
    error = "--proxy-user and --proxy-password-env need --proxy";
    return false;
  }
  return true;
}

bool is(const char* value, const char* expected) {
  return value != nullptr && std::strcmp(value, expected) == 0;
}

// Sends the orders, counts their fills and prints what arrives. Called on the session's I/O
// thread, where each fill sends the next order; the main thread waits on it.
class Trader : public IMessageListener, public ISessionStatusListener {
 public:
  explicit Trader(bool quiet) : quiet_(quiet) {}

  // Sends the first window of orders orders (ClOrdIDs prefix + number); the fills send the rest.
  void start(ITransportSession* session, long orders, long window, std::string prefix) {
    long first = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      session_ = session;
      orders_ = orders;
      prefix_ = std::move(prefix);
      first = std::min(window, orders);
      next_ = first + 1;
      // Numbered before they go, so that no fill finds the count of orders in flight at 0 early.
      for (long i = 1; i <= first; ++i) inFlight_.emplace(idOf(i), Clock::now());
    }
    for (long i = 1; i <= first; ++i) send(i);
  }

  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    if (!quiet_) message.printState(std::cout);
    if (!is(message.getMsgType(), "8")) return;
    // A fill: OrdStatus 2 (filled).
    if (!is(message.getValueString("39"), "2")) return;
    const char* id = message.getValueString("11");
    const Clock::time_point now = Clock::now();
    long next = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      const auto sent = inFlight_.find(id != nullptr ? id : "");
      if (sent == inFlight_.end()) return;  // not ours, or filled already
      rtt_.push_back(
          std::chrono::duration_cast<std::chrono::microseconds>(now - sent->second).count());
      inFlight_.erase(sent);
      lastFill_ = now;
      if (next_ <= orders_ && failure_.empty()) {
        next = next_++;
        inFlight_.emplace(idOf(next), Clock::now());
      }
    }
    if (next != 0) {
      send(next);
      return;  // the main thread waits for the last fill only: no wake-up per order
    }
    changed_.notify_all();
  }

  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    const GenericException* error = status.getErrorException();
    {
      // A session that closed ends the waits at once: no fill can come any more.
      const std::lock_guard<std::mutex> lock(mutex_);
      if (error != nullptr) lastError_ = error->getMessage();
      if (status.getStatusCode() == kClosed) closed_ = true;
    }
    changed_.notify_all();
    if (quiet_) return;
    std::cout << "status " << status.getStatusCode() << " " << status.getStatusName();
    // What the link is, on a secure connection: the TLS version, whether the server was checked.
    const char* message = status.getStatusMessage();
    if (message != nullptr && std::strncmp(message, "TLS", 3) == 0) std::cout << ": " << message;
    if (error != nullptr) std::cout << " (" << error->getMessage() << ")";
    std::cout << "\n";
  }

  // Waits until every order is filled; false, with why, when none was filled in time, an order
  // could not be sent or the session closed.
  bool waitForAll(std::chrono::milliseconds timeout, std::string& why) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!failure_.empty()) {
        why = failure_;
        return false;
      }
      if (inFlight_.empty()) return true;
      const std::size_t filled = rtt_.size();
      if (!changed_.wait_for(lock, timeout, [&] {
            return rtt_.size() != filled || closed_ || !failure_.empty();
          })) {
        why = "order " + inFlight_.begin()->first + " was not filled within " +
              std::to_string(timeout.count()) + " ms";
        return false;
      }
      if (rtt_.size() == filled && failure_.empty()) {
        why = "the session closed" + (lastError_.empty() ? "" : ": " + lastError_);
        return false;
      }
    }
  }

  std::vector<long long> rtt() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return rtt_;
  }
  Clock::time_point lastFill() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lastFill_;
  }

 private:
  static constexpr int kClosed = -1;  // the status of a session that has closed

  std::string idOf(long number) const { return prefix_ + std::to_string(number); }

  void send(long number) {
    UniversalMessage order(nullptr, "D");
    order.setValue("11", idOf(number).c_str());
    order.setValue("55", "EUR/USD");
    order.setValue("54", "1");
    order.setValue("40", "2");
    order.setValueInt("38", 1000);
    order.setValueDouble("44", 1.25);
    order.setValue("60", "20260101-00:00:00.000");
    try {
      session_->send(order);
    } catch (GenericException* e) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty())
          failure_ = std::string("the order could not be sent: ") + e->getMessage();
      }
      delete e;
      changed_.notify_all();
    }
  }

  const bool quiet_;
  mutable std::mutex mutex_;
  ITransportSession* session_ = nullptr;
  long orders_ = 0;
  long next_ = 1;  // the number of the next order to send
  std::string prefix_;
  std::string failure_;  // why an order could not be sent
  bool closed_ = false;
  std::string lastError_;
  std::condition_variable changed_;
  std::map<std::string, Clock::time_point> inFlight_;
  std::vector<long long> rtt_;
  Clock::time_point lastFill_{};
};

struct ReleaseSession {
  void operator()(ITransportSession* session) const { session->release(); }
};
using SessionPtr = std::unique_ptr<ITransportSession, ReleaseSession>;

int fail(const std::string& why, GenericException* e) {
  std::cerr << "orvo_fix_client: " << why;
  if (e != nullptr) std::cerr << ": " << e->getMessage();
  std::cerr << "\n";
  delete e;
  return 1;
}

long long percentile(std::vector<long long> sorted, double fraction) {
  if (sorted.empty()) return 0;
  const auto index =
      static_cast<std::size_t>(std::lround(fraction * static_cast<double>(sorted.size() - 1)));
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parse(argc, argv, options, error)) {
    std::cerr << "orvo_fix_client: " << error << "\n" << kUsage;
    return 2;
  }
  // Passwords come from the environment, never from the command line.
  const char* password = nullptr;
  const char* proxyPassword = nullptr;
  for (auto [variable, value] : {std::make_pair(&options.passwordVariable, &password),
                                 std::make_pair(&options.proxyPasswordVariable, &proxyPassword)}) {
    if (variable->empty()) continue;
    *value = std::getenv(variable->c_str());
    if (*value == nullptr) {
      std::cerr << "orvo_fix_client: the environment variable " << *variable << " is not set\n";
      return 2;
    }
  }

  HMODULE module = LoadLibraryA("orvo_fix_transport.dll");
  using AnyFunction = void (*)();
  auto factory = module == nullptr
                     ? nullptr
                     : reinterpret_cast<TransportProviderFactory>(reinterpret_cast<AnyFunction>(
                           GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
  if (factory == nullptr) return fail("cannot load the FIX transport module", nullptr);
  std::unique_ptr<ITransportProvider> provider(factory(ITransportProvider::INTERFACE_VERSION));
  if (!provider) return fail("the FIX transport module does not serve this interface", nullptr);

  Trader trader(options.quiet);
  int status = 0;
  try {
    ConParams params;
    params.setUrl(options.url.c_str(), options.secure, nullptr);
    if (!options.caFile.empty()) params.setCAInfoFilePath(options.caFile.c_str());
    if (options.noVerify) {
      params.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "N");
    }
    if (!options.proxyHost.empty()) {
      params.setUseProxy(true);
      params.setProxyType(options.proxyType.c_str());
      params.setProxyHost(options.proxyHost.c_str());
      params.setProxyPort(options.proxyPort);
      if (!options.proxyUser.empty()) params.setProxyUid(options.proxyUser.c_str());
      if (proxyPassword != nullptr) params.setProxyPwd(proxyPassword);
    }
    if (!options.user.empty()) params.setUid(options.user.c_str());
    if (password != nullptr) params.setUpwd(password);
    params.setOptionalParameter("FIX_SENDER_COMP_ID", options.sender.c_str());
    params.setOptionalParameter("FIX_TARGET_COMP_ID", options.target.c_str());
    if (!options.store.empty()) params.setOptionalParameter("FIX_STORE_DIR", options.store.c_str());
    // The transport checks these (and reads the dictionary file) when the session opens.
    const std::pair<const char*, const std::string*> given[] = {
        {"FIX_BEGIN_STRING", &options.beginString},
        {"FIX_DEFAULT_APPL_VER_ID", &options.defaultApplVerId},
        {"FIX_DICTIONARY", &options.dictionary}};
    for (const auto& [name, text] : given) {
      if (!text->empty()) params.setOptionalParameter(name, text->c_str());
    }
    if (!options.heartbeat.empty()) {
      params.setOptionalParameter("FIX_HEARTBEAT_INTERVAL", options.heartbeat.c_str());
    }
    if (options.reconnect) params.setOptionalParameter("FIX_RECONNECT", "Y");
    provider->setDefaultTimeout(static_cast<unsigned long>(options.timeoutMs));

    SessionPtr session;
    try {
      session.reset(provider->openSession(params, &trader, &trader));
    } catch (GenericException* e) {
      return fail("cannot connect to " + options.url, e);
    }
    try {
      session->logon(nullptr);
    } catch (GenericException* e) {
      return fail("the logon was refused", e);
    }

    // ClOrdIDs unique across runs: a restarted client must not repeat an earlier run's.
    const std::string run = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    const auto timeout = std::chrono::milliseconds(options.timeoutMs);
    const Clock::time_point start = Clock::now();
    std::string why;
    trader.start(session.get(), options.orders, std::max(1L, options.window),
                 options.sender + "-" + run + "-");
    if (!trader.waitForAll(timeout, why)) status = fail(why, nullptr);
    const std::vector<long long> rtt = trader.rtt();
    try {
      session->logoff();
    } catch (GenericException* e) {
      delete e;  // the summary still holds
    }
    session->close();
    if (options.orders > 0) {
      std::vector<long long> sorted = rtt;
      std::sort(sorted.begin(), sorted.end());
      const double seconds =
          std::chrono::duration<double>((rtt.empty() ? Clock::now() : trader.lastFill()) - start)
              .count();
      const long long throughput =
          seconds > 0 ? static_cast<long long>(static_cast<double>(rtt.size()) / seconds) : 0;
      std::cout << "orders " << options.orders << " filled " << rtt.size()
                << " rtt_us median=" << percentile(sorted, 0.5)
                << " p99=" << percentile(sorted, 0.99)
                << " max=" << (sorted.empty() ? 0 : sorted.back()) << " throughput=" << throughput
                << "/s" << std::endl;
    }
  } catch (GenericException* e) {
    status = fail("the session failed", e);
  }
  provider.reset();
  return status;
}
