// What the FIX transport's tests against a server share: the module loaded by its file name, a
// listener that records what arrives and lets the test wait for it, and ConParams for a server.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <orvo/orvo.h>
#include <unistd.h>

#include <orvo/platform/win32_names.h>
#include <filesystem>

namespace orvo::fix::transport::test {

inline std::unique_ptr<ITransportProvider> loadFixProvider() {
  HMODULE module = LoadLibraryA(ORVO_FIX_TRANSPORT_MODULE);
  if (module == nullptr) return nullptr;
  using AnyFunction = void (*)();
  auto factory = reinterpret_cast<TransportProviderFactory>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
  return std::unique_ptr<ITransportProvider>(
      factory != nullptr ? factory(ITransportProvider::INTERFACE_VERSION) : nullptr);
}

struct StatusSeen {
  int code;
  std::string error;  // the exception's message, when the record holds one
  bool authentication;
  std::string message;         // the record's status message
  std::string secureProtocol;  // ISessionStatus::CONNECT_SECURE or CONNECT_NONSECURE
};

// Records messages and statuses; every wait is bounded.
class Recorder : public IMessageListener, public ISessionStatusListener {
 public:
  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    const auto* universal = dynamic_cast<const UniversalMessage*>(&message);
    const std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(universal != nullptr ? *universal : UniversalMessage());
    changed_.notify_all();
  }
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    GenericException* error = status.getErrorException();
    const std::lock_guard<std::mutex> lock(mutex_);
    const char* message = status.getStatusMessage();
    const char* secure = status.getSecureProtocolString();
    statuses_.push_back(
        StatusSeen{status.getStatusCode(), error != nullptr ? error->getMessage() : "",
                   dynamic_cast<AuthenticationException*>(error) != nullptr,
                   message != nullptr ? message : "", secure != nullptr ? secure : ""});
    changed_.notify_all();
  }

  // Waits until ready(messages) holds; false after timeout.
  bool waitFor(const std::function<bool(const std::vector<UniversalMessage>&)>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready(messages_); });
  }
  bool waitForStatus(int code, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return std::any_of(statuses_.begin(), statuses_.end(),
                         [&](const StatusSeen& s) { return s.code == code; });
    });
  }
  // How many messages of type (and with tag = value, when given) arrived.
  std::size_t count(const char* type, const char* tag = nullptr, const char* value = nullptr) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return countLocked(messages_, type, tag, value);
  }
  static std::size_t countLocked(const std::vector<UniversalMessage>& messages, const char* type,
                                 const char* tag = nullptr, const char* value = nullptr) {
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [&](const UniversalMessage& m) {
          const char* t = m.getMsgType();
          if (t == nullptr || std::string(t) != type) return false;
          if (tag == nullptr) return true;
          const char* v = m.getValueString(tag);
          return v != nullptr && std::string(v) == value;
        }));
  }
  std::vector<UniversalMessage> messages() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<StatusSeen> statuses() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  std::vector<int> codes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> codes;
    for (const StatusSeen& s : statuses_) codes.push_back(s.code);
    return codes;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<UniversalMessage> messages_;
  std::vector<StatusSeen> statuses_;
};

struct Release {
  void operator()(ITransportSession* session) const { session->release(); }
};
using SessionPtr = std::unique_ptr<ITransportSession, Release>;

inline ConParams fixParams(const std::string& url, const std::string& sender) {
  ConParams params;
  params.setUrl(url.c_str(), false, nullptr);
  params.setUid("trader");
  params.setUpwd("hunter2");
  params.setOptionalParameter("FIX_SENDER_COMP_ID", sender.c_str());
  params.setOptionalParameter("FIX_TARGET_COMP_ID", "EXCH");
  return params;
}

inline UniversalMessage newOrder(const std::string& id, double price = 1.25,
                                 const char* symbol = "EUR/USD") {
  UniversalMessage order(nullptr, "D");
  order.setValue("11", id.c_str());
  order.setValue("55", symbol);
  order.setValue("54", "1");
  order.setValue("40", "2");
  order.setValueInt("38", 100);
  order.setValueDouble("44", price);
  order.setValue("60", "20260101-00:00:00.000");
  return order;
}

// A test with the module loaded, a recorder, and a directory of its own for stores and logs
// (named after the process and the test; kept after a failure, for a look).
class FixTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GenericSessionStatus::initMessageTable();
    provider = loadFixProvider();
    ASSERT_NE(provider, nullptr);
    directory = std::filesystem::temp_directory_path() /
                ("fix-transport-" + std::to_string(getpid()) + "-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
  }
  void TearDown() override {
    provider.reset();
    if (!HasFailure()) std::filesystem::remove_all(directory);
    GenericSessionStatus::clearMessageTable();
  }

  std::unique_ptr<ITransportProvider> provider;
  Recorder recorder;
  std::filesystem::path directory;
};

}  // namespace orvo::fix::transport::test
