/// @file
/// Two steps every provider takes: copying a message it is sent, stamped with the session's
/// identifier, and opening a session it has just made, releasing it when the open fails.
///
/// Ownership: stampedCopy returns a new message the caller owns. openOrRelease takes over the
/// caller's reference when open() throws (it releases it and rethrows); otherwise the caller keeps
/// it.
/// Threads: both run on the caller's thread and touch nothing shared.
#pragma once

#include <memory>

#include "orvo/message.h"
#include "orvo/transport.h"

namespace orvo::kit {

/// A copy of message, with field "SID" set to sessionId when the message had none. A message of
/// another implementation than UniversalMessage is copied field by field through its interface.
inline std::unique_ptr<UniversalMessage> stampedCopy(const IMessage& message,
                                                     const char* sessionId) {
  std::unique_ptr<UniversalMessage> copy;
  if (const auto* universal = dynamic_cast<const UniversalMessage*>(&message)) {
    copy = std::make_unique<UniversalMessage>(*universal);
  } else {
    copy = std::make_unique<UniversalMessage>();
    for (const IField* field = message.getFirst(); field != nullptr; field = message.getNext()) {
      copy->putField(field);
    }
  }
  if (copy->getSessionId() == nullptr) copy->setSessionId(sessionId);
  return copy;
}

/// Opens session and returns it; when open() throws, releases the caller's reference and
/// rethrows, so a failed openSession leaves nothing behind.
inline ITransportSession* openOrRelease(ITransportSession* session) {
  try {
    session->open();
  } catch (...) {
    session->release();
    throw;
  }
  return session;
}

}  // namespace orvo::kit
