// The version of this build of the library, for programs that loaded it.
#include "orvo/version.h"

namespace orvo {

long libraryVersion() noexcept {
  return ORVO_VERSION;
}

const char* libraryVersionString() noexcept {
  return ORVO_VERSION_STRING;
}

}  // namespace orvo
