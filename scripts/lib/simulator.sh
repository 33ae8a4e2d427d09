# The FIX exchange simulator for the scripts that trade against it (scripts/example, the FIX
# tests that run programs): started on a free port of 127.0.0.1, stopped when the script ends.
# shellcheck shell=bash

# start_simulator PROGRAM [ARGS...]: starts it and waits until it listens; sets simulator_port
# and simulator_pid, and stops it at the script's exit. Fails when it does not come up.
start_simulator() {
  simulator_output=$(mktemp)
  "$@" >"$simulator_output" &
  simulator_pid=$!
  trap 'kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; rm -f "$simulator_output"' EXIT
  local _
  for _ in $(seq 200); do
    grep -q '^port ' "$simulator_output" && break
    sleep 0.05
  done
  simulator_port=$(awk '/^port /{print $2}' "$simulator_output")
  [ -n "$simulator_port" ] || { echo "the exchange simulator did not start" >&2; return 1; }
}

# wine_command EMULATOR PATHS: from the '|'-separated emulator command and DLL folders the Windows
# tests pass, sets emulator (an array, WINEPATH left out: it is set here) and winepath (the
# folders as Wine paths). Both empty for a native program.
wine_command() {
  local given paths word folder
  IFS='|' read -r -a given <<<"$1"
  emulator=()
  for word in "${given[@]}"; do
    case "$word" in WINEPATH=*) ;; *) emulator+=("$word") ;; esac
  done
  IFS='|' read -r -a paths <<<"$2"
  winepath=""
  for folder in "${paths[@]}"; do winepath="${winepath:+$winepath;}Z:$folder"; done
}
