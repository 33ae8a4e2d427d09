#!/usr/bin/env bash
# The Windows build's orvo_fix_client, with its FIX transport DLL, under Wine against the native
# QuickFIX exchange simulator on a free port of 127.0.0.1: five orders must all be filled.
# usage: wine_fix_client.sh SIMULATOR EMULATOR PATHS CLIENT
#   EMULATOR and PATHS are '|'-separated: the emulator's command, and the folders of the DLLs.
set -euo pipefail
simulator=$1 client=$4
IFS='|' read -r -a given <<<"$2"
emulator=()
for word in "${given[@]}"; do
  case "$word" in WINEPATH=*) ;; *) emulator+=("$word") ;; esac  # the DLL folders are set here
done
IFS='|' read -r -a paths <<<"$3"
winepath=""
for folder in "${paths[@]}"; do winepath="${winepath:+$winepath;}Z:$folder"; done
source "$(dirname "$0")/../../../scripts/lib/simulator.sh"
start_simulator "$simulator" --target WINE
port=$simulator_port
result=$(WINEPATH="$winepath" "${emulator[@]}" "$client" --url "FIX:127.0.0.1:$port" \
  --sender WINE --target EXCH --orders 5 --quiet | tr -d '\r')
echo "$result"
last=$(echo "$result" | tail -n 1)
case "$last" in
  "orders 5 filled 5 "*) exit 0 ;;
  *) echo "not every order was filled" >&2; exit 1 ;;
esac
