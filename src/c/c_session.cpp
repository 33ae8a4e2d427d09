// FIX sessions through the C interface, over the client façade.
#include <chrono>
#include <string>

#include "c/c_handles.h"

using orvo::c::Message;
using orvo::c::Session;

using orvo::c::fail;
using orvo::c::guarded;

void Session::callback_failed(const std::string& why) {
  const std::lock_guard<std::mutex> lock(mutex);
  if (callback_error.empty()) callback_error = why;
}

void Session::message_arrived(const IMessage& message) {
  try {
    if (message_callback == nullptr) {
      std::unique_ptr<UniversalMessage> copy = orvo::c::copy_of(message);
      const std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(std::move(copy));
      arrived.notify_all();
      return;
    }
    Message lent;
    lent.fields = lent.message = &message;
    lent.dictionary = dictionary;
    lent.lent = true;
    const int answer = message_callback(message_user, orvo::c::out(&lent));
    if (answer != 0) {
      callback_failed("the message callback returned " + std::to_string(answer));
    }
  } catch (...) {
    orvo::c::caught();
    callback_failed(std::string("a message was lost: ") + orvo_last_error());
  }
}

void Session::status_changed(const orvo::fix::ClientStatus& status) {
  constexpr int kClosed = -1;
  try {
    if (status.code == kClosed) {
      const std::lock_guard<std::mutex> lock(mutex);
      ended = true;
      ended_why = status.error;
      arrived.notify_all();
    }
    if (status_callback == nullptr) return;
    Status lent;
    lent.status = &status;
    const int answer = status_callback(status_user, orvo::c::out(&lent));
    if (answer != 0) callback_failed("the status callback returned " + std::to_string(answer));
  } catch (...) {
    orvo::c::caught();
    callback_failed(orvo_last_error());
  }
}

namespace {

// What every call on a session checks first: that there is one, that it is open, and that no
// callback failed since the last call.
int ready(Session* session, bool report_callbacks = true) {
  if (session == nullptr) return fail(ORVO_ERROR_ARGUMENT, "no session (null)");
  if (!session->client) return fail(ORVO_ERROR_CLOSED, "the session is closed");
  if (!report_callbacks) return ORVO_OK;
  std::string why;
  {
    const std::lock_guard<std::mutex> lock(session->mutex);
    why.swap(session->callback_error);
  }
  return why.empty() ? static_cast<int>(ORVO_OK) : fail(ORVO_ERROR_CALLBACK, why);
}

Message* owned_message(std::unique_ptr<UniversalMessage> message,
                       const orvo::fix::Dictionary* dictionary) {
  auto handle = std::make_unique<Message>();
  handle->owned = std::move(message);
  handle->fields = handle->message = handle->owned.get();
  handle->dictionary = dictionary;
  handle->writable = true;
  return handle.release();
}

}  // namespace

