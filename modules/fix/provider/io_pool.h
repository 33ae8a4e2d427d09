// IoPool: the FIX provider's I/O threads, which run every session's socket, timers and listener
// calls.
//
// Each thread runs an io_context of its own, and a session is given one of them for its life, so
// a session's handlers (and so its callbacks) run on one thread, one at a time, in order; the
// sessions of one thread share its poll, its wake-up and its timer descriptors, and its name
// resolver once one is needed. Threads start when the first session is given to them.
//
// Ownership: the provider's registry and every session share the pool (std::shared_ptr from
// makeIoPool), so it outlives the last session. Destroying it stops its threads and joins them;
// when the last reference goes on one of its own threads, a short-lived thread does that.
// Threads: every operation from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <orvo/kit/delivery_executor.h>
#include <orvo/kit/mutex.h>

#include "asio/io_context.hpp"
#include "asio/post.hpp"

namespace orvo::fix::transport {

class IoPool {
 public:
  IoPool(const IoPool&) = delete;
  IoPool& operator=(const IoPool&) = delete;
  ~IoPool();

  // The io_context a new session is to use: the threads' in turn. Throws CommunicationException*
  // when its thread cannot start.
  asio::io_context& assign();
  // True on one of the pool's threads.
  bool onPoolThread() const;
  std::size_t threadCount() const { return lanes_.size(); }

 private:
  friend std::shared_ptr<IoPool> makeIoPool(std::size_t threads);
  class Lane;
  explicit IoPool(std::size_t threads);

  std::vector<std::unique_ptr<Lane>> lanes_;
  kit::Mutex mutex_;
  std::size_t next_ ORVO_GUARDED_BY(mutex_) = 0;
};

// A pool of threads threads (at least one).
std::shared_ptr<IoPool> makeIoPool(std::size_t threads);

// While one lives on a pool thread, what the sessions' executors post from that thread (their
// deliveries) waits in it, and run() runs it, in order. A handler that brought messages then
// delivers them itself: a task posted from a handler would cost the io_context another poll of
// its descriptors (a system call) before the task runs. Create one on the stack of a handler
// with no lock held where run() is called; what run() did not run (an early return, a task that
// threw) the destructor posts as usual.
class DeliveryBatch {
 public:
  DeliveryBatch();
  ~DeliveryBatch();
  DeliveryBatch(const DeliveryBatch&) = delete;
  DeliveryBatch& operator=(const DeliveryBatch&) = delete;

  // Runs what was posted so far; what those tasks post goes the usual way.
  void run();

  // The batch of this thread, or null.
  static DeliveryBatch* current() noexcept;
  void add(asio::io_context& io, std::function<void()> task);

 private:
  struct Task {
    asio::io_context* io;
    std::function<void()> run;
  };
  std::vector<Task> tasks_;
  DeliveryBatch* outer_;
  bool active_ = true;
};

// One of the pool's io_contexts as the kit's delivery executor: a session's deliveries run on
// the thread that runs its socket, from a DeliveryBatch when one is open and nothing of this
// executor waits in the io_context (which keeps them in order). The io_context must outlive it
// (the session holds the pool).
class ContextExecutor final : public kit::DeliveryExecutor {
 public:
  explicit ContextExecutor(asio::io_context& io) : io_(io) {}
  void post(std::function<void()> task) override;
  bool isCurrentThread() const override { return io_.get_executor().running_in_this_thread(); }

 private:
  asio::io_context& io_;
  // Tasks posted to the io_context that have not started yet.
  std::shared_ptr<std::atomic<long>> queued_ = std::make_shared<std::atomic<long>>(0);
};

}  // namespace orvo::fix::transport
