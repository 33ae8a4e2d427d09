/// @file
/// orvo::kit::DeliveryExecutor: a thread of the transport's own that runs a session's deliveries.
///
/// By default a SessionBase starts a worker thread of its own for its deliveries. A transport
/// that already runs an event loop (one thread of an I/O pool, say) hands the session an
/// executor instead: the session then posts its deliveries to that thread, one at a time and in
/// order, and starts no thread. Everything the session refuses or asks for on its own worker
/// holds on the executor's thread: the waiting operations throw IllegalRequestException* there,
/// and a last release there ends the session once the delivery in progress is done.
///
/// Ownership: the session shares the executor (std::shared_ptr) and keeps it until it is
/// destroyed; the executor must keep running what was posted until then.
/// Threads: post() and isCurrentThread() are called from any thread. The executor's thread
/// must be marked a delivery thread (orvo/kit/delivery_thread.h) while it runs tasks, as a
/// pool that calls listeners from every handler does anyway.
///
/// Example (an Asio io_context run by one thread):
/// @code
///   class ContextExecutor final : public orvo::kit::DeliveryExecutor {
///    public:
///     explicit ContextExecutor(asio::io_context& io) : io_(io) {}
///     void post(std::function<void()> task) override { asio::post(io_, std::move(task)); }
///     bool isCurrentThread() const override {
///       return io_.get_executor().running_in_this_thread();
///     }
///    private:
///     asio::io_context& io_;
///   };
/// @endcode
#pragma once

#include <functional>

namespace orvo::kit {

class DeliveryExecutor {
 public:
  DeliveryExecutor() = default;
  DeliveryExecutor(const DeliveryExecutor&) = delete;
  DeliveryExecutor& operator=(const DeliveryExecutor&) = delete;
  virtual ~DeliveryExecutor() = default;

  /// Runs task later on the executor's thread, after every task posted before it; never inside
  /// the call. Tasks run one at a time.
  virtual void post(std::function<void()> task) = 0;
  /// True on the executor's thread.
  virtual bool isCurrentThread() const = 0;
};

}  // namespace orvo::kit
