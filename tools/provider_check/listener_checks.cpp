// Checks of threads meeting in a session: reference counting, listener removal, callbacks that
// call back, and sessions calling into each other from their callbacks.
#include <algorithm>
#include <atomic>

#include "check.h"

namespace orvo::check {
namespace {

// Balanced addRef and release pairs run first; a lost update there would shift the count that the
// second half measures. The last racing release gives up the creator's reference too, which is why
// the session is held as a raw pointer and not in a SessionRef.
void countsReferencesFromManyThreads(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    ITransportSession* session = provider->createSession(context.params());
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([session] {
        for (int i = 0; i < 2000; ++i) {
          // The count never reaches 0 here: the caller's reference stays.
          session->addRef();  // NOLINT(clang-analyzer-cplusplus.NewDelete)
          session->release();
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // Starts at 1 because the creator's reference is one of the eight: 1 + 7 gives each thread one
    // to release.
    for (int i = 1; i < kThreads; ++i) session->addRef();
    // Holders release at the same moment: each release answers its own subtraction.
    std::atomic<int> ready{0};
    // -1 is outside the accepted 0 to 7, so a slot left unwritten fails the comparison. Each
    // thread writes its own slot, and the joins make the results visible here without a lock.
    std::vector<long> results(kThreads, -1);
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        results[static_cast<std::size_t>(t)] = session->release();
      });
    }
    for (std::thread& t : threads) t.join();
    // Threads finish in any order, so only the set of answers counts. Two equal answers would mean
    // that a release reported a count read apart from its own subtraction.
    std::sort(results.begin(), results.end());
    for (int i = 0; i < kThreads; ++i) {
      require(results[static_cast<std::size_t>(i)] == i,
              "racing releases did not answer 0 .. 7 once each");
    }
  }
  // Polled rather than read once, which allows the count to drop some time after the last release
  // returns.
  require(eventually([&] { return provider->getSessionCount() == 0; }),
          "released sessions are still counted");
}

// Counts the statuses it is called for.
class Counter : public ISessionStatusListener {
 public:
  // The lock lets a check read the counts while a callback may be adding to them.
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    codes_.push_back(status.getStatusCode());
  }
  int calls(int code) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(codes_.begin(), codes_.end(), code));
  }
  std::size_t total() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return codes_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> codes_;
};

// Records the statuses it is called for; removes another listener at one status.
class Remover : public ISessionStatusListener {
 public:
  // Notes how often the victim had already been called at this status before removing it. Clearing
  // victim makes this happen once and leaves victimCallsBefore unchanged afterwards.
  void onSessionStatus(ITransportSession* session, const ISessionStatus& status) override {
    if (status.getStatusCode() != removeAt || victim == nullptr) return;
    victimCallsBefore = victim->calls(removeAt);
    session->removeStatusListener(victim);
    victim = nullptr;
  }
  int removeAt = 12;
  Counter* victim = nullptr;
  // -1 means the removal never ran; 0 or more is the victim's count at that moment.
  int victimCallsBefore = -1;
};

// Covers a removal made inside a delivery and one made by the client between calls, along with
// double registration. The statuses are compared after open(), logon() and close() return, so they
// must have been delivered by then.
void removalsTakeEffectAtOnce(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session(provider->createSession(context.params()));
  Counter twice;
  Counter removed;
  Remover remover;
  remover.victim = &removed;
  session->addStatusListener(&twice);
  session->addStatusListener(&twice);  // registered once
  session->addStatusListener(&remover);
  session->addStatusListener(&removed);
  session->open();
  require(twice.calls(1) == 1 && twice.calls(11) == 1,
          "a listener added twice was not called once per status");
  session->logon(context.pinOrNull());
  require(remover.victimCallsBefore >= 0, "the remover was not called at logon");
  // Holds for either delivery order. If the remover is called first, the count was 0 and must stay
  // 0; if the victim came first, it was 1 and must stay 1.
  require(removed.calls(12) == remover.victimCallsBefore,
          "a listener removed during a delivery was still called for it");
  // The total is taken before close(), so any status that reaches the removed listener while
  // closing shows as a difference.
  const std::size_t removedCalls = removed.total();
  session->removeStatusListener(&twice);
  session->close();
  require(removed.total() == removedCalls, "a removed listener was called again");
  require(twice.calls(-1) == 0, "a listener removed by the client was called again");
}

