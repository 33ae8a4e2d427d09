# Cross build of the 64-bit Windows DLLs with MinGW-w64, their tests run under Wine in a 64-bit
# prefix (the `mingw64` preset):
#   cmake -S . -B build/windows64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(ORVO_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
