// The conformance checks of orvo-provider-check: what they share.
//
// A check is a function that runs against a transport module and a URL it serves; it fails by
// throwing CheckFailure (require() and fail()), or by letting anything else escape. Each check
// makes its own provider from the module's factory and destroys it at the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <orvo/orvo.h>

namespace orvo::check {

struct CheckFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The check does not apply to this provider (it lacks a capability); counted neither way.
struct CheckSkipped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void require(bool condition, const std::string& what) {
  if (!condition) throw CheckFailure(what);
}
[[noreturn]] inline void fail(const std::string& what) {
  throw CheckFailure(what);
}

// What every check is given: the module's factory and the connection to use.
struct Context {
  TransportProviderFactory factory = nullptr;
  std::string url;
  std::string uid;
  std::string password;
  std::string pin;  // empty: none
  bool secure = false;
  // Optional parameters (name, value) every ConParams of the run carries: the settings a
  // transport needs beyond the URL.
  std::vector<std::pair<std::string, std::string>> optional;

  std::unique_ptr<ITransportProvider> newProvider() const {
    std::unique_ptr<ITransportProvider> provider(factory(ITransportProvider::INTERFACE_VERSION));
    require(provider != nullptr, "the factory returned null for INTERFACE_VERSION");
    return provider;
  }
  ConParams params() const {
    ConParams params;
    params.setUrl(url.c_str(), secure, nullptr);
    params.setUid(uid.c_str());
    params.setUpwd(password.c_str());
    for (const auto& parameter : optional) {
      params.setOptionalParameter(parameter.first.c_str(), parameter.second.c_str());
    }
    return params;
  }
  const char* pinOrNull() const { return pin.empty() ? nullptr : pin.c_str(); }
};

struct Check {
  const char* name;  // what holds when it passes
  std::function<void(const Context&)> run;
};

std::vector<Check> providerChecks();
std::vector<Check> sessionChecks();
std::vector<Check> listenerChecks();

// ---- helpers

struct Releaser {
  void operator()(IAddReference* object) const { object->release(); }
};
using SessionRef = std::unique_ptr<ITransportSession, Releaser>;
using TokenRef = std::unique_ptr<IOpenToken, Releaser>;

// Waits up to five seconds for done() to hold.
template <class Condition>
bool eventually(Condition done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The message of the Exception that call throws; a CheckFailure when it throws nothing or
// something else.
template <class Exception, class Call>
std::string thrownMessage(const char* exceptionName, Call call) {
  try {
    call();
  } catch (Exception* e) {
    std::string message = e->getMessage() != nullptr ? e->getMessage() : "";
    delete e;
    return message;
  } catch (GenericException* e) {
    std::string message = e->getMessage() != nullptr ? e->getMessage() : "";
    delete e;
    fail(std::string("expected ") + exceptionName + ", another exception came: " + message);
  }
  fail(std::string("expected ") + exceptionName + ", nothing was thrown");
}

// Records what a session reports; thread-safe.
class Recorder : public IMessageListener, public ISessionStatusListener {
 public:
  struct Status {
    int code;
    int messageId;
    std::string name;
    std::string text;  // status message and the held exception's message
  };

  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const char* type = message.getMsgType();
    messageTypes_.emplace_back(type != nullptr ? type : "");
    changed_.notify_all();
  }
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    const auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
    const GenericException* error = status.getErrorException();
    const std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back({status.getStatusCode(), status.getStatusMessageID(),
                         text(status.getStatusName()),
                         text(status.getStatusMessage()) + " " +
                             (error != nullptr ? text(error->getMessage()) : "")});
    changed_.notify_all();
  }

  std::vector<Status> statuses() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  std::vector<int> codes() const {
    std::vector<int> codes;
    for (const Status& s : statuses()) codes.push_back(s.code);
    return codes;
  }
  std::size_t messageCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return messageTypes_.size();
  }
  bool waitForMessages(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return messageTypes_.size() >= count; });
  }
  void clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    statuses_.clear();
    messageTypes_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Status> statuses_;
  std::vector<std::string> messageTypes_;
};

std::string codeList(const std::vector<int>& codes);

// A session opened and logged on with the context's parameters.
SessionRef openLoggedOn(ITransportProvider& provider, const Context& context,
                        IMessageListener* messages, ISessionStatusListener* statuses);

// A message that makes the session deliver a message back: ping() answers with a heartbeat.
// Throws CheckSkipped when the provider has no test requests.
void askForMessage(ITransportSession& session);

}  // namespace orvo::check
