// The structs behind the C interface's opaque handles, and the guard every entry point runs its
// work in, so that nothing the C++ library throws crosses into a C caller.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "orvo/fix/client.h"
#include "orvo/fix/dictionary.h"
#include "orvo/message.h"
#include "orvo/orvo_c.h"

namespace orvo::c {

// Settings are kept as session-file text, read again whole on each change, so that a set and a
// file line mean the same; the lines set go at the end of the [SESSION] section, over the file's.
struct Settings {
  std::string head = "[SESSION]\n";  // the file up to the end of its [SESSION] section
  std::string tail;                  // the rest of the file
  std::vector<std::pair<std::string, std::string>> lines;  // key lowered, "Key=Value"
  std::string url;
  std::string password;
  bool url_set = false;

  std::string text() const;
  // The settings as the client takes them; ClientError (settings) when they do not read.
  orvo::fix::ClientSettings read() const;
};

struct Message {
  std::unique_ptr<UniversalMessage> owned;  // a message the caller owns; null for a lent one
  const IFieldGroup* fields = nullptr;      // what get and set act on
  const IMessage* message = nullptr;        // null for a group entry
  const orvo::fix::Dictionary* dictionary = nullptr;  // for names; null: tags only
  bool writable = false;
  bool lent = false;  // a group entry or a callback's message: orvo_message_free leaves it
  Message* root = this;
  // The entries lent from this message (kept by the root), one handle per entry.
  std::map<const IFieldGroup*, std::unique_ptr<Message>> entries;
  std::map<const IField*, std::string> counts;  // a group's count as text, for field_at
};

struct Status {
  const orvo::fix::ClientStatus* status = nullptr;
};

// Records why the call failed for orvo_last_error and answers result.
int fail(int result, const std::string& why);

// Answers what a throw of any form the library uses comes to, recording its text.
int caught() noexcept;

// Runs work, answering its result, or caught()'s for whatever it throws.
template <class Work>
int guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return caught();
  }
}

// A copy of any implementation's message, as the caller's own.
std::unique_ptr<UniversalMessage> copy_of(const IMessage& message);

// The dictionary of a dialect name ("FIX.4.4", "FIX.5.0SP2", null for FIX.4.4); null if unknown.
const orvo::fix::Dictionary* dialect(const char* name) noexcept;

// A session: the façade's client, the callbacks set for it, and the queue of what arrived for a
// caller that receives instead of taking callbacks.
struct Session {
  std::unique_ptr<orvo::fix::Client> client;          // null once closed
  const orvo::fix::Dictionary* dictionary = nullptr;  // names in received messages
  // Set before logon, read on the session's thread afterwards.
  orvo_message_callback message_callback = nullptr;
  void* message_user = nullptr;
  orvo_status_callback status_callback = nullptr;
  void* status_user = nullptr;

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::unique_ptr<UniversalMessage>> queue;  // guarded by mutex
  bool ended = false;          // the session closed under the caller; guarded by mutex
  std::string ended_why;       // guarded by mutex
  std::string callback_error;  // the first unreported non-zero answer; guarded by mutex

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // The client goes first: closing it still calls back into the members below.
  ~Session() { client.reset(); }

  void message_arrived(const IMessage& message);
  void status_changed(const orvo::fix::ClientStatus& status);
  // Records a failure of a callback, for the next call to report.
  void callback_failed(const std::string& why);
};

// The handles of the C interface are these structs by another name: the C types stay incomplete,
// so that nothing of the layouts here is part of the interface.
inline Settings* in(orvo_settings* p) {
  return reinterpret_cast<Settings*>(p);
}
inline const Settings* in(const orvo_settings* p) {
  return reinterpret_cast<const Settings*>(p);
}
inline Message* in(orvo_message* p) {
  return reinterpret_cast<Message*>(p);
}
inline const Message* in(const orvo_message* p) {
  return reinterpret_cast<const Message*>(p);
}
inline const Status* in(const orvo_status* p) {
  return reinterpret_cast<const Status*>(p);
}
inline Session* in(orvo_session* p) {
  return reinterpret_cast<Session*>(p);
}
inline const Session* in(const orvo_session* p) {
  return reinterpret_cast<const Session*>(p);
}
inline orvo_settings* out(Settings* p) {
  return reinterpret_cast<orvo_settings*>(p);
}
inline orvo_message* out(Message* p) {
  return reinterpret_cast<orvo_message*>(p);
}
inline const orvo_message* out(const Message* p) {
  return reinterpret_cast<const orvo_message*>(p);
}
inline const orvo_status* out(const Status* p) {
  return reinterpret_cast<const orvo_status*>(p);
}
inline orvo_session* out(Session* p) {
  return reinterpret_cast<orvo_session*>(p);
}

}  // namespace orvo::c
