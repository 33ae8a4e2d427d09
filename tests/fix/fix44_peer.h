// The QuickFIX peer with the FIX 4.4 data dictionary of data/fix, loaded once per test program.
#pragma once

#include "fix/quickfix_peer.h"

namespace orvo_test {

inline const QuickFixPeer& fix44_peer() {
  static const QuickFixPeer peer(ORVO_FIX44_XML);
  return peer;
}

}  // namespace orvo_test
