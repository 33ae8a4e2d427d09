// The certificate store of the CryptoAPI stand-in: what PFXImportCertStore opens.
//
// A store lives while its handle is open or any context taken from it is held: the open handle
// and each of its contexts hold one reference. While open, the store holds one reference to each
// of its contexts; closing gives those back.
#pragma once

#include <atomic>
#include <vector>

#include "platform/posix/cert_record.h"

#include "orvo/platform/win32_names.h"

namespace orvo::detail {

class CertStore {
 public:
  // Takes over one reference to each record and points the records back at the store.
  explicit CertStore(std::vector<CertRecord*> records);

  // The context after previous (the first for null), with a new reference; null at the end.
  PCCERT_CONTEXT next(PCCERT_CONTEXT previous) const;
  // Gives back the store's references to its contexts and the handle's to the store; true when
  // no context taken from it is held any more.
  bool close();

  friend void releaseStoreReference(CertStore* store) noexcept;

 private:
  ~CertStore() = default;

  std::atomic<long> references_{1};
  std::vector<CertRecord*> records_;
};

void releaseStoreReference(CertStore* store) noexcept;

}  // namespace orvo::detail
