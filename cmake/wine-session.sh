#!/bin/sh
# wine-session.sh start|stop: the Wine session of one build tree, kept running while its tests
# run; the one place that starts and ends it. The cross build's emulator (wine-run.sh) starts it
# before every program, which does nothing once it runs; the tests' cleanup fixture ends it.
# Wine's helper processes inherit the streams of whoever starts them; started here with their
# streams on /dev/null, they no longer hold the test runner's output pipe open, which would make
# every test wait for them. WINEPREFIX (and WINEDEBUG) come from the caller.
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix of the build tree}"
export WINEPREFIX
case "${1:-}" in
start)
  mkdir -p "$WINEPREFIX"
  # One caller at a time: whoever finds no server starts it and the prefix's services, and the
  # others wait, so that no program of theirs starts the services with its own streams.
  exec 9>"$WINEPREFIX/.session.lock"
  flock 9
  # A persistent server: it stays up between the programs instead of starting for each of them.
  # It answers 0 when it started, and refuses (non-zero) when this prefix has one already.
  # What stays running must not hold the lock (9>&-), or the next caller would wait for good.
  if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
    # Creates the prefix on the first run (tens of seconds), then only starts the services.
    wineboot -i </dev/null >/dev/null 2>&1 9>&- || wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
  ;;
stop)
  # Ends the server of this prefix only, and with it every Wine process of this prefix.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