extern "C" {

int ORVO_C_CALL orvo_session_new(const orvo_settings* c_settings, orvo_session** out) {
  const auto* settings = orvo::c::in(c_settings);
  return guarded([&] {
    if (settings == nullptr || out == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_session_new needs settings and a place");
    }
    *out = nullptr;
    auto session = std::make_unique<Session>();
    session->client = std::make_unique<orvo::fix::Client>(settings->read());
    const orvo::fix::ClientSettings& s = session->client->settings();
    session->dictionary = s.begin_string == "FIXT.1.1"
                              ? orvo::fix::Dictionary::builtin_application(
                                    s.default_appl_ver_id.empty() ? "9" : s.default_appl_ver_id)
                              : orvo::fix::Dictionary::builtin(s.begin_string);
    Session* self = session.get();
    session->client->on_message([self](const IMessage& m) { self->message_arrived(m); });
    session->client->on_status(
        [self](const orvo::fix::ClientStatus& s) { self->status_changed(s); });
    *out = orvo::c::out(session.release());
    return static_cast<int>(ORVO_OK);
  });
}

void ORVO_C_CALL orvo_session_free(orvo_session* c_session) {
  auto* session = orvo::c::in(c_session);
  try {
    delete session;
  } catch (...) {
    orvo::c::caught();  // the client's destructor swallows what closing throws; this is a guard
  }
}

int ORVO_C_CALL orvo_session_on_message(orvo_session* c_session, orvo_message_callback callback,
                                        void* user) {
  auto* session = orvo::c::in(c_session);
  const int result = ready(session, false);
  if (result != ORVO_OK) return result;
  session->message_callback = callback;
  session->message_user = user;
  return ORVO_OK;
}

int ORVO_C_CALL orvo_session_on_status(orvo_session* c_session, orvo_status_callback callback,
                                       void* user) {
  auto* session = orvo::c::in(c_session);
  const int result = ready(session, false);
  if (result != ORVO_OK) return result;
  session->status_callback = callback;
  session->status_user = user;
  return ORVO_OK;
}

int ORVO_C_CALL orvo_session_logon(orvo_session* c_session) {
  auto* session = orvo::c::in(c_session);
  return guarded([&] {
    const int result = ready(session, false);
    if (result != ORVO_OK) return result;
    {
      const std::lock_guard<std::mutex> lock(session->mutex);
      session->ended = false;
      session->ended_why.clear();
    }
    session->client->logon();
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_session_logout(orvo_session* c_session) {
  auto* session = orvo::c::in(c_session);
  return guarded([&] {
    const int result = ready(session);
    if (result != ORVO_OK) return result;
    session->client->logout();
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_session_close(orvo_session* c_session) {
  auto* session = orvo::c::in(c_session);
  return guarded([&] {
    const int result = ready(session, false);
    if (result != ORVO_OK) return result;
    session->client.reset();  // logs out, closes; the session's thread has ended after this
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_session_logged_on(const orvo_session* c_session) {
  const auto* session = orvo::c::in(c_session);
  return session != nullptr && session->client && session->client->logged_on() ? 1 : 0;
}

int ORVO_C_CALL orvo_session_send(orvo_session* c_session, const orvo_message* c_message) {
  auto* session = orvo::c::in(c_session);
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    const int result = ready(session);
    if (result != ORVO_OK) return result;
    if (message == nullptr || message->message == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_session_send needs a whole message");
    }
    session->client->send(*message->message);
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_session_request(orvo_session* c_session, const orvo_message* c_message,
                                     orvo_message** out) {
  auto* session = orvo::c::in(c_session);
  const auto* message = orvo::c::in(c_message);
  return guarded([&] {
    const int result = ready(session);
    if (result != ORVO_OK) return result;
    if (message == nullptr || message->message == nullptr || out == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_session_request needs a whole message and a place");
    }
    *out = nullptr;
    std::unique_ptr<IMessage> reply = session->client->request(*message->message);
    *out = orvo::c::out(owned_message(orvo::c::copy_of(*reply), session->dictionary));
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_session_receive(orvo_session* c_session, int timeout_ms, orvo_message** out) {
  auto* session = orvo::c::in(c_session);
  return guarded([&] {
    if (session == nullptr || out == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_session_receive needs a session and a place");
    }
    *out = nullptr;
    if (session->message_callback != nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "this session hands messages to its callback");
    }
    std::unique_lock<std::mutex> lock(session->mutex);
    if (!session->callback_error.empty()) {
      std::string why;
      why.swap(session->callback_error);
      return fail(ORVO_ERROR_CALLBACK, why);
    }
    const bool open = static_cast<bool>(session->client);
    session->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0),
                              [&] { return !session->queue.empty() || session->ended || !open; });
    if (!session->queue.empty()) {
      std::unique_ptr<UniversalMessage> next = std::move(session->queue.front());
      session->queue.pop_front();
      lock.unlock();
      *out = orvo::c::out(owned_message(std::move(next), session->dictionary));
      return static_cast<int>(ORVO_OK);
    }
    if (!open) return fail(ORVO_ERROR_CLOSED, "the session is closed");
    if (session->ended) {
      return fail(
          ORVO_ERROR_NOT_LOGGED_ON,
          "the session closed" + (session->ended_why.empty() ? "" : ": " + session->ended_why));
    }
    return fail(ORVO_ERROR_TIMEOUT,
                "no message within " + std::to_string(timeout_ms > 0 ? timeout_ms : 0) + " ms");
  });
}

int ORVO_C_CALL orvo_session_subscribe(orvo_session* c_session, const orvo_message* c_request,
                                       long* subscription) {
  auto* session = orvo::c::in(c_session);
  const auto* request = orvo::c::in(c_request);
  return guarded([&] {
    const int result = ready(session);
    if (result != ORVO_OK) return result;
    if (request == nullptr || request->message == nullptr || subscription == nullptr) {
      return fail(ORVO_ERROR_ARGUMENT, "orvo_session_subscribe needs a request and a place");
    }
    *subscription = session->client->subscribe(*request->message);
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_session_unsubscribe(orvo_session* c_session, long subscription) {
  auto* session = orvo::c::in(c_session);
  return guarded([&] {
    const int result = ready(session);
    if (result != ORVO_OK) return result;
    session->client->unsubscribe(subscription);
    return static_cast<int>(ORVO_OK);
  });
}

int ORVO_C_CALL orvo_status_code(const orvo_status* c_status) {
  const auto* status = orvo::c::in(c_status);
  return status != nullptr ? status->status->code : 0;
}

const char* ORVO_C_CALL orvo_status_name(const orvo_status* c_status) {
  const auto* status = orvo::c::in(c_status);
  return status != nullptr ? status->status->name.c_str() : "";
}

const char* ORVO_C_CALL orvo_status_error(const orvo_status* c_status) {
  const auto* status = orvo::c::in(c_status);
  return status != nullptr ? status->status->error.c_str() : "";
}

}  // extern "C"
