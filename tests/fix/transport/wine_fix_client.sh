#!/usr/bin/env bash
# The Windows build's orvo_fix_client, with its FIX transport DLL, under Wine against the native
# QuickFIX exchange simulator on a free port of 127.0.0.1: five orders must all be filled.
# With --tls, over TLS (Schannel) instead: the simulator serving certificates made here by the
# host's openssl, and openssl s_server for what the client must refuse (a certificate from an
# unknown CA, for another name, expired; TLS 1.0 and 1.1; a required client certificate), and
# that it goes on when a client certificate is only asked for.
# The client's hello is traced: SNI for a name, none for an address.
# usage: wine_fix_client.sh [--tls] SIMULATOR EMULATOR PATHS CLIENT
#   EMULATOR and PATHS are '|'-separated: the emulator's command, and the folders of the DLLs.
set -euo pipefail
tls=false
if [ "$1" = --tls ]; then tls=true && shift; fi
simulator=$1 client=$4
source "$(dirname "$0")/../../../scripts/lib/simulator.sh"
wine_command "$2" "$3"

# run_client HOST:PORT [ARGS...]: the client's output, its errors included, carriage returns
# dropped; its status in client_status.
run_client() {
  local at=$1
  shift
  client_status=0
  client_output=$(WINEPATH="$winepath" "${emulator[@]}" "$client" --url "FIX:$at" \
    --sender WINE --target EXCH --orders 5 --timeout 20000 "$@" 2>&1 | tr -d '\r') ||
    client_status=$?
}

# expect_filled HOST:PORT [ARGS...]: every order filled.
expect_filled() {
  run_client "$@" --quiet
  echo "$client_output"
  case "$(echo "$client_output" | tail -n 1)" in
    "orders 5 filled 5 "*) ;;
    *) echo "FAILED: not every order was filled ($*)" >&2; exit 1 ;;
  esac
}

if ! $tls; then
  start_simulator "$simulator" --target WINE
  expect_filled "127.0.0.1:$simulator_port"
  exit 0
fi

pki=$(mktemp -d)
cleanup() {
  set +e  # whatever is gone already
  [ -z "${simulator_pid:-}" ] || { kill "$simulator_pid" 2>/dev/null; wait "$simulator_pid" 2>/dev/null; }
  [ -z "${s_server_pid:-}" ] || kill "$s_server_pid" 2>/dev/null
  rm -rf "$pki" "${simulator_output:-}"
}
trap cleanup EXIT
(
  cd "$pki"
  quiet() { "$@" >/dev/null 2>&1 || { echo "openssl failed: $*" >&2; exit 1; }; }
  for ca in ca other; do
    quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem -days 30 \
      -subj "/CN=orvo $ca test CA"
  done
  quiet openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost
  # issue NAME CA DAYS ALT_NAMES: a server certificate for server.key (DAYS -1: ended yesterday)
  issue() {
    printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$4" \
      >"$1.ext"
    quiet openssl x509 -req -in server.csr -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
      -out "$1.pem" -days "$3" -extfile "$1.ext"
  }
  issue good ca 30 DNS:localhost,IP:127.0.0.1
  issue unknown-ca other 30 DNS:localhost,IP:127.0.0.1
  issue wrong-name ca 30 DNS:wrong.example,IP:127.0.0.2
  issue expired ca -1 DNS:localhost,IP:127.0.0.1
)
ca=(--secure --ca-file "Z:$pki/ca.pem")

# tls_simulator CERTIFICATE: a fresh simulator (each session begins at sequence number 1).
tls_simulator() {
  cleanup_simulator=${simulator_pid:-}
  [ -z "$cleanup_simulator" ] || { kill "$cleanup_simulator"; wait "$cleanup_simulator" 2>/dev/null || true; }
  rm -f "${simulator_output:-}"
  start_simulator "$simulator" --target WINE --tls-cert "$pki/$1" --tls-key "$pki/server.key"
  trap cleanup EXIT
}
# Orders filled over TLS 1.2, by address (no SNI; the module matches the address) and by name.
tls_simulator good.pem
expect_filled "127.0.0.1:$simulator_port" "${ca[@]}"
tls_simulator good.pem
expect_filled "localhost:$simulator_port" "${ca[@]}"
# CHECK_SSL_ERROR N: the session goes ahead and says what it did not check.
tls_simulator unknown-ca.pem
run_client "127.0.0.1:$simulator_port" --secure --no-verify
echo "$client_output" | grep -q "TLSv1.2 to .*NOT verified.*unknown authority" || {
  echo "$client_output"
  echo "FAILED: --no-verify does not say the certificate was not verified" >&2
  exit 1
}

