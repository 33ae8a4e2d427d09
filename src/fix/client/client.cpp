#include "orvo/fix/client.h"

#include <optional>
#include <utility>

#include "fix/client/transport_module.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "orvo/fix/check.h"
#include "orvo/fix/dictionary.h"
#include "orvo/status.h"
#include "orvo/transport.h"

namespace orvo::fix {
namespace {

ClientErrorKind kindOf(const GenericException& e) {
  if (dynamic_cast<const AuthenticationException*>(&e) != nullptr) {
    return ClientErrorKind::authentication;
  }
  if (dynamic_cast<const SessionTimeoutException*>(&e) != nullptr) return ClientErrorKind::timeout;
  if (dynamic_cast<const SessionInactiveException*>(&e) != nullptr) {
    return ClientErrorKind::not_logged_on;
  }
  if (dynamic_cast<const IllegalRequestException*>(&e) != nullptr) return ClientErrorKind::refused;
  return ClientErrorKind::communication;
}

// Runs a call into the plug-in interfaces; what they throw by pointer becomes a ClientError.
template <class Call>
auto translated(const char* what, Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (GenericException* e) {
    const std::unique_ptr<GenericException> owned(e);
    const char* message = e->getMessage();
    throw ClientError(kindOf(*e),
                      std::string(what) + ": " + (message != nullptr ? message : "failed"));
  }
}

struct ReleaseSession {
  void operator()(ITransportSession* session) const { session->release(); }
};

ConParams connectionOf(const ClientSettings& s) {
  if (s.url.empty()) throw ClientError(ClientErrorKind::settings, "the settings name no url");
  if (s.sender_comp_id.empty() || s.target_comp_id.empty()) {
    throw ClientError(ClientErrorKind::settings,
                      "the settings need sender_comp_id and target_comp_id");
  }
  ConParams params;
  translated("the url", [&] { params.setUrl(s.url.c_str(), s.secure, nullptr); });
  const auto option = [&](const char* name, const std::string& value) {
    if (!value.empty()) params.setOptionalParameter(name, value.c_str());
  };
  option("FIX_SENDER_COMP_ID", s.sender_comp_id);
  option("FIX_TARGET_COMP_ID", s.target_comp_id);
  option("FIX_BEGIN_STRING", s.begin_string);
  option("FIX_DEFAULT_APPL_VER_ID", s.default_appl_ver_id);
  option("FIX_HEARTBEAT_INTERVAL", std::to_string(s.heartbeat_seconds));
  option("FIX_RESET_ON_LOGON", s.reset_on_logon ? "Y" : "N");
  option("FIX_RECONNECT", s.reconnect ? "Y" : "N");
  option("FIX_STORE_DIR", s.store_directory);
  option("FIX_LOG_DIR", s.log_directory);
  if (!s.username.empty()) params.setUid(s.username.c_str());
  if (!s.password.empty()) params.setUpwd(s.password.c_str());
  if (!s.ca_file.empty()) params.setCAInfoFilePath(s.ca_file.c_str());
  if (!s.verify_server) params.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "N");
  return params;
}

}  // namespace

ClientError::ClientError(ClientErrorKind kind, const std::string& what)
    : std::runtime_error(what), kind_(kind) {}

// The listener the session calls; it passes each call on to the handlers.
struct Client::State : IMessageListener, ISessionStatusListener {
  ClientSettings settings;
  std::unique_ptr<ITransportProvider> provider;
  std::unique_ptr<ITransportSession, ReleaseSession> session;
  ConParams params;
  std::optional<MessageChecker> checker;  // what send checks with; empty: no check
  MessageHandler onMessageHandler;
  StatusHandler onStatusHandler;

  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    if (onMessageHandler) onMessageHandler(message);
  }
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    if (!onStatusHandler) return;
    ClientStatus seen;
    seen.code = status.getStatusCode();
    const char* name = status.getStatusName();
    seen.name = name != nullptr ? name : "";
    if (const GenericException* error = status.getErrorException()) {
      const char* text = error->getMessage();
      seen.error = text != nullptr ? text : "failed";
    }
    onStatusHandler(seen);
  }
};