// Sleeps in its callback, so that a removal from another thread has something to wait for.
class Sleeper : public ISessionStatusListener {
 public:
  // Sleeps for the first status 12 only. done is set last, so it proves that the callback ran to
  // its end.
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    if (status.getStatusCode() != 12 || done) return;
    inCallback = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    inCallback = false;
    done = true;
  }
  std::atomic<bool> inCallback{false};
  std::atomic<bool> done{false};
};

// The logon runs on its own thread, leaving this one free to call removeStatusListener in the
// middle of the 200 ms sleep. The removal must return only after that sleep is over.
void removalWaitsForTheCallbackInProgress(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session(provider->openSession(context.params(), nullptr, nullptr));
  Sleeper sleeper;
  session->addStatusListener(&sleeper);
  std::atomic<bool> loggedOn{false};
  std::thread logon([&] {
    // An exception leaving a thread's function would end the process, so it is swallowed here.
    // loggedOn is set either way and then means only that the logon call has ended.
    try {
      session->logon(context.pinOrNull());
    } catch (GenericException* e) {
      delete e;
    }
    loggedOn = true;
  });
  // Waiting for either flag avoids the full five seconds when logon ends without calling the
  // listener; sleeper.done then stays false and reports it below.
  const bool entered = eventually([&] { return sleeper.inCallback.load() || loggedOn.load(); });
  session->removeStatusListener(&sleeper);
  // Must be read before the join: once logon has ended the callback is over in any case, and the
  // flag would tell nothing.
  const bool stillInCallback = sleeper.inCallback;
  // Joined before any require(), because a throw that destroys a joinable thread would terminate
  // the process.
  logon.join();
  require(entered && sleeper.done, "the listener was not called at logon");
  require(!stillInCallback, "removeStatusListener returned while the callback still ran");
}

// Calls the operations that wait for the worker from a callback; each must refuse.
class Reentrant : public ISessionStatusListener {
 public:
  // tried is set before the calls, so a status 6 delivered again, even from within them, does not
  // start a second round.
  void onSessionStatus(ITransportSession* session, const ISessionStatus& status) override {
    if (status.getStatusCode() != 6 || tried) return;
    tried = true;
    // Only an IllegalRequestException counts as a refusal. Returning normally or throwing another
    // GenericException adds to failures instead of throwing CheckFailure, which would have to
    // travel through the session's callback code.
    const auto refuses = [&](const char* name, const std::function<void()>& call) {
      try {
        call();
        failures += std::string(name) + " did not throw; ";
      } catch (IllegalRequestException* e) {
        delete e;
      } catch (GenericException* e) {
        failures += std::string(name) + " threw another exception: " + e->getMessage() + "; ";
        delete e;
      }
    };
    refuses("open", [&] { session->open(); });
    refuses("logon", [&] { session->logon(nullptr); });
    refuses("logoff", [&] { session->logoff(); });
    refuses("flush", [&] { session->flush(0); });
    // Should a reply come back after all, delete frees it; the missing refusal is then recorded
    // like the others.
    refuses("request", [&] { delete session->request(UniversalMessage(nullptr, "1"), 100); });
    // The results are ignored: what matters is that both calls return inside the callback.
    session->getStatusCode();  // what does not wait works
    session->isLoggedOn();
  }
  std::atomic<bool> tried{false};
  std::string failures;  // written on the worker before logon returns
};

void waitingOperationsRefuseOnTheWorker(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  // Declared before the session and so destroyed after it, which keeps the listener alive for
  // statuses reported during the session's release.
  Reentrant reentrant;
  SessionRef session = openLoggedOn(*provider, context, nullptr, &reentrant);
  require(reentrant.tried, "the listener was not called at logon");
  require(reentrant.failures.empty(), reentrant.failures);
}

