// The FIX session settings of one transport session, read from its ConParams and checked.
//
// Host, port, uid and password are ConParams' own fields; everything FIX-specific comes from
// optional parameters named by the constants below (docs/fix-transport.md lists them with their
// defaults). readSettings throws IllegalRequestException* naming the first setting it cannot work
// with; no text it makes ever holds a password.
//
// Ownership: a Settings value owns copies of everything it holds.
// Threads: a value; copies are independent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <orvo/fix/decode_options.h>
#include <orvo/fix/dictionary.h>
#include <orvo/fix/transport_settings.h>

class ConParams;

namespace orvo::fix::transport {

// The names of the settings are the clients' too: orvo/fix/transport_settings.h.
using namespace orvo::fix::settings;

// The port a FIX URL without one connects to (the port IANA registers for FIX is none; 9878 is
// the one this transport documents).
inline constexpr int kDefaultPort = 9878;

struct Settings {
  std::string beginString = "FIX.4.4";
  std::string defaultApplVerId;  // FIXT.1.1 only: DefaultApplVerID 1137 of the Logon
  // A venue's dictionaries, read from FIX_DICTIONARY (and over FIXT.1.1 FIX_TRANSPORT_DICTIONARY);
  // empty ones (no BeginString) stand for the built-ins.
  orvo::fix::Dictionary application;
  orvo::fix::Dictionary session;
  // What decoding does with what the dictionaries do not know (FIX_REFUSE_UNKNOWN_FIELDS, ...).
  orvo::fix::DecodeOptions decoding;
  std::string senderCompId;
  std::string targetCompId;
  std::string username;  // Username 553, empty for none
  std::string password;  // Password 554, empty for none; never copied into any text
  int heartbeatSeconds = 30;
  bool resetOnLogon = false;
  std::string storeDirectory;  // empty: the store lives in memory only
  std::string logDirectory;    // empty: no message log
  bool logNames = false;       // the log writes each message's named form too
  std::chrono::milliseconds logonTimeout{10000};
  bool reconnect = false;
  std::chrono::milliseconds reconnectMinDelay{100};
  std::chrono::milliseconds reconnectMaxDelay{5000};
  int reconnectAttempts = 0;  // 0: without limit
  // A gap in the server's numbers: its ResendRequest is repeated every resendRetry, and the
  // session is closed when it stays unfilled for gapTimeout or holds more than gapMaxMessages
  // or gapMaxBytes above it.
  std::chrono::milliseconds resendRetry{5000};
  std::chrono::milliseconds gapTimeout{30000};
  std::size_t gapMaxMessages = 10000;
  std::size_t gapMaxBytes = 16 * 1024 * 1024;
  // A gap still unfilled after gapTimeout resets both sides' numbers instead of closing.
  bool gapReset = false;
  // The provider's I/O threads, which every session shares; the first session's value counts.
  int ioThreads = 1;

  // The name that the store and log files of this session start with.
  std::string fileStem() const;
};

// True when provider names this transport ("FIX", in any case).
bool namesFixProvider(const char* provider);

// The settings of params. Throws IllegalRequestException* naming the setting that is missing or
// malformed.
Settings readSettings(const ConParams& params);

}  // namespace orvo::fix::transport
