#include "orvo/exceptions.h"
#include "orvo/platform/win32_names.h"
#include "orvo/platform/wincrypt.h"

namespace {

PCCERT_CONTEXT asCert(void* handle) {
  return static_cast<PCCERT_CONTEXT>(handle);
}

void* newReference(void* handle) {
  if (handle == nullptr) return nullptr;
  // The handle type is const; the interface passes it untyped and mutable.
  return const_cast<CERT_CONTEXT*>(CertDuplicateCertificateContext(asCert(handle)));
}

}  // namespace

CommunicationException::CommunicationException(const char* message, int code)
    : GenericException(message, code) {}

const char* CommunicationException::getMessage() const {
  return GenericException::getMessage();
}

SSLCommunicationException::SSLCommunicationException(const char* message, int code,
                                                     void* serverCert)
    : CommunicationException(message, -1), m_serverCert(serverCert), m_code(code) {}

SSLCommunicationException::SSLCommunicationException(const SSLCommunicationException& other)
    : CommunicationException(other),
      m_serverCert(newReference(other.m_serverCert)),
      m_code(other.m_code) {}

SSLCommunicationException& SSLCommunicationException::operator=(
    const SSLCommunicationException& other) {
  if (this != &other) {
    CommunicationException::operator=(other);
    m_code = other.m_code;
  }
  // Take the new reference before dropping the old one, so self-assignment keeps a live context.
  void* held = newReference(other.m_serverCert);
  CertFreeCertificateContext(asCert(m_serverCert));
  m_serverCert = held;
  return *this;
}

SSLCommunicationException::~SSLCommunicationException() {
  CertFreeCertificateContext(asCert(m_serverCert));
}

GenericException* SSLCommunicationException::clone() {
  return new SSLCommunicationException(*this);
}

int SSLCommunicationException::getCodeError() {
  return m_code;
}

void* SSLCommunicationException::getServerCertContext() {
  return newReference(m_serverCert);
}

SSLHostException::SSLHostException(SecureFlags flags, const char* message)
    : GenericException(message, -1), m_flags(flags) {}

SSLHostException* SSLHostException::clone() {
  return new SSLHostException(*this);
}

SSLHostException::SecureFlags SSLHostException::GetErrorFlags() {
  return m_flags;
}