// Releases a session it was handed from its callback, once the gate opens.
class GatedReleaser : public IMessageListener {
 public:
  // The gate is waited for before target is read, so a check may ask for the message first and
  // fill in target later, as long as it does so before opening the gate. The exchange hands the
  // pointer to one callback only, so further messages release nothing.
  void onMessage(ITransportSession* /*session*/, const IMessage& /*message*/) override {
    while (!*gate) std::this_thread::yield();
    if (ITransportSession* session = target.exchange(nullptr)) session->release();
  }
  std::atomic<ITransportSession*> target{nullptr};
  // Must be set before the listener is attached, since onMessage dereferences it without a test.
  const std::atomic<bool>* gate = nullptr;
};

// Makes the session's own callback drop the final reference, so the session has to end while its
// code is still on the call stack.
void lastReleaseFromACallback(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  Recorder recorder;
  std::atomic<bool> gate{false};
  GatedReleaser releaser;
  releaser.gate = &gate;
  SessionRef session = openLoggedOn(*provider, context, &releaser, &recorder);
  // Two references now: this one is for the callback, the other belongs to the SessionRef. The
  // reset below takes the count to 1 and the callback's release to 0; opening the gate earlier
  // could reverse that order.
  session->addRef();
  releaser.target = session.get();
  askForMessage(*session);
  session.reset();  // the callback's reference is the last now
  gate = true;
  require(eventually([&] { return provider->getSessionCount() == 0; }),
          "a session released from its own callback never ended");
  // Read after the session count has reached 0, when the closing status -1 must already be the
  // last one recorded.
  const std::vector<int> codes = recorder.codes();
  require(!codes.empty() && codes.back() == -1,
          "the close of the last release was not reported: " + codeList(codes));
}

// The callback of a releases b while the callback of b releases a. If ending a session waited for
// its callback in progress, each would wait for the other. Ten rounds vary the timing.
void sessionsReleaseEachOtherFromCallbacks(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  for (int round = 0; round < 10; ++round) {
    std::atomic<bool> gate{false};
    GatedReleaser releasesB;
    GatedReleaser releasesA;
    releasesB.gate = &gate;
    releasesA.gate = &gate;
    SessionRef a = openLoggedOn(*provider, context, &releasesB, nullptr);
    SessionRef b = openLoggedOn(*provider, context, &releasesA, nullptr);
    // Both messages are asked for while the SessionRefs still own the sessions; the closed gate
    // holds the callbacks back until the targets are in place.
    askForMessage(*a);
    askForMessage(*b);
    // This is unique_ptr's release(): it gives up the pointer without calling the session's
    // release(), so the reference passes to the callback uncounted.
    releasesB.target = b.release();  // the only references are the callbacks' now
    releasesA.target = a.release();
    gate = true;
    require(eventually([&] { return provider->getSessionCount() == 0; }),
            "two sessions releasing each other's last reference from callbacks block");
  }
}

// Removes and adds back a listener of another session at each message.
class CrossRemover : public IMessageListener {
 public:
  // Removing a listener may have to wait for a callback of the other session, which may be
  // removing one here at the same time. calls goes up last, so it counts callbacks that got
  // through both operations.
  void onMessage(ITransportSession* /*session*/, const IMessage& /*message*/) override {
    other->removeMessageListener(victim);
    other->addMessageListener(victim);
    ++calls;
  }
  // Plain pointers, so both must be set before the listener is registered and callbacks can read
  // them.
  ITransportSession* other = nullptr;
  IMessageListener* victim = nullptr;
  std::atomic<int> calls{0};
};

// Each session's callback keeps taking the other's quiet Recorder off and putting it back. Fifty
// messages to each side give the two removals many chances to overlap.
void sessionsRemoveEachOthersListeners(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  Recorder quietA;
  Recorder quietB;
  CrossRemover fromA;
  CrossRemover fromB;
  SessionRef a = openLoggedOn(*provider, context, &quietA, nullptr);
  SessionRef b = openLoggedOn(*provider, context, &quietB, nullptr);
  fromA.other = b.get();
  fromA.victim = &quietB;
  fromB.other = a.get();
  fromB.victim = &quietA;
  a->addMessageListener(&fromA);
  b->addMessageListener(&fromB);
  constexpr int kMessages = 50;
  for (int i = 0; i < kMessages; ++i) {
    askForMessage(*a);
    askForMessage(*b);
  }
  // At least, not exactly, kMessages: a session may deliver messages beyond those asked for here.
  require(eventually([&] { return fromA.calls >= kMessages && fromB.calls >= kMessages; }),
          "two sessions removing each other's listeners from callbacks block");
  // The cross removers come off while both sessions are alive. b is released before a at the end
  // of the scope, and a late callback on a would otherwise use b through a stale pointer.
  a->removeMessageListener(&fromA);
  b->removeMessageListener(&fromB);
}

