// An HTTP proxy's answer to CONNECT: any bytes parse without a crash, and what is kept for
// messages (reason, realm) is short printable text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/http_proxy.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void checkPrintable(const std::string& text) {
  check(text.size() <= 80);
  for (char c : text) check(c >= 0x20 && c < 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  orvo::fix::link::detail::HttpAnswer answer = orvo::fix::link::detail::parseHttpAnswer(head);
  if (!answer.wellFormed) {
    check(answer.status == 0 && answer.reason.empty() && answer.realm.empty());
    return 0;
  }
  check(answer.status >= 0 && answer.status <= 999);
  checkPrintable(answer.reason);
  checkPrintable(answer.realm);
  return 0;
}
