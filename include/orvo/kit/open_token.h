/// @file
/// orvo::kit::OpenToken: an IOpenToken that opens a session on a thread of its own.
///
/// ProviderBase::beginOpen hands one out; any provider may use it for its own beginOpen.
///
/// Ownership: the token takes over one reference to the session it is given and releases it when
/// the token is destroyed (or at cancel()); waitForSession hands out new references. A failure to
/// open is kept and thrown as a new copy by each waitForSession.
/// Threads: every operation from any thread. Off a delivery thread, destroying the token and
/// cancel() wait for an open in progress to end. On a delivery thread (a listener's callback,
/// which the open may be waiting for) they wait for nothing: the opening thread finishes on its
/// own, then closes and releases the session.
///
/// Example:
/// @code
///   IOpenToken* beginOpen(const ConParams& params, IMessageListener* m,
///                         ISessionStatusListener* s) override {
///     ITransportSession* session = createSession(params);
///     session->addMessageListener(m);
///     session->addStatusListener(s);
///     return new orvo::kit::OpenToken(session);
///   }
/// @endcode
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "orvo/exceptions.h"
#include "orvo/kit/delivery_thread.h"
#include "orvo/kit/mutex.h"
#include "orvo/thread.h"
#include "orvo/transport.h"

namespace orvo::kit {

class OpenToken final : public IOpenToken {
 public:
  /// Takes over the caller's reference to session and starts opening it.
  explicit OpenToken(ITransportSession* session) : state_(std::make_shared<State>(session)) {
    auto opener = std::make_unique<Opener>(state_);
    if (opener->start()) {
      opener_ = std::move(opener);
    } else {
      Opener::open(*state_);  // without a thread, the open happens now
    }
  }
  OpenToken(const OpenToken&) = delete;
  OpenToken& operator=(const OpenToken&) = delete;

  ~OpenToken() override {
    if (opener_ != nullptr && onDeliveryThread()) {
      const MutexLock lock(state_->mutex);
      if (!state_->done) {
        state_->orphan = opener_.release();  // ends itself, and the session with it
        return;
      }
    }
    opener_.reset();  // waits for the open to end
  }

  /// A new reference to the open session; null when timeoutMilliseconds (0xFFFFFFFF: without
  /// limit) ran out first. Throws a copy of the failure to open, or IllegalRequestException*
  /// after cancel().
  ITransportSession* waitForSession(unsigned long timeoutMilliseconds) override {
    State& state = *state_;
    MutexLock lock(state.mutex);
    const auto ended = [&]() ORVO_REQUIRES(state.mutex) { return state.done || state.cancelled; };
    if (timeoutMilliseconds >= 0xFFFFFFFFul) {
      lock.wait(state.changed, ended);
    } else if (!lock.waitFor(state.changed, std::chrono::milliseconds(timeoutMilliseconds),
                             ended)) {
      return nullptr;
    }
    if (state.cancelled) throw new IllegalRequestException("the open was cancelled");
    if (state.failure != nullptr) throw state.failure->clone();
    state.session->addRef();
    return state.session;
  }

  /// Abandons the open once it has ended; a session opened meanwhile is closed and released.
  void cancel() override {
    const bool waiting = !onDeliveryThread();
    if (waiting && opener_ != nullptr) opener_->join(0xFFFFFFFFul);  // an open cannot be cut short
    ITransportSession* session = nullptr;
    {
      const MutexLock lock(state_->mutex);
      if (state_->cancelled) return;
      state_->cancelled = true;
      if (state_->done) {  // else the opener closes the session when the open has ended
        session = state_->session;
        state_->session = nullptr;
      }
    }
    state_->changed.notify_all();
    if (session != nullptr) {
      session->close();
      session->release();
    }
  }

 private:
  class Opener;

  /// What the token and its opening thread share; the last of them releases the session.
  struct State {
    explicit State(ITransportSession* opened) : session(opened) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (session != nullptr) session->release();
      delete failure;
    }

    Mutex mutex;  ///< guards everything marked so below
    std::condition_variable changed;
    ITransportSession* session ORVO_GUARDED_BY(mutex);  ///< one reference, or null after cancel()
    GenericException* failure ORVO_GUARDED_BY(mutex) = nullptr;  ///< owned; why the open failed
    bool done ORVO_GUARDED_BY(mutex) = false;
    bool cancelled ORVO_GUARDED_BY(mutex) = false;
    /// The opener, once the token is gone before the open ended.
    Opener* orphan ORVO_GUARDED_BY(mutex) = nullptr;
  };

  class Opener final : public CThread {
   public:
    explicit Opener(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;
    ~Opener() override { join(0xFFFFFFFFul); }  // returns at once on its own thread

    /// Opens the session and records how it went; true when the opener was orphaned meanwhile.
    static bool open(State& state) {
      ITransportSession* session = nullptr;
      {
        const MutexLock lock(state.mutex);
        session = state.session;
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
      bool orphaned = false;
      bool closeNow = false;
      {
        const MutexLock lock(state.mutex);
        state.failure = failure;
        state.done = true;
        orphaned = state.orphan != nullptr;
        closeNow = state.cancelled && state.session != nullptr;
        if (closeNow) state.session = nullptr;
      }
      state.changed.notify_all();
      if (closeNow) {  // cancelled on a delivery thread while the open ran
        session->close();
        session->release();
      }
      return orphaned;
    }

   protected:
    int run() override {
      if (open(*state_)) delete this;  // the token is gone: end here, and the state with it
      return 0;
    }

   private:
    std::shared_ptr<State> state_;
  };

  std::shared_ptr<State> state_;
  std::unique_ptr<Opener> opener_;  ///< null when the open ran in the constructor, or orphaned
};

}  // namespace orvo::kit
