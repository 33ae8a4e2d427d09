// Checks of one session's operations: the status sequence, the state rules, settings, counters,
// flush, request, and reopening.
#include <cstring>

#include "check.h"

namespace orvo::check {
namespace {

void reportsTheStandardSequence(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  // Declared before the session, so it is destroyed after it and can still take statuses that
  // arrive while the session is being released.
  Recorder recorder;
  SessionRef session = openLoggedOn(*provider, context, &recorder, &recorder);
  require(session->isOpen() && session->isLoggedOn(), "not open and logged on after logon");
  session->logoff();
  require(!session->isLoggedOn(), "still logged on after logoff()");
  session->close();
  require(!session->isOpen(), "still open after close()");

  struct Step {
    int code;
    int messageId;
  };
  // Codes 11 and 6 share MSGCODE_CONNECTED, so the message code alone can't tell connected from
  // logged on; each step is therefore compared by both numbers.
  const Step expected[] = {
      {1, ISessionStatus::MSGCODE_CONNECTING},      {11, ISessionStatus::MSGCODE_CONNECTED},
      {12, ISessionStatus::MSGCODE_SENDINGREQUEST}, {6, ISessionStatus::MSGCODE_CONNECTED},
      {5, ISessionStatus::MSGCODE_DISCONNECTING},   {0, ISessionStatus::MSGCODE_NONE},
      {-1, ISessionStatus::MSGCODE_SESSNCLOSED},
  };
  const std::vector<Recorder::Status> seen = recorder.statuses();
  // The length is tested before the loop, which uses positions in seen to index expected. A
  // provider that leaves out 0 reports six codes and fails here with "[1 11 12 6 5 -1]" in the
  // message.
  require(recorder.codes().size() == std::size(expected),
          "statuses " + codeList(recorder.codes()) + ", expected 1 11 12 6 5 0 -1");
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::string step = "status " + std::to_string(seen[i].code);
    require(seen[i].code == expected[i].code,
            "statuses " + codeList(recorder.codes()) + ", expected 1 11 12 6 5 0 -1");
    require(seen[i].messageId == expected[i].messageId, step + " has another message code");
    require(seen[i].name == GenericSessionStatus::getStatusName(expected[i].code),
            step + " is named \"" + seen[i].name + "\"");
    // A very short password could turn up in ordinary status text by chance, as "on" does in
    // "connection", so only passwords of four or more characters are searched for. The default one
    // is long enough.
    if (context.password.size() >= 4) {
      require(seen[i].text.find(context.password) == std::string::npos,
              step + " quotes the password");
    }
  }
  require(session->getStatusCode() == -1, "getStatusCode() is not -1 after close()");
  // The status is also read through the object that getStatus fills in, which must agree with
  // getStatusCode() after the close.
  GenericSessionStatus latest;
  session->getStatus(latest);
  require(latest.getStatusCode() == -1, "getStatus() is not the latest status");
}

// Walks one session through closed, open and closed again without ever logging on. Calls that must
// throw are wrapped in thrownMessage; the repeated calls stand alone, because an exception from
// one of them reaches runOne and fails the check.
void refusesWhatItsStateForbids(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session(provider->createSession(context.params()));
  require(!session->isOpen() && !session->isLoggedOn(), "a new session is open");
  thrownMessage<SessionInactiveException>("SessionInactiveException",
                                          [&] { session->logon(context.pinOrNull()); });
  session->close();  // closed: nothing happens
  session->open();
  session->open();  // open: nothing happens
  // The session is open but not logged on, the one state that shows that send needs the logon and
  // not just the connection.
  thrownMessage<SessionInactiveException>("SessionInactiveException",
                                          [&] { session->send(UniversalMessage(nullptr, "0")); });
  session->logoff();  // not logged on: nothing happens
  session->close();
  session->close();
}

// The session is never opened, so the settings have to work without a connection.
void heartbeatIntervals(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session(provider->createSession(context.params()));
  session->setHeartbeatInterval(30);
  require(session->getHeartbeatInterval() == 30, "getHeartbeatInterval() is not what was set");
  thrownMessage<IllegalRequestException>("IllegalRequestException",
                                         [&] { session->setHeartbeatInterval(-1); });
  // A refusal must leave the old value in place: the interval goes from 30 through the refused -1
  // and is still 30.
  require(session->getHeartbeatInterval() == 30, "a refused interval changed the setting");
  session->setHeartbeatInterval(0);
  require(session->getHeartbeatInterval() == 0, "0 (heartbeats off) was not taken");
  session->setTimeout(1234);
  require(session->getTimeout() == 1234, "getTimeout() is not what was set");
}

void countersRestartAtOpen(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session = openLoggedOn(*provider, context, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) session->send(UniversalMessage(nullptr, "0"));  // heartbeats
  // The messages may still be queued when send returns, so the queue is emptied before the count
  // is read.
  require(session->flush(0), "flush(0) ran out of time");
  // At least 3 and not exactly 3, since other messages, such as those of the logon, may be counted
  // too.
  require(session->getSentCount() >= 3, "getSentCount() is below the messages sent");
  session->close();
  // Opened without logging on again, because messages exchanged by a logon could raise the
  // counters before they are read.
  session->open();
  require(session->getSentCount() == 0, "getSentCount() did not restart at open");
  require(session->getReceivedCount() == 0, "getReceivedCount() did not restart at open");
  require(session->getQueueSize() == 0, "getQueueSize() is not 0 on a new open");
}

// The first close and the two rounds each have to report -1 once, which makes 3. A lower count
// means a close that went unreported, a higher one a close reported twice.
void opensAgainAfterClose(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  Recorder recorder;
  SessionRef session = openLoggedOn(*provider, context, nullptr, &recorder);
  session->close();
  for (int round = 0; round < 2; ++round) {
    session->open();
    session->logon(context.pinOrNull());
    require(session->isLoggedOn(), "not logged on after opening again");
    session->close();
  }
  const std::vector<int> codes = recorder.codes();
  require(std::count(codes.begin(), codes.end(), -1) == 3, "statuses " + codeList(codes));
}

void flushWaitsAtMostItsTime(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session = openLoggedOn(*provider, context, nullptr, nullptr);
  // Set after the logon, so the shorter time applies to the flushes and not to logging on.
  session->setTimeout(2000);
  session->send(UniversalMessage(nullptr, "0"));
  const auto start = std::chrono::steady_clock::now();
  require(session->flush(0), "flush(0), the session's timeout, ran out on an idle session");
  session->flush(1);  // true or false, but in time
  // The first flush may take up to 2000 ms and the second 1 ms, so four seconds leaves about two
  // for a slow machine. The steady clock keeps a change of the system time from disturbing the
  // measurement.
  require(std::chrono::steady_clock::now() - start < std::chrono::seconds(4),
          "flush waited longer than its time");
}

void requestsEndInTime(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session = openLoggedOn(*provider, context, nullptr, nullptr);
  UniversalMessage question(nullptr, "1");  // a test request
  question.setValue("112", "orvo-check");
  // Without the capability, refusing is the only right answer and the check ends there. The lambda
  // deletes what request returns, so a reply given against the rules is not leaked.
  if (!provider->hasCapability(ITransportProvider::CAPABILITY_REQUEST_REPLY)) {
    thrownMessage<IllegalRequestException>("IllegalRequestException",
                                           [&] { delete session->request(question, 500); });
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    // The caller owns the reply, so it is held in a unique_ptr. Null is not a way to say that no
    // reply came; that is what the timeout exception is for.
    std::unique_ptr<IMessage> reply(session->request(question, 500));
    require(reply != nullptr, "request returned null");
  } catch (SessionTimeoutException* e) {
    delete e;  // no reply in time is the other allowed answer
  }
  // Measured for a reply and for a timeout alike. The limit is six times the 500 ms asked for, so
  // only a wait that ignores the timeout fails.
  require(std::chrono::steady_clock::now() - start < std::chrono::seconds(3),
          "request waited far longer than its timeout");
}

void unsupportedOperationsRefuse(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session = openLoggedOn(*provider, context, nullptr, nullptr);
  // Asked of all providers, with or without subscriptions: an identifier that was never handed out
  // must be refused.
  thrownMessage<IllegalRequestException>("IllegalRequestException",
                                         [&] { session->unsubscribe(-424242); });
  // subscribe is tried only where the capability is missing, and the refused call must not leave a
  // subscription in the count.
  if (!provider->hasCapability(ITransportProvider::CAPABILITY_SUBSCRIPTIONS)) {
    thrownMessage<IllegalRequestException>(
        "IllegalRequestException", [&] { session->subscribe(UniversalMessage(nullptr, "V")); });
    require(session->getSubscriptionCount() == 0, "subscriptions without the capability");
  }
  TradingSessionDesc out;
  // Indexes run from 0 to the count less one, so the count itself is the first invalid one; with
  // no trading sessions that is already index 0. Both bad indexes must give false, not an
  // exception.
  require(!session->getTradingSession(session->getTradingSessionCount(), out),
          "getTradingSession(count) is true");
  require(!session->getTradingSession(-1, out), "getTradingSession(-1) is true");
}

void openTokenHandsOutTheSession(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  TokenRef token(provider->beginOpen(context.params(), nullptr, nullptr));
  require(token != nullptr, "beginOpen returned null");
  // This wait has no practical limit of its own; if the opening never ends, the watchdog ends the
  // run.
  SessionRef session(token->waitForSession(0xFFFFFFFFul));
  require(session != nullptr && session->isOpen(), "waitForSession gave no open session");
  // The session is there by now, so a wait of 0 must still succeed. Each result goes into its own
  // SessionRef, as each wait hands out a reference to be released.
  SessionRef again(token->waitForSession(0));
  require(again.get() == session.get(), "a second wait gave another session");
  TokenRef cancelled(provider->beginOpen(context.params(), nullptr, nullptr));
  // The opening may or may not have finished when the cancel arrives; either way a later wait must
  // throw and not hand out a session.
  cancelled->cancel();
  thrownMessage<IllegalRequestException>("IllegalRequestException",
                                         [&] { cancelled->waitForSession(0); });
  // Cancelling twice has to be harmless, so an exception here fails the check.
  cancelled->cancel();
}

}  // namespace

// Run after the provider checks, in this order. Each check makes its own provider and session, so
// none depends on another and any of them can be run alone with --filter.
std::vector<Check> sessionChecks() {
  return {
      {"open, logon, logoff and close report the standard status sequence",
       reportsTheStandardSequence},
      {"logon needs an open session and send a logged-on one; repeats do nothing",
       refusesWhatItsStateForbids},
      {"heartbeat intervals and timeouts are kept; negative intervals refused", heartbeatIntervals},
      {"sent and received counters restart at each open", countersRestartAtOpen},
      {"a closed session opens and logs on again", opensAgainAfterClose},
      {"flush(0) waits the session's timeout at most", flushWaitsAtMostItsTime},
      {"request returns a reply or times out in time", requestsEndInTime},
      {"what a provider does not offer throws IllegalRequestException",
       unsupportedOperationsRefuse},
      {"beginOpen's token hands out the opened session; cancel refuses",
       openTokenHandsOutTheSession},
  };
}

}  // namespace orvo::check
