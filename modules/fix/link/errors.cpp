#include "errors.h"

#include "connect.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link::detail {

std::unique_ptr<GenericException> communicationError(const std::string& text, int code) {
  return std::make_unique<CommunicationException>(text.c_str(), code);
}

std::unique_ptr<GenericException> authenticationError(const std::string& text, int code) {
  return std::make_unique<AuthenticationException>(text.c_str(), code);
}

std::string certificateProblems(int flags) {
  std::string words;
  auto add = [&](int flag, const char* text) {
    if ((flags & flag) == 0) return;
    if (!words.empty()) words += ", ";
    words += text;
  };
  add(SSLHostException::SECURE_FLAG_UNKNOWN_CA, "issued by an unknown authority");
  add(SSLHostException::SECURE_FLAG_WRONG_NAME, "for another name");
  add(SSLHostException::SECURE_FLAG_EXPIRED, "expired or not yet valid");
  add(SSLHostException::SECURE_FLAG_REVOKED, "revoked");
  add(SSLHostException::SECURE_FLAG_WRONG_USAGE, "not for server use");
  add(SSLHostException::SECURE_FLAG_OTHER, "not acceptable");
  return words;
}

std::unique_ptr<GenericException> socketError(const std::string& what, const std::error_code& e) {
  return communicationError(what + ": " + e.message(), e.value());
}

}  // namespace orvo::fix::link::detail

namespace orvo::fix::link {

// A pointer is caught by its static type, so each class must be thrown as itself; subclasses
// before their bases.
void throwAsItsClass(std::unique_ptr<GenericException> error) {
  GenericException* e = error.release();
  if (auto* x = dynamic_cast<SSLCommunicationException*>(e)) throw x;
  if (auto* x = dynamic_cast<CommunicationException*>(e)) throw x;
  if (auto* x = dynamic_cast<CCertificateAuthenticationException*>(e)) throw x;
  if (auto* x = dynamic_cast<AuthenticationException*>(e)) throw x;
  if (auto* x = dynamic_cast<SSLHostException*>(e)) throw x;
  if (auto* x = dynamic_cast<IllegalRequestException*>(e)) throw x;
  if (auto* x = dynamic_cast<SessionTimeoutException*>(e)) throw x;
  throw e;
}

}  // namespace orvo::fix::link