Client::Client(ClientSettings settings) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.settings = std::move(settings);
  s.params = connectionOf(s.settings);
  std::string why;
  s.provider.reset(detail::openFixTransport(why));
  if (!s.provider) throw ClientError(ClientErrorKind::no_transport, why);
  translated("the settings", [&] { s.provider->checkParams(s.params); });
  if (s.settings.timeout.count() <= 0) {
    throw ClientError(ClientErrorKind::settings, "the timeout must be at least 1 ms");
  }
  s.provider->setDefaultTimeout(static_cast<unsigned long>(s.settings.timeout.count()));
  if (s.settings.check_messages) {
    // A FIXT.1.1 session carries the application messages of its DefaultApplVerID.
    const Dictionary* dictionary =
        s.settings.begin_string == "FIXT.1.1"
            ? Dictionary::builtin_application(
                  s.settings.default_appl_ver_id.empty() ? "9" : s.settings.default_appl_ver_id)
            : Dictionary::builtin(s.settings.begin_string);
    if (dictionary != nullptr) s.checker.emplace(*dictionary);
  }
}

Client::~Client() {
  if (!state_->session) return;
  try {
    if (state_->session->isLoggedOn()) state_->session->logoff();
  } catch (GenericException* e) {
    delete e;  // closing goes on without the server's answer
  }
  try {
    state_->session->close();
  } catch (GenericException* e) {
    delete e;
  }
  state_->session.reset();
}

void Client::on_message(MessageHandler handler) {
  state_->onMessageHandler = std::move(handler);
}

void Client::on_status(StatusHandler handler) {
  state_->onStatusHandler = std::move(handler);
}

void Client::logon() {
  State& s = *state_;
  if (!s.session || !s.session->isOpen()) {
    s.session.reset();
    const std::string what = "cannot connect to " + s.settings.url;
    s.session.reset(
        translated(what.c_str(), [&] { return s.provider->openSession(s.params, &s, &s); }));
  }
  translated("the logon failed", [&] { s.session->logon(nullptr); });
}

void Client::logout() {
  if (!state_->session) return;
  translated("the logout failed", [&] { state_->session->logoff(); });
}

bool Client::logged_on() const {
  return state_->session && state_->session->isLoggedOn();
}

ITransportSession& Client::session() {
  if (!state_->session) {
    throw ClientError(ClientErrorKind::not_logged_on, "the client has not logged on yet");
  }
  return *state_->session;
}

const ClientSettings& Client::settings() const noexcept {
  return state_->settings;
}

namespace {

void checkBeforeSending(const std::optional<MessageChecker>& checker, const IMessage& message) {
  if (!checker) return;
  // Required fields only: a message built of the typed vocabulary's named values has those right.
  CheckOptions options;
  options.values = false;
  const std::vector<FieldProblem> problems = checker->check(message, options);
  if (problems.empty()) return;
  std::string text = "the message was not sent: " + problems.front().text;
  if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
  throw ClientError(ClientErrorKind::invalid_message, text);
}

}  // namespace

void Client::send(const IMessage& message) {
  checkBeforeSending(state_->checker, message);
  translated("the message was not sent", [&] { session().send(message); });
}

std::unique_ptr<IMessage> Client::request(const IMessage& message) {
  checkBeforeSending(state_->checker, message);
  return std::unique_ptr<IMessage>(
      translated("the request failed", [&] { return session().request(message, 0); }));
}

long Client::subscribe(const IMessage& request) {
  checkBeforeSending(state_->checker, request);
  return translated("the subscription failed", [&] { return session().subscribe(request); });
}

void Client::unsubscribe(long subscription) {
  translated("the unsubscribe failed", [&] { session().unsubscribe(subscription); });
}

}  // namespace orvo::fix
