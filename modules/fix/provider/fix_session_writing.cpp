// FixSession's two ways to the wire: a caller's send() writes straight through the link when
// nothing else is writing, and the worker writes the rest.
#include <orvo/kit/status_steps.h>

#include "asio/post.hpp"
#include "fix_session.h"

namespace orvo::fix::transport {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void FixSession::send(const IMessage& message) {
  std::unique_ptr<UniversalMessage> copy = stampedCopy(message);
  kit::MutexLock lock(mutex_);
  require_logged_on_locked();
  layer_->sendApplication(*copy, Clock::now());
  write_now();
}

void FixSession::write_now() {
  if (writing_ || write_posted_ || !link_ || wire_ != Wire::kUp || out_buffer_.empty()) {
    wake_writer_locked();
    return;
  }
  // The system call runs without the lock, so that the worker can take in the answer that may
  // arrive before it returns; writing_ keeps the worker's own writes out meanwhile, and
  // close_link() waits for it to end.
  direct_buffer_.swap(out_buffer_);
  const long messages = out_count_;
  out_count_ = 0;
  writing_ = true;
  direct_writing_ = true;
  link::Link* link = link_.get();
  const std::uint64_t generation = generation_;
  const asio::const_buffer bytes = asio::buffer(direct_buffer_);
  mutex_.unlock();
  std::size_t written = 0;
  if (!link->tryWriteNow(bytes, written)) written = 0;
  mutex_.lock();
  writing_ = false;
  direct_writing_ = false;
  // The link stayed meanwhile: close_link() waits for this write.
  layer_->written(written, Clock::now());
  if (written == direct_buffer_.size()) {
    countSent(messages);
  } else if (generation != generation_ || wire_ != Wire::kUp) {
    // That connection is gone; the rest is in the store for the next one.
  } else {
    // The rest goes first, before what was queued meanwhile; the worker writes it.
    out_buffer_.insert(0, direct_buffer_, written, std::string::npos);
    out_count_ += messages;
  }
  direct_buffer_.clear();
  if (write_waiters_ > 0) done_.notify_all();
  if (!out_buffer_.empty()) wake_writer_locked();
}

void FixSession::wake_writer_locked() {
  if (write_posted_ || writing_ || out_buffer_.empty()) return;
  write_posted_ = true;
  post_to_thread([this] { write_out(); });
}

void FixSession::write_out() {
  {
    const kit::MutexLock lock(mutex_);
    write_posted_ = false;
    if (writing_ || !link_ || wire_ != Wire::kUp) return;
    if (!out_buffer_.empty()) {
      // Decided and started under the lock: a caller's send() may be about to write too.
      write_buffer_.swap(out_buffer_);
      out_buffer_.clear();
      writing_count_ = out_count_.load();
      out_count_ = 0;
      writing_ = true;
      const std::uint64_t generation = generation_;
      link_->asyncWrite(
          asio::buffer(write_buffer_),
          guarded([this, generation](const std::error_code& error, std::size_t bytes) {
            on_written(error, bytes, generation);
          }));
      return;
    }
    if (!close_after_write_) return;
  }
  close_link();  // nothing is left to write before the link closes
}

void FixSession::on_written(const std::error_code& error, std::size_t bytes,
                            std::uint64_t generation) {
  bool wake = false;
  {
    const kit::MutexLock lock(mutex_);
    if (generation != generation_ || !link_) {
      // close_link() settled that write; what it had written still counts as sent.
      if (generation == abandoned_write_) layer_->written(bytes, Clock::now());
      abandoned_write_ = 0;
      return;
    }
    layer_->written(bytes, Clock::now());  // after an error, what went before it
    writing_ = false;
    countSent(writing_count_);
    writing_count_ = 0;
    wake = write_waiters_ > 0;
  }
  if (wake) done_.notify_all();
  if (error) {
    link_lost(Failure::kCommunication, "writing to the server failed: " + error.message(), false);
    return;
  }
  write_out();
}

bool FixSession::flush(unsigned long timeoutMilliseconds) {
  refuseOnWorker("flush");
  const unsigned long limit = effectiveTimeout(timeoutMilliseconds);
  {
    kit::MutexLock lock(mutex_);
    if (!active_) return true;
    wake_writer_locked();
    ++write_waiters_;
    const bool drained =
        lock.waitFor(done_, std::chrono::milliseconds(limit), [&]() ORVO_REQUIRES(mutex_) {
          return (out_buffer_.empty() && !writing_) || wire_ != Wire::kUp;
        });
    --write_waiters_;
    if (!drained) return false;
    if (const std::unique_ptr<GenericException> failure = sync_store()) {
      report_locked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, failure.get());
      return false;
    }
    if (!out_buffer_.empty() || writing_) return false;
  }
  // And the statuses so far, as the open and the logon wait for theirs.
  return waitForStatuses(limit);
}

}  // namespace orvo::fix::transport
