#!/usr/bin/env bash
# The conformance checks (orvo-provider-check) of the FIX transport module against the QuickFIX
# exchange simulator, started here on a free port of 127.0.0.1 and stopped at the end.
# usage: provider_check_fix.sh CHECK MODULE SIMULATOR
# The two checks that need two sessions logged on at once are left out: a FIX server takes one
# connection per pair of CompIDs, and the checks give every session the same parameters.
set -euo pipefail
check=$1 module=$2 simulator=$3
out=$(mktemp)
"$simulator" --target CHECK >"$out" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 200); do
  grep -q '^port ' "$out" && break
  sleep 0.05
done
port=$(awk '/^port /{print $2}' "$out")
[ -n "$port" ] || { echo "the simulator did not start" >&2; exit 1; }
"$check" "$module" "FIX:127.0.0.1:$port" --timeout 60 \
  --param FIX_SENDER_COMP_ID=CHECK --param FIX_TARGET_COMP_ID=EXCH --param FIX_RESET_ON_LOGON=Y \
  --skip "each other"
