#!/usr/bin/env bash
# Builds the launcher and starts it on a demo menu in demo/home (made here), or, with
# --empty, in the empty directory demo/empty to walk through the setup wizard.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target jxlist

if [ "${1:-}" = "--empty" ]; then
    rm -rf demo/empty
    mkdir -p demo/empty
    cd demo/empty
    echo "Home directory for the wizard's path question: ${PWD#/}"
    sleep 2
    exec ../../build/jxlist
fi

mkdir -p demo/home
cd demo/home
home=${PWD#/}
# 28 lines: name, drive, home directory, 12 program names, 12 directories, root directory.
lines=(
    "Demo User" "C" "$home"
    "top" "bc" "vi" "sh" "" "df" "uptime" "ps" "free" "id" "who" "date"
    '\usr\bin' "USR/BIN" "usr/bin" "bin" "" "usr/bin" "usr/bin" "usr/bin" "usr/bin" "usr/bin"
    "usr/bin" "usr/bin"
    ""
)
: > JXLIST.CFG
for line in "${lines[@]}"; do
    case "$line" in *,*|" "*|*" ") line="\"$line\"" ;; esac
    printf '%s\r\n' "$line" >> JXLIST.CFG
done
exec ../../build/jxlist
