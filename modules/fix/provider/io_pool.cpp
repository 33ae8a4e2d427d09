/*
 * Gives out the io_contexts of a fixed set of lanes, each a thread that starts on first use, and
 * carries tasks to them. ContextExecutor::post() puts a task into the DeliveryBatch open on the
 * current thread when nothing of its own is queued, and otherwise into the io_context. A batch is
 * found through a thread_local pointer that its constructor sets and that run() or the destructor
 * restores, so batches nest.
 */
#include "io_pool.h"

#include <thread>

#include <orvo/kit/delivery_thread.h>
#include <orvo/orvo.h>

#include "asio/executor_work_guard.hpp"

namespace orvo::fix::transport {

// One thread and its io_context, kept running while the pool lives.
class IoPool::Lane final : public CThread {
 public:
  Lane() : keepRunning_(io.get_executor()) {}
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
  ~Lane() override {
    // The order matters: the work guard goes, stop() makes io.run() return, and join() waits for
    // the thread before io, which it uses, is destroyed.
    keepRunning_.reset();
    io.stop();
    join(0xFFFFFFFFul);
  }

  // Starts the thread the first time; false when it cannot.
  bool ensureStarted() {
    const kit::MutexLock lock(startMutex_);
    if (!started_) started_ = start();
    return started_;
  }

  asio::io_context io;

 protected:
  int run() override {
    // Every handler here may call a session's listeners.
    const kit::DeliveryThreadScope delivering;
    io.run();
    return 0;
  }

 private:
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning_;
  kit::Mutex startMutex_;
  bool started_ ORVO_GUARDED_BY(startMutex_) = false;
};

IoPool::IoPool(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) lanes_.push_back(std::make_unique<Lane>());
}

IoPool::~IoPool() = default;

asio::io_context& IoPool::assign() {
  Lane* lane = nullptr;
  {
    const kit::MutexLock lock(mutex_);
    lane = lanes_[next_].get();
    // next_ moves on even if the thread then fails to start; three lanes are given out as 0, 1, 2,
    // 0.
    next_ = (next_ + 1) % lanes_.size();
  }
  if (!lane->ensureStarted()) {
    throw new CommunicationException("the FIX provider cannot start an I/O thread", -1);
  }
  return lane->io;
}

bool IoPool::onPoolThread() const {
  for (const std::unique_ptr<Lane>& lane : lanes_) {
    if (lane->io.get_executor().running_in_this_thread()) return true;
  }
  return false;
}

std::shared_ptr<IoPool> makeIoPool(std::size_t threads) {
  // At least one lane is needed, since assign() takes the remainder by lanes_.size().
  return std::shared_ptr<IoPool>(new IoPool(threads < 1 ? 1 : threads), [](IoPool* pool) {
    if (!pool->onPoolThread()) {
      delete pool;
      return;
    }
    // A thread cannot join itself: another one waits for the handler in progress to end.
    std::thread([pool] { delete pool; }).detach();
  });
}

namespace {

thread_local DeliveryBatch* currentBatch = nullptr;

}  // namespace

DeliveryBatch::DeliveryBatch() : outer_(currentBatch) {
  currentBatch = this;
}

DeliveryBatch::~DeliveryBatch() {
  if (active_) currentBatch = outer_;
  for (Task& task : tasks_) asio::post(*task.io, std::move(task.run));
}

void DeliveryBatch::run() {
  if (active_) {
    // Closed before the tasks run, so what they post does not join the list being emptied.
    active_ = false;
    currentBatch = outer_;
  }
  while (!tasks_.empty()) {
    Task task = std::move(tasks_.front());
    // Removed before it runs, so a task that throws is not posted again by the destructor.
    tasks_.erase(tasks_.begin());
    task.run();
  }
}

DeliveryBatch* DeliveryBatch::current() noexcept {
  return currentBatch;
}

void DeliveryBatch::add(asio::io_context& io, std::function<void()> task) {
  tasks_.push_back(Task{&io, std::move(task)});
}

void ContextExecutor::post(std::function<void()> task) {
  DeliveryBatch* batch = DeliveryBatch::current();
  // A task still queued in the io_context must run first; batching a later one would let it
  // overtake.
  if (batch != nullptr && queued_->load() == 0 && isCurrentThread()) {
    batch->add(io_, std::move(task));
    return;
  }
  queued_->fetch_add(1);
  // The lambda shares the counter, so it stays valid even if the executor is gone when the task
  // runs.
  asio::post(io_, [queued = queued_, task = std::move(task)] {
    queued->fetch_sub(1);
    task();
  });
}

}  // namespace orvo::fix::transport
