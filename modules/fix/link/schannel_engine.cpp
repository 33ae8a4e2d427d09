#include "schannel_engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "asio/error.hpp"

namespace orvo::fix::link::detail {
namespace {

// Schannel allocates the handshake's output; no client certificate is offered, and the server's
// certificate is checked by the caller.
constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                           ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                           ISC_REQ_EXTENDED_ERROR | ISC_REQ_USE_SUPPLIED_CREDS |
                           ISC_REQ_MANUAL_CRED_VALIDATION;

// Schannel's status codes, with the system's text where it has one (Wine has none for most).
class SecurityCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "schannel"; }
  std::string message(int code) const override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(code));
    char* text = nullptr;
    const DWORD size = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out(text != nullptr ? text : "", size);
    if (text != nullptr) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) {
      out.pop_back();
    }
    return out.empty() ? std::string("Schannel status ") + hex
                       : out + " (Schannel status " + hex + ")";
  }
};

std::error_code securityError(SECURITY_STATUS status) {
  static const SecurityCategory category;
  return {static_cast<int>(status), category};
}

// Whether this process runs under Wine, whose Schannel ignores SCH_CREDENTIALS' protocol limits.
bool underWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// SCH_CREDENTIALS, the only form in which Windows (10 1809 and later) offers TLS 1.3: every
// protocol but TLS 1.2 and 1.3 disabled.
SECURITY_STATUS acquireWithTls13(CredHandle& credentials) {
  TLS_PARAMETERS limits{};
  limits.grbitDisabledProtocols =
      ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
  SCH_CREDENTIALS wanted{};
  wanted.dwVersion = SCH_CREDENTIALS_VERSION;
  wanted.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  wanted.cTlsParameters = 1;
  wanted.pTlsParameters = &limits;
  TimeStamp expiry{};
  return ::AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                     nullptr, &wanted, nullptr, nullptr, &credentials, &expiry);
}

// SCHANNEL_CRED, which older Windows and Wine take, with its protocol limits.
SECURITY_STATUS acquire(DWORD protocols, CredHandle& credentials) {
  SCHANNEL_CRED wanted{};
  wanted.dwVersion = SCHANNEL_CRED_VERSION;
  wanted.grbitEnabledProtocols = protocols;
  wanted.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  TimeStamp expiry{};
  return ::AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND,
                                     nullptr, &wanted, nullptr, nullptr, &credentials, &expiry);
}

// Where DecryptMessage and InitializeSecurityContext leave what they did not use: the tail of
// the input.
std::size_t extraOf(const SecBuffer* buffers, int count) {
  for (int i = 0; i < count; ++i) {
    if (buffers[i].BufferType == SECBUFFER_EXTRA) return buffers[i].cbBuffer;
  }
  return 0;
}

void keepTail(std::string& inbox, std::size_t extra) {
  inbox.erase(0, inbox.size() - std::min(extra, inbox.size()));
}

ULONG sizeOf(const std::string& bytes) {
  return static_cast<ULONG>(std::min<std::size_t>(bytes.size(), ULONG_MAX));
}

}  // namespace

SchannelEngine::SchannelEngine(std::string targetName) : target_(std::move(targetName)) {
  // TLS 1.3 where the system has it (Windows through SCH_CREDENTIALS; Wine 8 has none and
  // refuses SCHANNEL_CRED offering it), else TLS 1.2; the caller checks what was negotiated all
  // the same.
  SECURITY_STATUS status =
      underWine() ? SEC_E_UNSUPPORTED_FUNCTION : acquireWithTls13(credentials_);
  if (status != SEC_E_OK) {
    status = acquire(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT, credentials_);
  }
  if (status != SEC_E_OK) status = acquire(SP_PROT_TLS1_2_CLIENT, credentials_);
  if (status != SEC_E_OK) {
    throw std::system_error(securityError(status), "no Schannel client credentials");
  }
}

SchannelEngine::~SchannelEngine() {
  if (haveContext_) ::DeleteSecurityContext(&context_);
  ::FreeCredentialsHandle(&credentials_);
}

void SchannelEngine::feed(const unsigned char* data, std::size_t size) {
  inbox_.append(reinterpret_cast<const char*>(data), size);
}

std::size_t SchannelEngine::drain(std::string& out) {
  const std::size_t size = outbox_.size();
  if (out.empty()) {
    out.swap(outbox_);
  } else {
    out += outbox_;
  }
  outbox_.clear();
  return size;
}

bool SchannelEngine::buffered() const noexcept {
  return plainStart_ < plain_.size() || !inbox_.empty();
}

TlsEngine::Result SchannelEngine::handshake() {
  try {
    return handshakeSteps();
  } catch (const std::bad_alloc&) {
    Result result;
    result.error = std::make_error_code(std::errc::not_enough_memory);
    return result;
  }
}

