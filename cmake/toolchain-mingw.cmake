# Cross build of the 32-bit Windows DLLs with MinGW-w64, their tests run under Wine (the
# `mingw` preset; toolchain-mingw64.cmake is the 64-bit one):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw.cmake
#   cmake --build build/windows && ctest --test-dir build/windows
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ORVO_MINGW_TRIPLE i686-w64-mingw32)
set(ORVO_WINEARCH win32)

# Double arithmetic in SSE2 registers, as on x86-64: each operation rounds to double at once, so
# the DLL computes the same doubles as the Linux library (the x87's wider registers round twice).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