fail() { echo "FAILED: $*" >&2; exit 1; }

# s_server_run CERTIFICATE [S_SERVER ARGS...]: openssl s_server serving CERTIFICATE on a free
# port, and the client connecting to $host trusting what $trust says (and any $client_args);
# the server's output is in $pki/s_server.log then, its trace of the handshake in trace.log.
host=127.0.0.1
trust=("${ca[@]}")
client_args=()
s_server_run() {
  local certificate=$1 log="$pki/s_server.log"
  shift
  # Its input never ends (a FIFO open both ways): at the end of its input s_server stops.
  [ -p "$pki/input" ] || { mkfifo "$pki/input" && exec 7<>"$pki/input"; }
  : >"$log"  # there before the server writes to it, for the wait below
  openssl s_server -accept 127.0.0.1:0 -cert "$pki/$certificate" -key "$pki/server.key" \
    -naccept 1 -trace -msgfile "$pki/trace.log" "$@" >"$log" 2>&1 <&7 &
  s_server_pid=$!
  local port="" _
  for _ in $(seq 100); do
    port=$(sed -n 's/^ACCEPT 127.0.0.1:\([0-9]*\)$/\1/p' "$log")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$log"; fail "openssl s_server did not start"; }
  run_client "$host:$port" "${trust[@]}" "${client_args[@]}"
  kill "$s_server_pid" 2>/dev/null || true
  wait "$s_server_pid" 2>/dev/null || true
}

# expect_refused EXPECTED CERTIFICATE [S_SERVER ARGS...]: as s_server_run; the client must fail
# naming EXPECTED, having sent SNI for a host name and none for an address.
expect_refused() {
  local expected=$1 certificate=$2
  shift 2
  s_server_run "$certificate" "$@"
  if [ "$client_status" -eq 0 ] || ! echo "$client_output" | grep -q "$expected"; then
    echo "$client_output"
    fail "$certificate $*: the client did not refuse with \"$expected\""
  fi
  local sni
  sni=$(grep -A1 'extension_type=server_name' "$pki/trace.log" | tail -n 1 || true)
  case "$host" in
    *[a-z]*) [[ "$sni" == *"$host"* ]] || fail "no SNI for $host" ;;
    *) [ -z "$sni" ] || fail "SNI for the address $host: $sni" ;;
  esac
  echo "refused $certificate $* at $host: $(echo "$client_output" | grep -m1 "$expected")"
}
expect_refused "issued by an unknown authority" unknown-ca.pem
expect_refused "for another name" wrong-name.pem
host=localhost expect_refused "for another name" wrong-name.pem
expect_refused "expired or not yet valid" expired.pem
trust=(--secure)  # the system's trust store, which does not hold the test CA
expect_refused "issued by an unknown authority" good.pem
trust=("${ca[@]}")
# Refused by Schannel itself, or by the module once the handshake is done where the system
# does not hold to the credentials' limits.
for old in -tls1 -tls1_1; do
  expect_refused "TLS handshake with server 127.0.0.1:[0-9]* failed" good.pem "$old" \
    -cipher DEFAULT@SECLEVEL=0
done
# A server that asks for a client certificate: without one the handshake goes on where the
# certificate is optional (the Logon reaches the server, which does not answer it)...
client_args=(--orders 0 --timeout 1500)
s_server_run good.pem -verify 1
grep -aq '35=A' "$pki/s_server.log" || {
  echo "$client_output"
  fail "no Logon reached a server asking for an optional client certificate"
}
echo "a server asking for an optional client certificate got the Logon"
# ... and fails where it is required.
expect_refused "TLS handshake with server 127.0.0.1:[0-9]* failed" good.pem -Verify 1
