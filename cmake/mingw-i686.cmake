# Cross build of the 32-bit Windows plug-in with Debian's mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# Every processor that runs a supported Windows has SSE2, and the pixel
# kernels have paths for it. The host's threads give a stack aligned to 4
# bytes only, so functions that keep SSE2 values on the stack realign it.
# Floating point goes through SSE2 too, not the x87 unit: the arc rules'
# edge tests then round as in the native build, not at 80 bits, so both
# builds decide a pixel on an edge alike.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs run under wine.
find_program(KEL_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KEL_WINE}")
