# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64-posix,
# whose threads are POSIX threads: std::thread and std::mutex need them). Used by
# scripts/build-windows.sh: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(JX_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${JX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${JX_MINGW_PREFIX}-windres)

# Headers and libraries from the cross tree only; programs (cmake, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${JX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs run under Wine (ctest and gtest_discover_tests start them through it).
find_program(JX_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(JX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${JX_WINE})
endif()
