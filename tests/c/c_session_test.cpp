// Sessions through the C interface against the QuickFIX exchange simulator: trading with the
// receive queue and with callbacks (on the session's thread while the test's thread sends), and
// the failures a C caller must be told about: a refused logon, a closed session, a message that
// is not sent, a callback that answers an error.
#include <gtest/gtest.h>
#include <orvo/orvo_c.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "fix/transport/simulator_process.h"

namespace {

using orvo::fix::transport::test::SimulatorProcess;

struct FreeSession {
  void operator()(orvo_session* s) const { orvo_session_free(s); }
};
using Session = std::unique_ptr<orvo_session, FreeSession>;
struct FreeMessage {
  void operator()(orvo_message* m) const { orvo_message_free(m); }
};
using Message = std::unique_ptr<orvo_message, FreeMessage>;

Session open(const SimulatorProcess& simulator, const char* sender = "CLIENT") {
  orvo_settings* settings = orvo_settings_new();
  EXPECT_EQ(orvo_settings_set(settings, "Url", simulator.url().c_str()), ORVO_OK);
  EXPECT_EQ(orvo_settings_set(settings, "SenderCompID", sender), ORVO_OK);
  EXPECT_EQ(orvo_settings_set(settings, "TargetCompID", "EXCH"), ORVO_OK);
  EXPECT_EQ(orvo_settings_set(settings, "Timeout", "5000"), ORVO_OK);
  orvo_session* session = nullptr;
  EXPECT_EQ(orvo_session_new(settings, &session), ORVO_OK) << orvo_last_error();
  orvo_settings_free(settings);
  return Session(session);
}

Message order(const std::string& id, const char* price = "1.25") {
  orvo_message* m = nullptr;
  EXPECT_EQ(orvo_message_new("FIX.4.4", "NewOrderSingle", &m), ORVO_OK);
  const char* const fields[][2] = {{"ClOrdID", id.c_str()},
                                   {"Symbol", "EUR/USD"},
                                   {"Side", "1"},
                                   {"OrdType", "2"},
                                   {"OrderQty", "1000"},
                                   {"Price", price},
                                   {"TransactTime", "20260101-00:00:00.000"}};
  for (const auto& f : fields) EXPECT_EQ(orvo_message_set(m, f[0], f[1]), ORVO_OK);
  return Message(m);
}

bool field_is(const orvo_message* m, const char* field, const char* expected) {
  const char* value = nullptr;
  return orvo_message_get(m, field, &value) == ORVO_OK && std::string(value) == expected;
}

// Takes queued messages until the fill of id; false when none comes.
bool received_fill(orvo_session* session, const std::string& id) {
  for (;;) {
    orvo_message* raw = nullptr;
    if (orvo_session_receive(session, 5000, &raw) != ORVO_OK) return false;
    const Message m(raw);
    if (field_is(m.get(), "ClOrdID", id.c_str()) && field_is(m.get(), "OrdStatus", "2")) {
      return true;
    }
  }
}

TEST(CSession, TradesThroughTheReceiveQueueAndTellsAClosedSession) {
  const SimulatorProcess simulator({});
  const Session session = open(simulator);
  ASSERT_EQ(orvo_session_logon(session.get()), ORVO_OK) << orvo_last_error();
  EXPECT_EQ(orvo_session_logged_on(session.get()), 1);
  for (const char* id : {"q1", "q2", "q3"}) {
    ASSERT_EQ(orvo_session_send(session.get(), order(id).get()), ORVO_OK) << orvo_last_error();
    EXPECT_TRUE(received_fill(session.get(), id)) << id << ": " << orvo_last_error();
  }
  // request() takes the first reply naming the order; it reaches the caller, not the queue.
  orvo_message* reply = nullptr;
  ASSERT_EQ(orvo_session_request(session.get(), order("q4").get(), &reply), ORVO_OK)
      << orvo_last_error();
  EXPECT_STREQ(orvo_message_type(reply), "8");
  EXPECT_TRUE(field_is(reply, "ClOrdID", "q4"));
  orvo_message_free(reply);

  // Not sent: the façade names what the dictionary requires.
  Message partial = order("q5");
  ASSERT_EQ(orvo_message_remove(partial.get(), "Side"), ORVO_OK);
  EXPECT_EQ(orvo_session_send(session.get(), partial.get()), ORVO_ERROR_INVALID_MESSAGE);
  EXPECT_NE(std::string(orvo_last_error()).find("Side"), std::string::npos) << orvo_last_error();

  ASSERT_EQ(orvo_session_logout(session.get()), ORVO_OK) << orvo_last_error();
  EXPECT_EQ(orvo_session_logged_on(session.get()), 0);
  EXPECT_EQ(orvo_session_send(session.get(), order("q6").get()), ORVO_ERROR_NOT_LOGGED_ON);
  ASSERT_EQ(orvo_session_close(session.get()), ORVO_OK);
  for (int result : {orvo_session_send(session.get(), order("q7").get()),
                     orvo_session_logon(session.get()), orvo_session_close(session.get())}) {
    EXPECT_EQ(result, ORVO_ERROR_CLOSED);
  }
  // What was queued stays to be taken; then the queue tells it is closed.
  orvo_message* rest = nullptr;
  int result = ORVO_OK;
  while ((result = orvo_session_receive(session.get(), 0, &rest)) == ORVO_OK) {
    orvo_message_free(rest);
  }
  EXPECT_EQ(result, ORVO_ERROR_CLOSED);
}

TEST(CSession, ARefusedLogonSaysWhy) {
  const SimulatorProcess simulator({"--user", "alice"});
  const Session session = open(simulator);
  EXPECT_EQ(orvo_session_logon(session.get()), ORVO_ERROR_AUTHENTICATION) << orvo_last_error();
  EXPECT_NE(std::string(orvo_last_error()).find("logon"), std::string::npos) << orvo_last_error();
  EXPECT_EQ(orvo_session_logged_on(session.get()), 0);

  const SimulatorProcess nobody_there({});
  Session unreachable = open(nobody_there);
  const_cast<SimulatorProcess&>(nobody_there).stop();
  EXPECT_EQ(orvo_session_logon(unreachable.get()), ORVO_ERROR_COMMUNICATION) << orvo_last_error();
  EXPECT_NE(std::string(orvo_last_error()).find("cannot connect"), std::string::npos)
      << orvo_last_error();
}

// What the callbacks saw, filled on the session's thread.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> filled;
  std::set<std::string> statuses;
  std::atomic<int> answer{0};  // what the message callback returns
};

