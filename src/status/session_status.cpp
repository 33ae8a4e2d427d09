// ISessionStatus with its exported constants, and the GenericSessionStatus record.
#include <cstdlib>
#include <utility>

#include "common/text.h"
#include "orvo/status.h"

const int ISessionStatus::MSGCODE_NONE = 0;
const int ISessionStatus::MSGCODE_SENDINGREQUEST = 1;
const int ISessionStatus::MSGCODE_COMMBROKEN = 2;
const int ISessionStatus::MSGCODE_TIMEOUT = 3;
const int ISessionStatus::MSGCODE_REQFAILED = 4;
const int ISessionStatus::MSGCODE_REQSENT = 5;
const int ISessionStatus::MSGCODE_CMDFAILED = 6;
const int ISessionStatus::MSGCODE_COMMRESTORE = 7;
const int ISessionStatus::MSGCODE_COMMRESTORED = 8;
const int ISessionStatus::MSGCODE_CONNECTING = 9;
const int ISessionStatus::MSGCODE_CONNFAILED = 10;
const int ISessionStatus::MSGCODE_LOGINFAILED = 11;
const int ISessionStatus::MSGCODE_CONNECTED = 12;
const int ISessionStatus::MSGCODE_DISCONNECTING = 13;
const int ISessionStatus::MSGCODE_SESSNCLOSED = 14;
const int ISessionStatus::MSGCODE_COMMNOTINIT = 15;
const int ISessionStatus::MSGCODE_ASYNCFAILD = 16;
const int ISessionStatus::MSGCODE_SESSIONEXPIRED = 17;
const int ISessionStatus::MSGCODE_WRONGSEQNO = 18;
const int ISessionStatus::MSGCODE_EXTRA_AUTH_FAILED = 19;
const int ISessionStatus::MSGCODE_EXTRA_AUTH_STARTED = 20;
const int ISessionStatus::MSGCODE_RECONNETING = 21;

const char* const ISessionStatus::CONNECT_HTTP = "HTTP";
const char* const ISessionStatus::CONNECT_TCP = "TCP";
const char* const ISessionStatus::CONNECT_SECURE = "S";
const char* const ISessionStatus::CONNECT_NONSECURE = " ";

ISessionStatus::~ISessionStatus() = default;

using orvo::detail::replaceText;

namespace {

constexpr int kFailedStatusCode = 15;  // the one code under which the error exception shows

}  // namespace

GenericSessionStatus::GenericSessionStatus()
    : m_lQueueSize(0),
      m_szConnectionName(nullptr),
      m_szProtocolName(nullptr),
      m_szSecureProtocolString(nullptr),
      m_nStatusCode(0),
      m_szStatusName(nullptr),
      m_szStatusMessage(nullptr),
      m_nStatusMessageID(0),
      m_pErrorException(nullptr) {}

// Delegates first, so that the destructor releases whatever copyFrom made before a failure.
GenericSessionStatus::GenericSessionStatus(GenericSessionStatus& other) : GenericSessionStatus() {
  copyFrom(other);
}

GenericSessionStatus& GenericSessionStatus::operator=(const GenericSessionStatus& other) {
  if (this != &other) {
    // Built aside and swapped in, so that a failed copy leaves the target as it was.
    GenericSessionStatus copy;
    copy.copyFrom(other);
    swap(copy);
  }
  return *this;
}

GenericSessionStatus::~GenericSessionStatus() {
  std::free(m_szConnectionName);
  std::free(m_szProtocolName);
  std::free(m_szSecureProtocolString);
  std::free(m_szStatusName);
  std::free(m_szStatusMessage);
  delete m_pErrorException;
}

void GenericSessionStatus::copyFrom(const GenericSessionStatus& other) {
  setQueueSize(other.m_lQueueSize);
  setConnectionName(other.m_szConnectionName);
  setProtocolName(other.m_szProtocolName);
  setSecureProtocolString(other.m_szSecureProtocolString);
  setStatusCode(other.m_nStatusCode);
  setStatusName(other.m_szStatusName);
  setStatusMessage(other.m_szStatusMessage);
  setStatusMessageID(other.m_nStatusMessageID);
  setErrorException(other.m_pErrorException);
}

void GenericSessionStatus::swap(GenericSessionStatus& other) noexcept {
  std::swap(m_lQueueSize, other.m_lQueueSize);
  std::swap(m_szConnectionName, other.m_szConnectionName);
  std::swap(m_szProtocolName, other.m_szProtocolName);
  std::swap(m_szSecureProtocolString, other.m_szSecureProtocolString);
  std::swap(m_nStatusCode, other.m_nStatusCode);
  std::swap(m_szStatusName, other.m_szStatusName);
  std::swap(m_szStatusMessage, other.m_szStatusMessage);
  std::swap(m_nStatusMessageID, other.m_nStatusMessageID);
  std::swap(m_pErrorException, other.m_pErrorException);
}

const char* GenericSessionStatus::getConnectionName() const {
  return m_szConnectionName;
}

const char* GenericSessionStatus::getProtocolName() const {
  return m_szProtocolName;
}

const char* GenericSessionStatus::getSecureProtocolString() const {
  return m_szSecureProtocolString;
}

int GenericSessionStatus::getStatusCode() const {
  return m_nStatusCode;
}

const char* GenericSessionStatus::getStatusName() const {
  return m_szStatusName;
}

const char* GenericSessionStatus::getStatusMessage() const {
  return m_szStatusMessage;
}

int GenericSessionStatus::getStatusMessageID() const {
  return m_nStatusMessageID;
}

long GenericSessionStatus::getQueueSize() const {
  return m_lQueueSize;
}

GenericException* GenericSessionStatus::getErrorException() const {
  return m_nStatusCode == kFailedStatusCode ? m_pErrorException : nullptr;
}

void GenericSessionStatus::setConnectionName(const char* name) {
  replaceText(m_szConnectionName, name);
}

void GenericSessionStatus::setProtocolName(const char* name) {
  replaceText(m_szProtocolName, name);
}

void GenericSessionStatus::setSecureProtocolString(const char* secure) {
  replaceText(m_szSecureProtocolString, secure);
}

void GenericSessionStatus::setStatusName(const char* name) {
  replaceText(m_szStatusName, name);
}

void GenericSessionStatus::setStatusMessage(const char* message) {
  replaceText(m_szStatusMessage, message);
}

void GenericSessionStatus::setQueueSize(long size) {
  m_lQueueSize = size;
}

void GenericSessionStatus::setStatusCode(int code) {
  m_nStatusCode = code;
}

void GenericSessionStatus::setStatusMessageID(int id) {
  m_nStatusMessageID = id;
}

void GenericSessionStatus::setErrorException(GenericException* e) {
  // Cloned before the old one goes, so that e may be the exception held here.
  GenericException* clone = e != nullptr ? e->clone() : nullptr;
  delete m_pErrorException;
  m_pErrorException = clone;
}
