// The exceptions this layer reports, built in one place so that every text names its hop the
// same way. None of them ever carries a password.
#pragma once

#include <memory>
#include <string>
#include <system_error>

class GenericException;

namespace orvo::fix::link::detail {

std::unique_ptr<GenericException> communicationError(const std::string& text, int code);
std::unique_ptr<GenericException> authenticationError(const std::string& text, int code);
/// What SSLHostException::SecureFlags say about a certificate: "issued by an unknown authority,
/// expired or not yet valid".
std::string certificateProblems(int flags);
/// "what hop: reason", with the system's code, for a failed socket operation.
std::unique_ptr<GenericException> socketError(const std::string& what, const std::error_code& e);

}  // namespace orvo::fix::link::detail
