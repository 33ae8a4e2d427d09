// orvo::kit::OpenToken: an IOpenToken that opens a session on a thread of its own.
//
// ProviderBase::beginOpen hands one out; any provider may use it for its own beginOpen.
//
// Ownership: the token takes over one reference to the session it is given and releases it when
// the token is destroyed (or at cancel()); waitForSession hands out new references. A failure to
// open is kept and thrown as a new copy by each waitForSession.
// Threads: every operation from any thread. Destroying the token, and cancel(), wait for an open
// in progress to end.
//
// Example:
//   IOpenToken* beginOpen(const ConParams& params, IMessageListener* m,
//                         ISessionStatusListener* s) override {
//     ITransportSession* session = createSession(params);
//     session->addMessageListener(m);
//     session->addStatusListener(s);
//     return new orvo::kit::OpenToken(session);
//   }
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "orvo/exceptions.h"
#include "orvo/thread.h"
#include "orvo/transport.h"

namespace orvo::kit {

class OpenToken final : public IOpenToken {
 public:
  /// Takes over the caller's reference to session and starts opening it.
  explicit OpenToken(ITransportSession* session)
      : session_(session), opener_(std::make_unique<Opener>(*this)) {
    if (!opener_->start()) opener_->openHere();  // without a thread, the open happens now
  }
  OpenToken(const OpenToken&) = delete;
  OpenToken& operator=(const OpenToken&) = delete;

  ~OpenToken() override {
    opener_.reset();  // waits for the open to end
    if (session_ != nullptr) session_->release();
    delete failure_;
  }

  /// A new reference to the open session; null when timeoutMilliseconds (0xFFFFFFFF: without
  /// limit) ran out first. Throws a copy of the failure to open, or IllegalRequestException*
  /// after cancel().
  ITransportSession* waitForSession(unsigned long timeoutMilliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ended = [this] { return done_ || cancelled_; };
    if (timeoutMilliseconds >= 0xFFFFFFFFul) {
      changed_.wait(lock, ended);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), ended)) {
      return nullptr;
    }
    if (cancelled_) throw new IllegalRequestException("the open was cancelled");
    if (failure_ != nullptr) throw failure_->clone();
    session_->addRef();
    return session_;
  }

  /// Abandons the open once it has ended; a session opened meanwhile is closed and released.
  void cancel() override {
    opener_->join(0xFFFFFFFFul);  // an open cannot be cut short; let it end
    ITransportSession* session = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (cancelled_) return;
      cancelled_ = true;
      session = session_;
      session_ = nullptr;
    }
    changed_.notify_all();
    if (session != nullptr) {
      session->close();
      session->release();
    }
  }

 private:
  class Opener final : public CThread {
   public:
    explicit Opener(OpenToken& token) : token_(token) {}
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;
    ~Opener() override { join(0xFFFFFFFFul); }

    void openHere() {
      ITransportSession* session = nullptr;
      {
        const std::lock_guard<std::mutex> lock(token_.mutex_);
        session = token_.session_;
      }
      GenericException* failure = nullptr;
      try {
        if (session != nullptr) session->open();
      } catch (GenericException* e) {
        failure = e;
      } catch (...) {
        // NOLINTNEXTLINE(bugprone-throw-keyword-missing): kept, and thrown as copies later
        failure = new CommunicationException("the open failed", -1);
      }
      {
        const std::lock_guard<std::mutex> lock(token_.mutex_);
        token_.failure_ = failure;
        token_.done_ = true;
      }
      token_.changed_.notify_all();
    }

   protected:
    int run() override {
      openHere();
      return 0;
    }

   private:
    OpenToken& token_;
  };

  std::mutex mutex_;  // guards everything below but opener_
  std::condition_variable changed_;
  ITransportSession* session_;           // one reference, or null after cancel()
  GenericException* failure_ = nullptr;  // owned; why the open failed
  bool done_ = false;
  bool cancelled_ = false;
  std::unique_ptr<Opener> opener_;
};

}  // namespace orvo::kit
