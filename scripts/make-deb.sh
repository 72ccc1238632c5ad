#!/usr/bin/env bash
# Builds the Debian package of jxlist, build-deb/jxlist_VERSION-1_ARCH.deb (1 is the Debian
# revision, JX_DEB_REVISION), with Debian's build flags (dpkg-buildflags) and cpack; prints
# the package's path. The program is linked statically, so the package has no dependencies
# and names the C library and GCC runtime sources it carries in Built-Using (cpack's
# post-build script cmake/built-using.cmake adds it). Needs dpkg-dev, file and gzip
# (scripts/install-deps.sh installs them).
#   scripts/make-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}

# The same sources give the same package: dates come from the last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

# Every hardening Debian has: the program may be a login shell.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Build type None: Debian's flags alone decide optimisation and debugging information.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DJX_TESTS=OFF -DJX_E2E=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
cd "$build"
rm -f jxlist_*.deb
if ! cpack -G DEB >cpack.log 2>&1; then
    cat cpack.log >&2
    exit 1
fi
ls "$PWD"/jxlist_*.deb