TlsEngine::Result SchannelEngine::handshakeSteps() {
  Result result;
  for (int unanswered = 0;;) {
    SecBuffer in[2] = {{sizeOf(inbox_), SECBUFFER_TOKEN, inbox_.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc input{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc output{SECBUFFER_VERSION, 1, out};
    ULONG granted = 0;
    const SECURITY_STATUS status = ::InitializeSecurityContextA(
        &credentials_, haveContext_ ? &context_ : nullptr,
        target_.empty() ? nullptr : target_.data(), kRequest, 0, 0, haveContext_ ? &input : nullptr,
        0, &context_, &output, &granted, nullptr);
    if (out[0].pvBuffer != nullptr) {
      // The next flight, or with a failure the alert that says why.
      try {
        outbox_.append(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
      } catch (...) {
        ::FreeContextBuffer(out[0].pvBuffer);
        throw;
      }
      ::FreeContextBuffer(out[0].pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      result.needMore = true;  // the record is not all here yet: keep it
      return result;
    }
    const bool first = !haveContext_;
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
        status == SEC_I_INCOMPLETE_CREDENTIALS) {
      haveContext_ = true;
    }
    if (!first) keepTail(inbox_, extraOf(in, 2));
    if (status == SEC_E_OK) {
      handshaking_ = false;
      const SECURITY_STATUS sized =
          ::QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
      if (sized != SEC_E_OK) result.error = securityError(sized);
      return result;
    }
    if (status == SEC_I_CONTINUE_NEEDED) {
      if (inbox_.empty()) {
        result.needMore = true;
        return result;
      }
      continue;
    }
    // The server asks for a client certificate: go on without one, once.
    if (status == SEC_I_INCOMPLETE_CREDENTIALS && ++unanswered == 1) continue;
    result.error = securityError(status);
    return result;
  }
}

TlsEngine::Result SchannelEngine::decryptRecord() {
  Result result;
  SecBuffer buffers[4] = {{sizeOf(inbox_), SECBUFFER_DATA, inbox_.data()},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
  const SECURITY_STATUS status = ::DecryptMessage(&context_, &message, 0, nullptr);
  if (status == SEC_E_INCOMPLETE_MESSAGE) {
    result.needMore = true;
    return result;
  }
  if (status == SEC_I_CONTEXT_EXPIRED) {
    result.error = asio::error::eof;  // the server's close_notify
    return result;
  }
  if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
    result.error = securityError(status);
    return result;
  }
  // The plaintext lies inside inbox_, which the tail replaces next.
  plain_.clear();
  plainStart_ = 0;
  for (const SecBuffer& buffer : buffers) {
    if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer != nullptr) {
      plain_.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
    }
  }
  keepTail(inbox_, extraOf(buffers, 4));
  // A renegotiation, or after a TLS 1.3 handshake a post-handshake message (a ticket, a key
  // update): the tail goes to InitializeSecurityContext, as long as that asks for more.
  if (status == SEC_I_RENEGOTIATE) handshaking_ = true;
  return result;
}

TlsEngine::Result SchannelEngine::read(char* at, std::size_t room) {
  try {
    for (;;) {
      if (plainStart_ < plain_.size()) {
        Result result;
        result.bytes = std::min(room, plain_.size() - plainStart_);
        std::memcpy(at, plain_.data() + plainStart_, result.bytes);
        plainStart_ += result.bytes;
        return result;
      }
      if (handshaking_) {
        const Result step = handshakeSteps();
        if (step.error || step.needMore) return step;
      }
      if (inbox_.empty()) {
        Result result;
        result.needMore = true;
        return result;
      }
      const Result record = decryptRecord();
      if (record.error || record.needMore) return record;
    }
  } catch (const std::bad_alloc&) {
    Result result;
    result.error = std::make_error_code(std::errc::not_enough_memory);
    return result;
  }
}

std::error_code SchannelEngine::write(const char* at, std::size_t size) {
  // Before the first handshake is done; during a later one the old keys still hold.
  if (sizes_.cbMaximumMessage == 0) {
    return std::make_error_code(std::errc::operation_in_progress);
  }
  while (size > 0) {
    const std::size_t n = std::min<std::size_t>(size, sizes_.cbMaximumMessage);
    // Header, data and trailer side by side in the outbox, encrypted in place.
    const std::size_t old = outbox_.size();
    outbox_.resize(old + sizes_.cbHeader + n + sizes_.cbTrailer);
    char* record = &outbox_[old];
    std::memcpy(record + sizes_.cbHeader, at, n);
    SecBuffer buffers[4] = {
        {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record},
        {static_cast<ULONG>(n), SECBUFFER_DATA, record + sizes_.cbHeader},
        {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record + sizes_.cbHeader + n},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::EncryptMessage(&context_, 0, &message, 0);
    if (status != SEC_E_OK) {
      outbox_.resize(old);
      return securityError(status);
    }
    // The header keeps its size; the trailer may come out shorter (block padding).
    outbox_.resize(old + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    at += n;
    size -= n;
  }
  return {};
}

}  // namespace orvo::fix::link::detail
