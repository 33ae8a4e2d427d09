/// @file
/// The standard status sequence of a transport session, and a helper that fills its records.
///
/// Every session reports the same steps, each as a GenericSessionStatus record:
/// @code
///   open:   kConnecting, then kConnected         logon:  kLoggingIn, then kLoggedIn
///   logoff: kDisconnecting, then kReady          close:  kDisconnected
///   a failure: kError, holding a clone of the exception that caused it
/// @endcode
/// standardMessageCode() gives each step's message code; fillStatus() writes a complete record.
///
/// Threads: fillStatus reads the process-wide message table (GenericSessionStatus::
/// getStatusMessage), which the client fills once before sessions run.
///
/// Example:
/// @code
///   GenericSessionStatus status;
///   orvo::kit::fillStatus(status, orvo::kit::kConnecting,
///                         orvo::kit::standardMessageCode(orvo::kit::kConnecting), params, 0,
///                         nullptr);
/// @endcode
#pragma once

#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "orvo/status.h"

namespace orvo::kit {

/// Status codes of the standard sequence.
enum StatusCode : int {
  kDisconnected = -1,
  kReady = 0,
  kConnecting = 1,
  kDisconnecting = 5,
  kLoggedIn = 6,
  kConnected = 11,
  kLoggingIn = 12,
  kError = 15,  ///< has no name of its own: its records are named "Error"
};

/// The message code the standard sequence reports with statusCode (MSGCODE_NONE for others).
inline int standardMessageCode(int statusCode) {
  switch (statusCode) {
    case kConnecting:
      return ISessionStatus::MSGCODE_CONNECTING;
    case kConnected:
    case kLoggedIn:
      return ISessionStatus::MSGCODE_CONNECTED;
    case kLoggingIn:
      return ISessionStatus::MSGCODE_SENDINGREQUEST;
    case kDisconnecting:
      return ISessionStatus::MSGCODE_DISCONNECTING;
    case kDisconnected:
      return ISessionStatus::MSGCODE_SESSNCLOSED;
    case kError:
      return ISessionStatus::MSGCODE_REQFAILED;
    default:
      return ISessionStatus::MSGCODE_NONE;
  }
}

/// Fills every field of status: the code with its name, the message code with its text from the
/// message table, the connection's name (the parameters' name, else the host), the protocol
/// (CONNECT_HTTP for HTTP parameters, else CONNECT_TCP), the secure marker, the queue size, and a
/// clone of error (none for null).
inline void fillStatus(GenericSessionStatus& status, int statusCode, int messageCode,
                       const ConParams& params, long queueSize, GenericException* error) {
  status.setStatusCode(statusCode);
  // -2 is the name table's "Error".
  status.setStatusName(GenericSessionStatus::getStatusName(statusCode == kError ? -2 : statusCode));
  status.setStatusMessageID(messageCode);
  status.setStatusMessage(GenericSessionStatus::getStatusMessage(messageCode));
  status.setConnectionName(params.getName() != nullptr ? params.getName() : params.getHost());
  status.setProtocolName(params.getUseHttp() ? ISessionStatus::CONNECT_HTTP
                                             : ISessionStatus::CONNECT_TCP);
  status.setSecureProtocolString(params.getSecure() ? ISessionStatus::CONNECT_SECURE
                                                    : ISessionStatus::CONNECT_NONSECURE);
  status.setQueueSize(queueSize);
  status.setErrorException(error);
}

}  // namespace orvo::kit
