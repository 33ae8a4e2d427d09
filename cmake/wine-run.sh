#!/bin/sh
# wine-run.sh PROGRAM [ARGS...]: runs a Windows program under Wine, as the cross build's
# emulator, in the build tree's Wine session (started first if need be, wine-session.sh). Wine 8
# itself now and then dies of SIGSEGV while a program exits, after the program has done all its
# work (a few runs in a thousand), and on a loaded machine it now and then fails to start the
# program at all ("ShellExecuteEx failed"), before any of it has run. Such a run is made again,
# up to three times in all; the output of the run that counts is passed on, once.
"$(dirname "$0")/wine-session.sh" start || exit 1
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  wine "$@" </dev/null >"$out" 2>"$err"
  status=$?
  if [ "$attempt" -ge 3 ]; then break; fi
  if [ "$status" -eq 139 ]; then
    echo "wine-run.sh: Wine died of SIGSEGV running $1, running it again" >&2
  elif [ "$status" -ne 0 ] && [ ! -s "$out" ] && grep -q "ShellExecuteEx failed" "$err"; then
    echo "wine-run.sh: Wine could not start $1, starting it again" >&2
  else
    break
  fi
  attempt=$((attempt + 1))
done
cat "$out"
cat "$err" >&2
exit "$status"
