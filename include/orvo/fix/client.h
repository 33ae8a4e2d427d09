/// @file
/// A FIX client in a few lines: Client opens one FIX session through the FIX transport module
/// (found by itself, see <orvo/modules.h>), hands what arrives to callables, checks what it sends
/// against the dictionary of its FIX version, and closes when it goes.
///
/// @code
///   orvo::fix::ClientSettings settings;
///   settings.url = "FIX:127.0.0.1:9878";
///   settings.sender_comp_id = "CLIENT1";
///   settings.target_comp_id = "EXCH";
///   // or: orvo::fix::ClientSettings settings =
///   orvo::fix::ClientSettings::from_file("client.cfg");
///
///   orvo::fix::Client client(settings);
///   client.on_message([](const IMessage& m) { m.printState(std::cout); });
///   client.logon();
///   orvo::fix44::NewOrderSingle order;
///   order.set<orvo::fix44::ClOrdID>("1").set<orvo::fix44::Side>(orvo::fix44::Side::Buy);
///   client.send(order);   // ClientError naming what is missing: OrdType (40), TransactTime (60)
/// @endcode
///
/// Errors: every failure is a ClientError (a std::runtime_error) whose what() says what happened
/// and whose kind() tells failures apart; nothing is thrown by pointer and nothing is for the
/// caller to free.
/// Threads: the handlers are set before logon() and are called on the session's own thread, one
/// call at a time; send, request, subscribe and unsubscribe may be called from any thread,
/// handlers included. logon, logout and the destructor are not for a handler to call.
/// Ownership: the Client owns its session; the transport module stays loaded for the process.
/// The plug-in interfaces underneath (<orvo/transport.h>) remain for those who want them:
/// session() lends the session.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orvo/fix/export.h"
#include "orvo/message.h"

class ITransportSession;

namespace orvo::fix {

/// What a Client failure was.
enum class ClientErrorKind {
  settings,         ///< a setting is missing, malformed or unknown
  no_transport,     ///< the FIX transport module cannot be found or does not serve this library
  communication,    ///< the connection could not be made or broke
  authentication,   ///< the server refused the logon
  timeout,          ///< no answer in time
  not_logged_on,    ///< the session is not (or no longer) logged on
  invalid_message,  ///< a message lacks a required field or holds a value its field does not have
  refused,          ///< the transport refused the request
};

/// Thrown by Client and ClientSettings.
class ORVO_FIX_API ClientError : public std::runtime_error {
 public:
  ClientError(ClientErrorKind kind, const std::string& what);
  ClientErrorKind kind() const noexcept { return kind_; }

 private:
  ClientErrorKind kind_;
};

/// The settings of one session, as typed members. Passwords are never read from a file.
struct ORVO_FIX_API ClientSettings {
  std::string url;                       ///< "FIX:host:port"
  std::string sender_comp_id;            ///< SenderCompID 49, required
  std::string target_comp_id;            ///< TargetCompID 56, required
  std::string begin_string = "FIX.4.4";  ///< "FIX.4.2", "FIX.4.4" or "FIXT.1.1"
  std::string default_appl_ver_id;       ///< FIXT.1.1 only: "9" for FIX 5.0 SP2
  std::string username;                  ///< Username 553 of the Logon, empty for none
  std::string password;                  ///< Password 554, empty for none; never logged
  int heartbeat_seconds = 30;
  std::chrono::milliseconds timeout{10000};  ///< every wait: connect, logon, request
  bool reset_on_logon = false;               ///< ResetSeqNumFlag 141 on the Logon
  bool reconnect = false;                    ///< a lost connection is restored
  bool secure = false;                       ///< TLS
  std::string ca_file;                       ///< PEM certificate authorities; empty: the system's
  bool verify_server = true;                 ///< false connects to a server whose certificate fails
  std::string store_directory;               ///< empty: the message store lives in memory only
  std::string log_directory;                 ///< empty: no message log
  bool check_messages = true;                ///< send checks required fields and enumerations first

  /// Reads a QuickFIX-style session file: a [DEFAULT] section and one [SESSION] section of
  /// Key=Value lines, '#' starting a comment. Keys are case-insensitive:
  /// @code
  ///   BeginString SenderCompID TargetCompID SocketConnectHost SocketConnectPort HeartBtInt
  ///   ResetOnLogon ReconnectInterval (seconds; sets reconnect) FileStorePath FileLogPath
  ///   Username DefaultApplVerID SocketUseSSL CertificationAuthoritiesFile VerifyServer
  ///   Timeout (milliseconds) CheckMessages ConnectionType (initiator only)
  ///   StartTime EndTime UseDataDictionary DataDictionary SocketNodelay (read, no effect here)
  /// @endcode
  /// Y/N values are Y or N. Throws ClientError (settings) naming the file and line: for an
  /// unknown key with the nearest known one ("client.cfg:4: unknown key HeartBeatInt (did you
  /// mean HeartBtInt?)"), a Password key (passwords stay out of files: set password from the
  /// environment), a malformed number or flag, a second [SESSION], a file that cannot be read.
  static ClientSettings from_file(const std::string& path);
  /// The same for the text of such a file; origin names it in messages.
  static ClientSettings from_text(std::string_view text, std::string_view origin = "settings");
};

/// A status change of the session, as the handler sees it.
struct ClientStatus {
  int code = 0;       ///< the transport's status code (transport.md): 6 logged on, -1 closed, ...
  std::string name;   ///< "LOGGED_IN", "DISCONNECTED", ...
  std::string error;  ///< what went wrong, for a failure; empty otherwise
};

/// One FIX session. Construction finds the transport and checks the settings (ClientError);
/// logon() connects and logs on; the destructor logs out and closes.
class ORVO_FIX_API Client {
 public:
  using MessageHandler = std::function<void(const IMessage&)>;
  using StatusHandler = std::function<void(const ClientStatus&)>;

  explicit Client(ClientSettings settings);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// Each application message that arrives; set before logon().
  void on_message(MessageHandler handler);
  /// Each status change; set before logon().
  void on_status(StatusHandler handler);

  /// Connects and logs on, waiting at most the settings' timeout for each.
  void logon();
  /// Logs out, waiting for the server's answer; the session can log on again.
  void logout();
  bool logged_on() const;

  /// Checks that message has its type's required fields (unless check_messages is off; see
  /// MessageChecker for values too), then numbers, stores and sends it. The session fills the
  /// header (49, 56, 34, 52).
  void send(const IMessage& message);
  /// Sends and waits for the first message that names it (an order's ClOrdID, a market data
  /// request's MDReqID, ...); that reply goes to the caller, not to the handler.
  std::unique_ptr<IMessage> request(const IMessage& message);
  /// Sends a MarketDataRequest that subscribes; returns the subscription's number.
  long subscribe(const IMessage& request);
  /// Ends a subscription: the same request goes out again with SubscriptionRequestType 2.
  void unsubscribe(long subscription);

  /// The settings this client was made with.
  const ClientSettings& settings() const noexcept;
  /// The plug-in session underneath, lent: valid while the Client lives.
  ITransportSession& session();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvo::fix
