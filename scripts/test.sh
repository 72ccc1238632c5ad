#!/usr/bin/env bash
# Builds everything and runs every test, in this order:
#  1. the test dependencies (install-deps.sh);
#  2. the build with g++ (build/) and its unit, screen and end-to-end tests;
#  3. the format check (.clang-format) and clang-tidy over the program's sources;
#  4. the build with clang++ (build-clang/) and the same tests;
#  5. the demo script (check-demo.sh);
#  6. a plain build (build-plain/) that finds no test library, its install tree, manual
#     page and Debian package (check-install.sh);
#  7. the unit and screen tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build-asan/);
#  8. each fuzz target for a few seconds (build-fuzz/);
#  9. the Windows build with the MinGW-w64 cross compiler (build-win/, build-windows.sh), its
#     unit and screen tests under Wine in a prefix made afresh in build-win/wineprefix,
#     jxlist.exe end to end under Wine in a pseudo-terminal (jx_e2e_win, built in build/ with
#     JX_WIN_E2E), and the zip file with jxlist.exe, checked for its contents.
# clang (clang++, clang-format, clang-tidy) is used where it is installed (install-deps.sh
# installs it); JX_FUZZ=0 skips only the fuzz targets, JX_WINDOWS=0 only the Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJX_TESTS=ON -DJX_E2E=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 120)

clang=$(command -v clang++-14 || command -v clang++ || true)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -n "$format" ]; then
    echo "== the sources follow .clang-format"
    git ls-files '*.cc' '*.h' | xargs "$format" --dry-run --Werror
fi
if [ -n "$tidy" ]; then
    echo "== clang-tidy (the checks of .clang-tidy) over the program's sources"
    # The Win32 files are the Windows build's (the cross compiler checks them, -Wall -Wextra).
    git ls-files 'src/*.cc' | grep -v -e '_test\.cc$' -e '_win\.cc$' |
        xargs -P "$jobs" -n 4 "$tidy" -p build --quiet 2>/dev/null
fi
if [ -n "$clang" ]; then
    echo "== build and tests with clang++"
    cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
        -DJX_TESTS=ON -DJX_E2E=ON >/dev/null
    cmake --build build-clang -j "$jobs"
    (cd build-clang && ctest --output-on-failure -j "$jobs" --timeout 120)
else
    echo "== no clang++: the second compiler's build is skipped"
fi
echo "== demo script"
scripts/check-demo.sh

echo "== plain build: nothing but a C++ compiler and CMake"
# A fresh cache each time, so that no test option lingers; GoogleTest and Threads are made
# unfindable, and the cache must show that libvterm was never looked for.
rm -f build-plain/CMakeCache.txt
cmake -S . -B build-plain --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON >/dev/null
if grep -E '^(VTERM_[A-Z]*|GTest_DIR|GTEST_[A-Z_]*):' build-plain/CMakeCache.txt; then
    echo "the plain build looked for a test library" >&2
    exit 1
fi
cmake --build build-plain -j "$jobs"
echo "== install tree, manual page and Debian package"
scripts/check-install.sh build-plain

echo "== sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DJX_SANITIZE=ON -DJX_TESTS=ON -DJX_E2E=OFF \
    >/dev/null
cmake --build build-asan -j "$jobs" --target jx_tests
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 300)

# The libFuzzer targets, a few seconds each (JX_FUZZ=0 skips them).
if [ "${JX_FUZZ:-1}" = 0 ]; then
    echo "== fuzz targets skipped (JX_FUZZ=0)"
elif [ -z "$clang" ]; then
    echo "== fuzz targets skipped: no clang++"
else
    echo "== fuzz targets, ${JX_FUZZ_SECONDS:-5} seconds each"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
        -DJX_FUZZ=ON -DJX_E2E=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target jx_fuzz
    fuzz/run.sh -t "${JX_FUZZ_SECONDS:-5}" build-fuzz
fi
if [ "${JX_WINDOWS:-1}" = 0 ]; then
    echo "== Windows build skipped (JX_WINDOWS=0)"
else
    echo "== Windows build (cross compiler)"
    windows_start=$SECONDS
    scripts/build-windows.sh --tests
    wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
    echo "== Windows tests under Wine"
    # A prefix of this run's own, made once (wineboot) before the tests start.
    rm -rf build-win/wineprefix
    export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
    prefix_start=$SECONDS
    "$wine" wineboot -i >/dev/null 2>&1
    echo "the Wine prefix took $((SECONDS - prefix_start)) s"
    (cd build-win && "$wine" jx_tests.exe --gtest_brief=1)
    if [ -f build-win/jxlist.exe ]; then
        echo "== jxlist.exe end to end under Wine (jx_e2e_win), beside the Linux program"
        cmake -S . -B build -DJX_WIN_E2E=ON -DJX_WIN_EXE="$PWD/build-win/jxlist.exe" >/dev/null
        cmake --build build -j "$jobs" --target jx_e2e_win
        build/jx_e2e_win --gtest_brief=1
    fi
    "$wine" wineboot -e >/dev/null 2>&1 || true
    if [ -f build-win/jxlist.exe ]; then
        if x86_64-w64-mingw32-objdump -p build-win/jxlist.exe | grep 'DLL Name' |
            grep -viE 'DLL Name: (kernel32|user32|advapi32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]*)\.dll'; then
            echo "jxlist.exe needs a DLL beyond the system's" >&2
            exit 1
        fi
        echo "== Windows zip file"
        zip=$(ls build-win/jxlist-*-windows-x86_64.zip)
        listed=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
        if [ "$listed" != "LICENSE README.md jxlist.exe " ]; then
            echo "$zip holds: $listed" >&2
            exit 1
        fi
        unzip -l "$zip"
    else
        echo "== no Win32 layer in the tree yet: no jxlist.exe, no zip file"
    fi
    echo "the Windows stage took $((SECONDS - windows_start)) s"
fi
echo "== all tests passed"
