// The enveloper behind IDataCertEnveloper: signs with one certificate context, through
// CryptoAPI (or its stand-in), into a result buffer from the process heap that only grows.
#pragma once

#include "orvo/platform/win32_names.h"
#include "orvo/signing.h"

namespace orvo::detail {

class CDataCertEnveloper final : public IDataCertEnveloper {
 public:
  explicit CDataCertEnveloper(PCCERT_CONTEXT certificate) noexcept;
  CDataCertEnveloper(const CDataCertEnveloper&) = delete;
  CDataCertEnveloper& operator=(const CDataCertEnveloper&) = delete;

  unsigned char* getEncodedCertificate(unsigned long* length) override;
  void reserved1(int, int, int, int) override;
  void reserved2(int, int, int, int) override;
  unsigned long signData(unsigned char* data, unsigned long length, unsigned char** signedData,
                         unsigned long* signedLength) override;
  void setFlags(bool first, bool second) override;
  void release() override;

 private:
  ~CDataCertEnveloper() override;

  // Marks the certificate's key to be kept with its context, when it has key information.
  void prepareKeyProvider();
  // Makes the result buffer hold at least size bytes. Throws 1 when it cannot.
  void reserveResult(DWORD size);

  PCCERT_CONTEXT m_pCertificate;
  unsigned char* m_pResult = nullptr;
  int m_nResultCapacity = 0;
  bool m_bSecond = false;
  bool m_bFirst = false;
};

}  // namespace orvo::detail
