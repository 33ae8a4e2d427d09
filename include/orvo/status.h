/// @file
/// Session status: where a transport session stands, as ISessionStatus and the library's
/// record GenericSessionStatus, with the process-wide tables of status names and messages.
///
/// Ownership: a record owns private copies of its five texts and a clone of its error exception.
/// Getters return pointers into the record, valid until that field changes or the record is
/// destroyed; callers never free them. setErrorException clones its argument; the caller keeps
/// the original. The status names are constant texts; message texts belong to the message table
/// and go away when it is cleared or refilled.
/// Threads: a record is used by one thread at a time, or only read by several. The message
/// table has no lock: initMessageTable and clearMessageTable run while no thread reads it;
/// between them any thread may call getStatusMessage. getStatusName is safe at any time.
///
/// Example:
/// @code
///   CLocalWrapper::init(nullptr, nullptr);  // optional: localised texts
///   GenericSessionStatus::initMessageTable();
///   GenericSessionStatus status;
///   status.setStatusCode(1);
///   status.setStatusName(GenericSessionStatus::getStatusName(1));  // "Connecting"
///   status.setStatusMessageID(ISessionStatus::MSGCODE_CONNECTING);
///   status.setStatusMessage(GenericSessionStatus::getStatusMessage(status.getStatusMessageID()));
///   report(status);  // readers see it as a const ISessionStatus&
///   GenericSessionStatus::clearMessageTable();
///   CLocalWrapper::finalize();
/// @endcode
#pragma once

#include "orvo/exceptions.h"
#include "orvo/export.h"
/// The read-only view of a session status that transports hand to their listeners.
class ORVO_API ISessionStatus {
 public:
  ISessionStatus() = default;
  ISessionStatus(const ISessionStatus& other) = default;
  ISessionStatus& operator=(const ISessionStatus& other) = default;

  virtual ~ISessionStatus();
  virtual const char* getConnectionName() const = 0;
  virtual const char* getProtocolName() const = 0;
  virtual const char* getSecureProtocolString() const = 0;
  virtual int getStatusCode() const = 0;
  virtual const char* getStatusName() const = 0;
  virtual const char* getStatusMessage() const = 0;
  virtual int getStatusMessageID() const = 0;
  virtual long getQueueSize() const = 0;
  /// The exception that caused a failure (status code 15), owned by the status; else null.
  virtual GenericException* getErrorException() const = 0;

  /// Message codes: indexes of the message table.
  static const int MSGCODE_NONE;
  static const int MSGCODE_SENDINGREQUEST;
  static const int MSGCODE_COMMBROKEN;
  static const int MSGCODE_TIMEOUT;
  static const int MSGCODE_REQFAILED;
  static const int MSGCODE_REQSENT;
  static const int MSGCODE_CMDFAILED;
  static const int MSGCODE_COMMRESTORE;
  static const int MSGCODE_COMMRESTORED;
  static const int MSGCODE_CONNECTING;
  static const int MSGCODE_CONNFAILED;
  static const int MSGCODE_LOGINFAILED;
  static const int MSGCODE_CONNECTED;
  static const int MSGCODE_DISCONNECTING;
  static const int MSGCODE_SESSNCLOSED;
  static const int MSGCODE_COMMNOTINIT;
  static const int MSGCODE_ASYNCFAILD;
  static const int MSGCODE_SESSIONEXPIRED;
  static const int MSGCODE_WRONGSEQNO;
  static const int MSGCODE_EXTRA_AUTH_FAILED;
  static const int MSGCODE_EXTRA_AUTH_STARTED;
  static const int MSGCODE_RECONNETING;

  /// Kinds of connection ("HTTP", "TCP") and the secure marker ("S", or one space).
  static const char* const CONNECT_HTTP;
  static const char* const CONNECT_TCP;
  static const char* const CONNECT_SECURE;
  static const char* const CONNECT_NONSECURE;
};

/// A session status record with a setter for every value. The fields are independent: the name
/// and message are whatever texts were set, never looked up from the codes.
class ORVO_API GenericSessionStatus : public ISessionStatus {
 public:
  /// Codes 0, queue size 0, no texts, no exception.
  GenericSessionStatus();
  /// Copies every field, the exception as a clone whatever the status code; other is unchanged.
  GenericSessionStatus(GenericSessionStatus& other);
  /// Self-assignment changes nothing; otherwise the target ends as a copy of other.
  GenericSessionStatus& operator=(const GenericSessionStatus& other);
  ~GenericSessionStatus() override;

  const char* getConnectionName() const override;
  const char* getProtocolName() const override;
  const char* getSecureProtocolString() const override;
  int getStatusCode() const override;
  const char* getStatusName() const override;
  const char* getStatusMessage() const override;
  int getStatusMessageID() const override;
  long getQueueSize() const override;
  /// The held exception while the status code is 15, else null (even while one is held).
  GenericException* getErrorException() const override;

  /// Text setters store a copy of the text, or none for null. A pointer into the record's own
  /// current text is fine.
  void setConnectionName(const char* name);
  void setProtocolName(const char* name);
  void setSecureProtocolString(const char* secure);
  void setStatusName(const char* name);
  void setStatusMessage(const char* message);
  void setQueueSize(long size);
  void setStatusCode(int code);
  void setStatusMessageID(int id);
  /// Holds a clone of e, or nothing for null; the exception held before is destroyed.
  void setErrorException(GenericException* e);

  /// Fills the message table: entry 0 is "", entries 1 to 21 come from CLocalWrapper::loadString
  /// with English defaults. Refilling releases the earlier texts first. False when a text could
  /// not be obtained (memory ran out); the entries obtained stay.
  static bool initMessageTable();
  /// Releases the message texts; harmless when the table is empty.
  static void clearMessageTable();
  /// The name of a status code -2 to 14, "Unknown" for any other; a constant text.
  static const char* getStatusName(int code);
  /// The text of message code 0 to 21, entry 0 ("") for any other; null while the table is
  /// empty.
  static const char* getStatusMessage(int code);

 private:
  ORVO_NO_EXPORT void copyFrom(const GenericSessionStatus& other);
  ORVO_NO_EXPORT void swap(GenericSessionStatus& other) noexcept;

  long m_lQueueSize;
  char* m_szConnectionName;
  char* m_szProtocolName;
  char* m_szSecureProtocolString;
  int m_nStatusCode;
  char* m_szStatusName;
  char* m_szStatusMessage;
  int m_nStatusMessageID;
  GenericException* m_pErrorException;
};
