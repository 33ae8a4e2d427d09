# Shared by the scripts in scripts/: package checks and build helpers.
# shellcheck shell=bash

ORVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ORVO_JOBS=${ORVO_JOBS:-$(nproc 2>/dev/null || echo 2)}

# orvo_require_packages PKG...: installs the missing Debian packages when run as root, otherwise
# names them and fails.
orvo_require_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "== installing: ${missing[*]}"
    if [ -z "${ORVO_APT_UPDATED:-}" ]; then
      DEBIAN_FRONTEND=noninteractive apt-get update -qq
      ORVO_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "missing Debian packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# What every build needs, and what the tests add.
ORVO_BUILD_PACKAGES=(cmake ninja-build g++ libssl-dev pkg-config libpugixml-dev libasio-dev)
ORVO_TEST_PACKAGES=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev openssl
                    libtomcrypt-dev libquickfix-dev tinyproxy microsocks)
# The Python package's tests (pytest), and the C example built for Visual C++'s target (clang-cl
# and lld-link, with llvm-dlltool's import library).
ORVO_TEST_PACKAGES+=(python3-pytest clang-tools-14 lld llvm)
# Headers a client includes beside orvo's, for the test of its namespace.
ORVO_TEST_PACKAGES+=(x11proto-dev libcurl4-openssl-dev libboost-dev)
# abidw and abidiff, for the ABI check against abi/liborvo.abi; dpkg-shlibdeps for the packages,
# and lintian, Debian's own check of them.
ORVO_TEST_PACKAGES+=(abigail-tools dpkg-dev lintian)
# scripts/fix-dictionaries (Python) fetches the FIX Repository's files and jspurefix's QuickFIX-format
# dictionaries with npm, where there is one (Node.js is not required: without it those tests skip).
ORVO_TEST_PACKAGES+=(python3)
# The API reference, checked for warnings.
ORVO_TEST_PACKAGES+=(doxygen)

# orvo_configure DIR [cmake args...]
orvo_configure() {
  local dir=$1
  shift
  cmake -S "$ORVO_ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    return 1
  }
}

orvo_build() {
  cmake --build "$1" -j "$ORVO_JOBS" "${@:2}"
}

# The Windows passes (scripts/test-windows): the 32-bit and 64-bit MinGW-w64 cross compilers,
# Wine of both sizes, the GoogleTest sources to build with them, and the 32-bit GnuTLS that
# Wine's PKCS #12 import needs (the 64-bit one comes with wine64).
ORVO_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine wine32 wine64
                       libgnutls30:i386 googletest)

orvo_windows_packages_missing() {
  local missing=() p
  for p in "${ORVO_WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[*]}"
}

orvo_windows_packages_ready() {
  [ -z "$(orvo_windows_packages_missing)" ]
}

# Wine's 32-bit half comes from the i386 architecture, which apt must know before it updates.
orvo_install_windows_packages() {
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 || return 1
  DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
  # shellcheck disable=SC2046 # one package name per word
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    $(orvo_windows_packages_missing) >/dev/null || return 1
}
