#!/usr/bin/env bash
# Builds the Windows console program with the MinGW-w64 cross compiler, in build-win/:
#   scripts/build-windows.sh          build-win/jxlist.exe (static: no DLL beyond the system's)
#   scripts/build-windows.sh --tests  also build-win/jx_tests.exe and, with jxlist.exe,
#                                     build-win/jxlist-VERSION-windows-x86_64.zip
# Needs g++-mingw-w64-x86-64-posix and CMake (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

tests=OFF
case "${1:-}" in
    "") ;;
    --tests) tests=ON ;;
    *)
        echo "usage: scripts/build-windows.sh [--tests]" >&2
        exit 2
        ;;
esac
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "build-windows.sh: no x86_64-w64-mingw32-g++-posix (apt-get install g++-mingw-w64-x86-64-posix)" >&2
    exit 1
fi

cmake --no-warn-unused-cli -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_TESTS="$tests" >/dev/null
cmake --build build-win -j "$(nproc)"
if [ -f build-win/jxlist.exe ] && [ "$tests" = ON ]; then
    cmake --build build-win --target jx_zip
fi
