#!/usr/bin/env bash
# The Windows install as a user gets it: `cmake --install` of the build tree into a fresh folder,
# then its programs run under Wine from that folder alone (no build tree, no MinGW folders on
# the path): orvo-fix checks messages, and orvo_fix_client trades with the transport DLL beside
# it against the native exchange simulator. Also what the folder must hold: every DLL in bin/,
# the MinGW runtime among them, no XML dictionary, each binary stripped, each of ours
# versioned.
# usage: installed_tree.sh BUILD OBJDUMP SIMULATOR EMULATOR MESSAGES
#   EMULATOR is '|'-separated; MESSAGES a file of FIX messages for orvo-fix.
set -euo pipefail
build=$1 objdump=$2 simulator=$3 emulator=$4 messages=$5
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$prefix" --component strpack >/dev/null
bin=$prefix/bin
for file in orvo.dll orvo_fix.dll orvo_fix_transport.dll strpack.dll orvo-fix.exe \
  orvo_fix_client.exe libstdc++-6.dll libwinpthread-1.dll; do
  [ -f "$bin/$file" ] || fail "bin/$file is not installed"
done
ls "$bin"/libgcc_s_*.dll >/dev/null 2>&1 || fail "no libgcc DLL in bin/"
stray=$(find "$prefix" -name '*.dll' -not -path "$bin/*" -o -name '*.xml')
[ -z "$stray" ] || fail "installed where no loader looks: $stray"

version=$(sed -n 's/^#define ORVO_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/orvo/version.h")
for file in "$bin"/*.dll "$bin"/*.exe; do
  if "$objdump" -h "$file" | grep -q '\.debug_'; then fail "$file is not stripped"; fi
done
for file in "$bin"/orvo*.dll "$bin"/strpack.dll "$bin"/*.exe; do
  # VERSIONINFO strings are UTF-16: FileVersion, then the version itself.
  strings -el "$file" | grep -A1 -x FileVersion | grep -qx "$version" ||
    fail "$file has no version resource of $version"
done

# Wine with the install's bin/ as the only folder of DLLs: the program's own.
IFS='|' read -r -a given <<<"$emulator"
wine=()
for word in "${given[@]}"; do
  case "$word" in WINEPATH=*) ;; *) wine+=("$word") ;; esac
done
checked=$(WINEPATH= "${wine[@]}" "$bin/orvo-fix.exe" check "Z:$messages" 2>&1 | tr -d '\r') ||
  fail "the installed orvo-fix.exe: $checked"
echo "orvo-fix.exe: $checked"
"$here/../fix/transport/wine_fix_client.sh" "$simulator" "$emulator" "" "$bin/orvo_fix_client.exe"