int ORVO_C_CALL on_message(void* user, const orvo_message* message) {
  Seen& seen = *static_cast<Seen*>(user);
  const char* id = nullptr;
  if (field_is(message, "OrdStatus", "2") && orvo_message_get(message, "ClOrdID", &id) == ORVO_OK) {
    const std::lock_guard<std::mutex> lock(seen.mutex);
    seen.filled.insert(id);
    seen.changed.notify_all();
  }
  // A message lent to a callback is read-only.
  EXPECT_EQ(orvo_message_set(const_cast<orvo_message*>(message), "58", "x"), ORVO_ERROR_ARGUMENT);
  return seen.answer.load();
}

int ORVO_C_CALL on_status(void* user, const orvo_status* status) {
  Seen& seen = *static_cast<Seen*>(user);
  const std::lock_guard<std::mutex> lock(seen.mutex);
  seen.statuses.insert(orvo_status_name(status));
  EXPECT_NE(orvo_status_error(status), nullptr);
  return orvo_status_code(status) == -1 ? 3 : 0;  // a failing status callback, at the close
}

TEST(CSession, CallbacksRunOnTheSessionThreadAndTheirErrorsReachTheNextCall) {
  Seen seen;  // outlives the session, whose close still calls back
  const SimulatorProcess simulator({});
  const Session session = open(simulator);
  ASSERT_EQ(orvo_session_on_message(session.get(), on_message, &seen), ORVO_OK);
  ASSERT_EQ(orvo_session_on_status(session.get(), on_status, &seen), ORVO_OK);
  ASSERT_EQ(orvo_session_logon(session.get()), ORVO_OK) << orvo_last_error();
  orvo_message* none = nullptr;
  EXPECT_EQ(orvo_session_receive(session.get(), 0, &none), ORVO_ERROR_ARGUMENT)
      << "a session with a message callback has no queue";

  // Two threads send at once while the session's thread calls back.
  const auto send_some = [&](const char* prefix) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(orvo_session_send(session.get(), order(prefix + std::to_string(i)).get()), ORVO_OK)
          << orvo_last_error();
    }
  };
  std::thread other(send_some, "b");
  send_some("a");
  other.join();
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    EXPECT_TRUE(seen.changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return seen.filled.size() == 20;
    })) << seen.filled.size();
    EXPECT_EQ(seen.statuses.count("Logged In"), 1u) << ::testing::PrintToString(seen.statuses);
  }

  seen.answer = 7;
  ASSERT_EQ(orvo_session_send(session.get(), order("c1").get()), ORVO_OK);
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    seen.changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.filled.count("c1"); });
  }
  EXPECT_EQ(orvo_session_send(session.get(), order("c2").get()), ORVO_ERROR_CALLBACK);
  EXPECT_NE(std::string(orvo_last_error()).find("returned 7"), std::string::npos)
      << orvo_last_error();
  seen.answer = 0;
  EXPECT_EQ(orvo_session_logout(session.get()), ORVO_OK) << "reported once only";
}

}  // namespace
