/// @file
/// The exception family in which the library and the transport modules report failures.
///
/// Every exception carries a message text and a signed error code (-1 where the constructor takes
/// no code); some classes add a field or two of their own.
///
/// Ownership: exceptions are created with new and thrown as pointers; whoever catches one owns it
/// and deletes it through the virtual destructor, or keeps it. clone() returns a new heap copy that
/// the receiver owns in the same way. An exception keeps a private copy of its message;
/// getMessage() returns a pointer into the object, valid until the message is replaced or the
/// object is destroyed. SSLCommunicationException owns the certificate context given to its
/// constructor; getServerCertContext() hands out a new reference that the caller releases with
/// CertFreeCertificateContext.
/// Threads: an exception object belongs to one thread at a time.
///
/// Example:
/// @code
///   try {
///     throw new SessionTimeoutException("no heartbeat");
///   } catch (GenericException* e) {
///     std::fprintf(stderr, "%s (%d)\n", e->getMessage(), e->getErrorCode());
///     delete e;
///   }
/// @endcode
#pragma once

#include "orvo/export.h"
/// SessionInactiveException2 hides the root's getErrorCode on purpose; GCC reports that at the
/// root's declaration, so its warning is off for the whole family.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#endif

/// The root of the family. Having no message (constructed from a null or empty text) is a state of
/// its own; getMessage() then reports "".
class ORVO_API GenericException {
 public:
  GenericException(const char* message, int code);
  /// Starts without a message and takes the source's through setMessage.
  GenericException(const GenericException& other);
  /// Self-assignment changes nothing. A source without a message leaves the target's message.
  GenericException& operator=(const GenericException& other);

  virtual ~GenericException();
  /// A null or empty text is ignored and the current message stays.
  virtual void setMessage(const char* message);
  /// The message, or "" (never null) when there is none.
  virtual const char* getMessage() const;
  /// A new heap copy; the caller owns it.
  virtual GenericException* clone();
  virtual int getErrorCode() const;

 protected:
  /// Drops the message, leaving the object without one.
  void releaseMessage() noexcept;

 private:
  char* m_message;  ///< malloc copy, or null for "no message"
  int m_errorCode;
};

class ORVO_API AuthenticationException : public GenericException {
 public:
  AuthenticationException(const char* message, int code);
  AuthenticationException(const AuthenticationException& other) = default;
  AuthenticationException& operator=(const AuthenticationException& other) = default;

  const char* getMessage() const override;
  GenericException* clone() override;
};

class ORVO_API CCertificateAuthenticationException : public AuthenticationException {
 public:
  /// The error code is -1; certCode is kept apart and read with getCode().
  CCertificateAuthenticationException(const char* message, int certCode);
  CCertificateAuthenticationException(const CCertificateAuthenticationException& other) = default;
  /// Unlike the rest of the family, the target ends with exactly the source's message, or none.
  CCertificateAuthenticationException& operator=(const CCertificateAuthenticationException& other);

  GenericException* clone() override;

  int getCode() const;

 private:
  int m_certCode;
};

class ORVO_API CommunicationException : public GenericException {
 public:
  CommunicationException(const char* message, int code);
  CommunicationException(const CommunicationException& other) = default;
  CommunicationException& operator=(const CommunicationException& other) = default;

  /// clone() is the root's: a copy is a plain GenericException.
  const char* getMessage() const override;
};

/// Owns the server certificate context it is given (taken over, not duplicated); copies hold
/// references of their own.
class ORVO_API SSLCommunicationException : public CommunicationException {
 public:
  /// The error code is -1; code is read with getCodeError(). serverCert is a PCCERT_CONTEXT or
  /// null; the exception releases it when destroyed.
  SSLCommunicationException(const char* message, int code, void* serverCert);
  SSLCommunicationException(const SSLCommunicationException& other);
  SSLCommunicationException& operator=(const SSLCommunicationException& other);

  ~SSLCommunicationException() override;
  GenericException* clone() override;

  int getCodeError();
  /// A new reference to the certificate context (release it with CertFreeCertificateContext), or
  /// null when none is held.
  void* getServerCertContext();

 private:
  void* m_serverCert;  ///< PCCERT_CONTEXT holding one reference, or null
  int m_code;
};

class ORVO_API IllegalRequestException : public GenericException {
 public:
  explicit IllegalRequestException(const char* message);
  IllegalRequestException(const IllegalRequestException& other) = default;
  IllegalRequestException& operator=(const IllegalRequestException& other) = default;

  /// clone() is the root's: a copy is a plain GenericException.
  const char* getMessage() const override;
};

/// The message reads "ORA-499: " followed by the given text.
class ORVO_API SessionInactiveException : public GenericException {
 public:
  explicit SessionInactiveException(const char* message);
  SessionInactiveException(const SessionInactiveException& other) = default;
  SessionInactiveException& operator=(const SessionInactiveException& other) = default;
  /// Moves copy: the source keeps its message.
  SessionInactiveException(SessionInactiveException&& other) noexcept;
  SessionInactiveException& operator=(SessionInactiveException&& other) noexcept;

  /// clone() is the root's: a copy is a plain GenericException.
};

class ORVO_API SessionInactiveException2 : public GenericException {
 public:
  /// The error code is -1; code is the second code, read with this class's getErrorCode().
  SessionInactiveException2(int code, const char* message);
  SessionInactiveException2(const SessionInactiveException2& other) = default;
  SessionInactiveException2& operator=(const SessionInactiveException2& other) = default;
  /// Moves copy: the source keeps its message.
  SessionInactiveException2(SessionInactiveException2&& other) noexcept;
  SessionInactiveException2& operator=(SessionInactiveException2&& other) noexcept;

  GenericException* clone() override;

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  /// The second code. Deliberately non-virtual and non-const: it hides the root's getErrorCode
  /// for callers holding this type, while calls through a GenericException still answer -1.
  int getErrorCode();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

 private:
  int m_code;
};

class ORVO_API SessionTimeoutException : public GenericException {
 public:
  explicit SessionTimeoutException(const char* message);
  SessionTimeoutException(const SessionTimeoutException& other) = default;
  SessionTimeoutException& operator=(const SessionTimeoutException& other) = default;

  /// clone() is the root's: a copy is a plain GenericException.
  const char* getMessage() const override;
};

class ORVO_API SSLHostException : public GenericException {
 public:
  /// What was wrong with the server's certificate, as bits. The throwing transport decides which
  /// it reports; the exception only stores them.
  enum SecureFlags {
    SECURE_FLAGS_NONE = 0,
    SECURE_FLAG_UNKNOWN_CA = 0x01,
    SECURE_FLAG_WRONG_NAME = 0x02,
    SECURE_FLAG_EXPIRED = 0x04,
    SECURE_FLAG_REVOKED = 0x08,
    SECURE_FLAG_WRONG_USAGE = 0x10,
    SECURE_FLAG_OTHER = 0x20
  };

  /// The error code is -1.
  SSLHostException(SecureFlags flags, const char* message);
  SSLHostException(const SSLHostException& other) = default;
  SSLHostException& operator=(const SSLHostException& other) = default;

  SSLHostException* clone() override;

  SecureFlags GetErrorFlags();

 private:
  SecureFlags m_flags;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
