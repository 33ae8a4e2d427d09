// Connection URLs: any text either fills the record consistently or is rejected with
// IllegalRequestException, leaving the URL fields reset.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "orvo/connection.h"
#include "orvo/exceptions.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void checkParsed(const ConParams& p, const std::string& url, bool secure) {
  check(p.getTransportProvider() != nullptr && p.getFullUrl() != nullptr && p.getHost() != nullptr);
  check(std::string(p.getTransportProvider()) + ":" + p.getFullUrl() == url);
  check(p.getSecure() == secure);
  check(p.getUseHex() == p.getUseHttp());
  if (p.getUseHttp()) check(p.getPort() >= 1);
  if (!p.getUseHttp()) check(p.getScript() == nullptr && p.getApp() == nullptr);
  check((p.getScript() == nullptr) == (p.getApp() == nullptr));
  // Credentials are refused, never stored in the host or port; no port exceeds 65535.
  check(std::strchr(p.getHost(), '@') == nullptr && p.getPort() <= 65535);
  if (p.getUseHttp()) check(std::strpbrk(p.getHost(), "?#/") == nullptr);
}

void checkReset(const ConParams& p) {
  check(p.getTransportProvider() == nullptr && p.getHost() == nullptr);
  check(p.getScript() == nullptr && p.getApp() == nullptr && p.getPort() == -1);
  check(!p.getUseHttp() && !p.getUseHex() && !p.getSecure());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The interface takes NUL-terminated text, so an embedded NUL ends the URL.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string url(raw.c_str());

  StdHashTable params;
  char value[] = "1";
  params.put("A", static_cast<void*>(value));

  ConParams p;
  for (const bool secure : {false, true}) {
    try {
      p.setUrl(url.c_str(), secure, secure ? nullptr : &params);
      checkParsed(p, url, secure);
      char name[] = "A";
      if (!secure) check(std::strcmp(p.getOptionalParameter(name, nullptr), "1") == 0);
    } catch (IllegalRequestException* e) {
      delete e;
      checkReset(p);
    }
  }
  // A copy, and the record fed its own texts, must hold up as well.
  ConParams copy(p);
  try {
    copy.setUrl(copy.getFullUrl(), false, copy.getOptionalParameters());
  } catch (IllegalRequestException* e) {
    delete e;
  }
  return 0;
}
