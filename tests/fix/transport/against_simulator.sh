#!/usr/bin/env bash
# A client program against the native QuickFIX exchange simulator on a free port of 127.0.0.1,
# natively or (the Windows build, with its DLLs) under Wine; its last line must start with
# EXPECTED.
# usage: against_simulator.sh SIMULATOR EMULATOR PATHS EXPECTED CLIENT [ARG...]
#   EMULATOR and PATHS are '|'-separated: the emulator's command and the folders of the DLLs,
#   both - for a native client. @URL@ in an ARG becomes the simulator's FIX URL; the client's
#   SenderCompID must be WINE.
set -euo pipefail
simulator=$1 expected=$4 client=$5
source "$(dirname "$0")/../../../scripts/lib/simulator.sh"
wine_command "${2#-}" "${3#-}"
shift 5
start_simulator "$simulator" --target WINE
arguments=()
for argument in "$@"; do arguments+=("${argument//@URL@/FIX:127.0.0.1:$simulator_port}"); done
result=$(WINEPATH="$winepath" "${emulator[@]}" "$client" "${arguments[@]}" | tr -d '\r')
echo "$result"
last=$(echo "$result" | tail -n 1)
case "$last" in
  "$expected"*) exit 0 ;;
  *) echo "the last line is not \"$expected...\"" >&2; exit 1 ;;
esac
