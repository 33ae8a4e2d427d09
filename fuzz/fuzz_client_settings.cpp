// The client's session file: whatever the text, the reader either refuses it with a settings
// error naming a line of it, or gives settings whose url, when it made one, names a port.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvo/fix/client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const orvo::fix::ClientSettings s = orvo::fix::ClientSettings::from_text(text, "f");
    if (!s.url.empty() && s.url.rfind("FIX:", 0) != 0) __builtin_trap();
  } catch (const orvo::fix::ClientError& e) {
    if (e.kind() != orvo::fix::ClientErrorKind::settings) __builtin_trap();
    if (std::string(e.what()).rfind("f:", 0) != 0) __builtin_trap();
  }
  return 0;
}