void closeFromACallbackThenOpenAgain(const Context& context) {
  class Closer : public ISessionStatusListener {
   public:
    void onSessionStatus(ITransportSession* session, const ISessionStatus& status) override {
      // The status is tested first, so other codes do not use up the one close. The exchange keeps
      // a repeated status 6 from closing again.
      if (status.getStatusCode() == 6 && !closed.exchange(true)) session->close();
    }
    std::atomic<bool> closed{false};
  } closer;
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session(provider->openSession(context.params(), nullptr, &closer));
  try {
    session->logon(context.pinOrNull());
  } catch (GenericException* e) {
    delete e;  // the close may overtake the logon's confirmation
  }
  // close() inside the callback need not be finished when logon returns, so the check waits for
  // the session to be closed before opening it again.
  require(eventually([&] { return !session->isOpen(); }), "a close from a callback never ended");
  // Taken off before the second logon, which is then judged without this listener in play.
  session->removeStatusListener(&closer);
  session->open();
  session->logon(context.pinOrNull());
  require(session->isLoggedOn(), "not logged on after opening again");
}

// Lets go of an open token from a status callback of the open in progress, which waits for it.
class TokenDropper : public ISessionStatusListener {
 public:
  // The open may report a status before beginOpen has returned and its token has been stored, so
  // the callback waits for the token, up to 5000 sleeps of 1 ms. Once given is set, later
  // callbacks find no token and return without that wait.
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& /*status*/) override {
    IOpenToken* held = nullptr;
    for (int i = 0; i < 5000 && (held = token.exchange(nullptr)) == nullptr && !given; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (held == nullptr) return;
    // Set before cancel() and release(), so that a status reported during either call does not
    // wait for a token already taken.
    given = true;
    if (cancel) held->cancel();
    held->release();
  }
  std::atomic<IOpenToken*> token{nullptr};
  std::atomic<bool> given{false};
  bool cancel = false;
};

void tokenLetGoFromACallback(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  // It also has to exceed the five seconds of eventually(): a shorter timeout could end a blocked
  // open in time and let the check pass.
  provider->setDefaultTimeout(30000);  // a blocked open would wait this long
  // First releases the token alone, then cancels it and releases it, with a new dropper for each
  // case.
  for (const bool cancel : {false, true}) {
    TokenDropper dropper;
    dropper.cancel = cancel;
    // cancel is set beforehand because callbacks may run during beginOpen. The assignment itself
    // happens only after beginOpen returns, and that is the gap the dropper waits out.
    dropper.token = provider->beginOpen(context.params(), nullptr, &dropper);
    require(eventually([&] { return provider->getSessionCount() == 0; }),
            std::string("an open token ") + (cancel ? "cancelled and " : "") +
                "released from a callback of its open blocks the open");
  }
}

}  // namespace

// The checks have internal linkage, so this list is the only way to reach them: one that is not
// entered here never runs.
std::vector<Check> listenerChecks() {
  return {
      {"reference counts are exact from many threads", countsReferencesFromManyThreads},
      {"listeners register once; one removed during a delivery is not called for it",
       removalsTakeEffectAtOnce},
      {"a removal waits for the removed listener's callback in progress",
       removalWaitsForTheCallbackInProgress},
      {"open, logon, logoff, flush and request refuse on the worker",
       waitingOperationsRefuseOnTheWorker},
      {"a close from a callback ends, and the session opens again",
       closeFromACallbackThenOpenAgain},
      {"the last release may come from the session's own callback", lastReleaseFromACallback},
      {"an open token may be cancelled and released from its open's callbacks",
       tokenLetGoFromACallback},
      {"sessions release each other's last references from callbacks",
       sessionsReleaseEachOtherFromCallbacks},
      {"sessions remove each other's listeners from callbacks", sessionsRemoveEachOthersListeners},
  };
}

}  // namespace orvo::check
