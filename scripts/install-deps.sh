#!/usr/bin/env bash
# Installs what the build and the tests need on Debian (as root), or says what to install.
#   scripts/install-deps.sh              everything scripts/test.sh needs
#   scripts/install-deps.sh --build-only the program's build alone: a C++ compiler and CMake
set -euo pipefail

packages=(cmake g++ make)
if [ "${1:-}" != "--build-only" ]; then
    # The tests: GoogleTest, libvterm for the end-to-end runs, locales (the sources localedef
    # makes the end-to-end tests' Latin-1 locale from), groff-base (groff and its man macros)
    # for the manual page check, dpkg-dev, file and lintian for the Debian package.
    packages+=(libgtest-dev libvterm-dev locales groff-base dpkg-dev file lintian)
    # The Windows build: the MinGW-w64 cross compiler, Wine to run its tests and unzip to
    # check its zip file; JX_WINDOWS=0 leaves them out.
    if [ "${JX_WINDOWS:-1}" != 0 ]; then
        packages+=(g++-mingw-w64-x86-64-posix wine wine64 unzip)
    fi
    # The second compiler, the fuzz targets (libFuzzer and the sanitizers in clang's
    # runtime), the format and the lint checks; JX_FUZZ=0 leaves clang out.
    if [ "${JX_FUZZ:-1}" != 0 ]; then
        packages+=(clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14)
    fi
fi
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
