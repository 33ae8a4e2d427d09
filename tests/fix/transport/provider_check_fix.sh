#!/usr/bin/env bash
# The conformance checks (orvo-provider-check) of the FIX transport module against the QuickFIX
# exchange simulator, started here on a free port of 127.0.0.1 and stopped at the end.
# usage: provider_check_fix.sh CHECK MODULE SIMULATOR
# The two checks that need two sessions logged on at once are left out: a FIX server takes one
# connection per pair of CompIDs, and the checks give every session the same parameters.
set -euo pipefail
check=$1 module=$2 simulator=$3
source "$(dirname "$0")/../../../scripts/lib/simulator.sh"
start_simulator "$simulator" --target CHECK
port=$simulator_port
"$check" "$module" "FIX:127.0.0.1:$port" --timeout 60 \
  --param FIX_SENDER_COMP_ID=CHECK --param FIX_TARGET_COMP_ID=EXCH --param FIX_RESET_ON_LOGON=Y \
  --skip "each other"
