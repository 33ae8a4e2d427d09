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
  requireLoggedOnLocked();
  const bool goesOut = layer_->loggedOn();
  layer_->sendApplication(*copy, Clock::now());
  if (!goesOut) ++heldBack_;
  writeNow();
}

void FixSession::writeNow() {
  if (writing_ || writePosted_ || !link_ || wire_ != Wire::kUp || outBuffer_.empty()) {
    wakeWriterLocked();
    return;
  }
  // The system call runs without the lock, so that the worker can take in the answer that may
  // arrive before it returns; writing_ keeps the worker's own writes out meanwhile, and
  // closeLink() waits for it to end.
  directBuffer_.swap(outBuffer_);
  const long messages = outCount_;
  outCount_ = 0;
  writing_ = true;
  directWriting_ = true;
  link::Link* link = link_.get();
  const std::uint64_t generation = generation_;
  const asio::const_buffer bytes = asio::buffer(directBuffer_);
  mutex_.unlock();
  std::size_t written = 0;
  if (!link->tryWriteNow(bytes, written)) written = 0;
  mutex_.lock();
  writing_ = false;
  directWriting_ = false;
  layer_->written(written);  // the link stayed meanwhile (closeLink() waits for this write)
  if (written == directBuffer_.size()) {
    sent_ += messages;
  } else if (generation != generation_ || wire_ != Wire::kUp) {
    heldBack_ += messages;  // that connection is gone; the rest is in the store for the resend
  } else {
    // The rest goes first, before what was queued meanwhile; the worker writes it.
    outBuffer_.insert(0, directBuffer_, written, std::string::npos);
    outCount_ += messages;
  }
  directBuffer_.clear();
  done_.notify_all();
  if (!outBuffer_.empty()) wakeWriterLocked();
}

void FixSession::wakeWriterLocked() {
  if (writePosted_ || writing_ || outBuffer_.empty()) return;
  writePosted_ = true;
  postToThread([this] { writeOut(); });
}

void FixSession::writeOut() {
  {
    const kit::MutexLock lock(mutex_);
    writePosted_ = false;
    if (writing_ || !link_ || wire_ != Wire::kUp) return;
    if (!outBuffer_.empty()) {
      // Decided and started under the lock: a caller's send() may be about to write too.
      writeBuffer_.swap(outBuffer_);
      outBuffer_.clear();
      writingCount_ = outCount_;
      outCount_ = 0;
      writing_ = true;
      const std::uint64_t generation = generation_;
      link_->asyncWrite(
          asio::buffer(writeBuffer_),
          guarded([this, generation](const std::error_code& error, std::size_t bytes) {
            onWritten(error, bytes, generation);
          }));
      return;
    }
    if (!closeAfterWrite_) return;
  }
  closeLink();  // nothing is left to write before the link closes
}

void FixSession::onWritten(const std::error_code& error, std::size_t bytes,
                           std::uint64_t generation) {
  {
    const kit::MutexLock lock(mutex_);
    if (generation != generation_ || !link_) {
      // closeLink() settled that write; what it had written still counts as sent.
      if (generation == abandonedWrite_) layer_->written(bytes);
      abandonedWrite_ = 0;
      return;
    }
    layer_->written(bytes);  // after an error, what went before it
    writing_ = false;
    sent_ += writingCount_;
    writingCount_ = 0;
  }
  done_.notify_all();
  if (error) {
    connectionLost(Failure::kCommunication, "writing to the server failed: " + error.message(),
                   false);
    deliverPending();
    return;
  }
  writeOut();
}

bool FixSession::flush(unsigned long timeoutMilliseconds) {
  refuseOnWorker("flush");
  kit::MutexLock lock(mutex_);
  if (!open_) return true;
  wakeWriterLocked();
  const bool drained = waitFor(lock, waitLimit(timeoutMilliseconds), [&]() ORVO_REQUIRES(mutex_) {
    return (outBuffer_.empty() && !writing_) || wire_ != Wire::kUp;
  });
  if (!drained) return false;
  try {
    store_->sync();
  } catch (GenericException* e) {
    reportLocked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, e);
    delete e;
    return false;
  }
  return outBuffer_.empty() && !writing_;
}

}  // namespace orvo::fix::transport
