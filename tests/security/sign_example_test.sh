#!/bin/sh
# Signs a file with orvo_sign and checks the signature with the openssl command line, for an
# RSA and an ECDSA identity: the original verifies, a changed byte does not, a wrong password
# is refused, and no copy of the password is left in freed memory. Then what cannot be signed:
# devices, oversized and damaged files and exhausted memory end with a message that says which.
# Usage: sign_example_test.sh ORVO_SIGN OPENSSL WORKDIR [ORVO_SIGN_RESIDUE [LIMIT_MEMORY]]
set -eu
sign=$1
openssl=$2
dir=$3
residue=${4:-}  # empty: skip the freed-memory check
limit_memory=${5:-}  # empty: skip the exhausted-memory check (sanitizers reserve memory of their own)
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

fail() {
  echo "sign_example_test: $*" >&2
  exit 1
}

printf 'order 42\n' >data.txt
printf 'order 43\n' >changed.txt
printf 's3cret pass\n' >pass.txt

for key in rsa:2048 ec; do
  rm -f key.pem cert.pem id.p12 data.sig signer.pem
  if [ "$key" = ec ]; then
    "$openssl" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -sha384 -keyout key.pem \
      -out cert.pem -days 1 -nodes -subj /CN=orvo-sign-test 2>/dev/null
  else
    "$openssl" req -x509 -newkey "$key" -keyout key.pem -out cert.pem -days 1 -nodes \
      -subj /CN=orvo-sign-test 2>/dev/null
  fi
  "$openssl" pkcs12 -export -inkey key.pem -in cert.pem -out id.p12 -passout 'pass:s3cret pass'

  "$sign" --pkcs12 id.p12 --pass-file pass.txt --in data.txt --out data.sig --cert-out signer.pem
  "$openssl" x509 -in signer.pem -outform DER -out signer.der
  "$openssl" x509 -in cert.pem -outform DER -out cert.der
  cmp -s signer.der cert.der || fail "$key: the written certificate is not the signer's"

  "$openssl" cms -verify -inform DER -in data.sig -binary -content data.txt \
    -certfile signer.pem -noverify -out /dev/null 2>/dev/null ||
    fail "$key: the signature does not verify"
  if "$openssl" cms -verify -inform DER -in data.sig -binary -content changed.txt \
    -certfile signer.pem -noverify -out /dev/null 2>/dev/null; then
    fail "$key: the signature verifies over changed data"
  fi

  ORVO_SIGN_TEST_PASS='s3cret pass' "$sign" --pkcs12 id.p12 --pass-env ORVO_SIGN_TEST_PASS \
    --in data.txt --out env.sig
  "$openssl" cms -verify -inform DER -in env.sig -binary -content data.txt \
    -certfile cert.pem -noverify -out /dev/null 2>/dev/null ||
    fail "$key: the signature made with the password from the environment does not verify"

  [ -z "$residue" ] ||
  for source in "--pass-file pass.txt" "--pass-env ORVO_SIGN_TEST_PASS"; do
    status=0
    # shellcheck disable=SC2086 # the arguments are split on purpose
    ORVO_TEST_SECRET='s3cret pass' ORVO_SIGN_TEST_PASS='s3cret pass' "$residue" --pkcs12 id.p12 \
      $source --in data.txt --out residue.sig || status=$?
    [ "$status" = 0 ] || fail "$key: $source gave status $status with the checking allocator"
  done

  status=0
  ORVO_SIGN_TEST_PASS=wrong "$sign" --pkcs12 id.p12 --pass-env ORVO_SIGN_TEST_PASS \
    --in data.txt --out wrong.sig 2>wrong.txt || status=$?
  [ "$status" = 1 ] || fail "$key: a wrong password gave status $status"
  grep -q "wrong password or damaged" wrong.txt || fail "$key: a wrong password said $(cat wrong.txt)"
done

# expect STATUS TEXT ARGS...: orvo_sign ends with STATUS and says TEXT.
expect() {
  want=$1
  text=$2
  shift 2
  status=0
  "$sign" "$@" --out bad.sig 2>said.txt || status=$?
  [ "$status" = "$want" ] || fail "$* gave status $status: $(cat said.txt)"
  grep -q "$text" said.txt || fail "$* said $(cat said.txt), not $text"
}
head -c 300 id.p12 >truncated.p12
: >empty.p12
head -c 2000000 /dev/zero >huge.p12
expect 1 "truncated or damaged" --pkcs12 truncated.p12 --pass-file pass.txt --in data.txt
expect 1 "is empty" --pkcs12 empty.p12 --pass-file pass.txt --in data.txt
expect 2 "too large" --pkcs12 huge.p12 --pass-file pass.txt --in data.txt
expect 2 "not a regular file" --pkcs12 /dev/zero --pass-file pass.txt --in data.txt
expect 2 "not a regular file" --pkcs12 id.p12 --pass-file pass.txt --in /dev/zero
# The older PKCS #12 form (RC2-40, 3DES) reads as well.
"$openssl" pkcs12 -export -legacy -inkey key.pem -in cert.pem -out legacy.p12 \
  -passout 'pass:s3cret pass'
"$sign" --pkcs12 legacy.p12 --pass-file pass.txt --in data.txt --out legacy.sig ||
  fail "the older PKCS #12 form was refused"
# Without OpenSSL's legacy provider the message names it instead of blaming the password.
OPENSSL_MODULES=$dir/no-modules expect 1 "legacy provider" --pkcs12 legacy.p12 \
  --pass-file pass.txt --in data.txt
if [ -n "$limit_memory" ]; then
  # 300 MB of data under a 200 MB address space: out of memory, said, and status 1.
  head -c 300000000 /dev/zero >big.txt
  status=0
  (ulimit -v 200000 && exec "$sign" --pkcs12 id.p12 --pass-file pass.txt --in big.txt \
    --out big.sig) 2>said.txt || status=$?
  rm -f big.txt
  [ "$status" = 1 ] || fail "exhausted memory gave status $status: $(cat said.txt)"
  grep -q "out of memory" said.txt || fail "exhausted memory said $(cat said.txt)"
fi

status=0
"$sign" --pkcs12 id.p12 --in data.txt --out x.sig 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "no password source gave status $status"

# A directory where a file belongs is an input that cannot be read, not a crash.
mkdir -p adir
for args in "--pkcs12 adir --pass-file pass.txt --in data.txt" \
  "--pkcs12 id.p12 --pass-file adir --in data.txt" \
  "--pkcs12 id.p12 --pass-file pass.txt --in adir"; do
  status=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  "$sign" $args --out dir.sig 2>/dev/null || status=$?
  [ "$status" = 2 ] || fail "$args gave status $status"
done
echo "sign_example_test: passed"
