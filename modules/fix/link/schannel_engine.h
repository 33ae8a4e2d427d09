// SchannelEngine: the TlsEngine (tls_engine.h) over Windows' Schannel: the client handshake with
// InitializeSecurityContext, records with EncryptMessage and DecryptMessage, on buffers of its
// own. The server's certificate is not checked here (manual validation): the caller checks it
// once the handshake is done (schannel_client.cpp).
// Ownership: the engine holds its credentials and security context and frees them.
#pragma once

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <winsock2.h>  // before windows.h, as Asio wants

#include <windows.h>

#include <subauth.h>  // UNICODE_STRING, for SCH_CREDENTIALS' parameters

#include <security.h>
#ifndef SCHANNEL_USE_BLACKLISTS
#define SCHANNEL_USE_BLACKLISTS  // SCH_CREDENTIALS
#endif
#include <schannel.h>

#include <string>

#include "tls_engine.h"

namespace orvo::fix::link::detail {

class SchannelEngine final : public TlsEngine {
 public:
  /// targetName: the server's name, sent as SNI; empty for an IP address, which goes without.
  /// Throws std::system_error when Schannel gives no client credentials.
  explicit SchannelEngine(std::string targetName);
  ~SchannelEngine() override;

  /// The security context, for QueryContextAttributes once the handshake has begun; null before.
  CtxtHandle* context() noexcept { return haveContext_ ? &context_ : nullptr; }

  void feed(const unsigned char* data, std::size_t size) override;
  std::size_t drain(std::string& out) override;
  bool buffered() const noexcept override;
  Result handshake() override;
  Result read(char* at, std::size_t room) override;
  std::error_code write(const char* at, std::size_t size) override;

 private:
  Result handshakeSteps();
  Result decryptRecord();  // at most one record of inbox_ into plain_

  std::string target_;
  CredHandle credentials_{};
  CtxtHandle context_{};
  bool haveContext_ = false;
  bool handshaking_ = true;  // the first handshake, or one the server asked for since
  SecPkgContext_StreamSizes sizes_{};
  std::string inbox_;   // ciphertext from the server not used yet
  std::string outbox_;  // ciphertext for the server
  std::string plain_;   // decrypted bytes from plainStart_ on not read yet
  std::size_t plainStart_ = 0;
};

}  // namespace orvo::fix::link::detail
