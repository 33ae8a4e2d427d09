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

#include <cstddef>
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

// One of the pool's io_contexts as the kit's delivery executor: a session's deliveries run on
// the thread that runs its socket. The io_context must outlive it (the session holds the pool).
class ContextExecutor final : public kit::DeliveryExecutor {
 public:
  explicit ContextExecutor(asio::io_context& io) : io_(io) {}
  void post(std::function<void()> task) override { asio::post(io_, std::move(task)); }
  bool isCurrentThread() const override { return io_.get_executor().running_in_this_thread(); }

 private:
  asio::io_context& io_;
};

}  // namespace orvo::fix::transport
