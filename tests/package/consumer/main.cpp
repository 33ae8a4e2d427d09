// Built against an installed orvo: the umbrella header compiles in the client's own language
// standard, and the library links, loads and is the version the headers name.
#include <orvo/orvo.h>

#include <cstdio>
#include <cstring>

#ifdef ORVO_CONSUMER_CXX20
static_assert(__cplusplus >= 202002L, "the client asked for C++20 and must get it");
#endif

int main() {
  UniversalMessage message("S1", "D");
  message.setValueInt("38", 1000);
  if (message.getValueInt("38") != 1000 || message.toString().empty()) return 1;
  if (orvo::libraryVersion() != ORVO_VERSION ||
      std::strcmp(orvo::libraryVersionString(), ORVO_VERSION_STRING) != 0) {
    std::printf("headers %s, library %s\n", ORVO_VERSION_STRING, orvo::libraryVersionString());
    return 1;
  }
  std::printf("orvo %s consumer ok (%u fields)\n", orvo::libraryVersionString(), message.size());
  return 0;
}
