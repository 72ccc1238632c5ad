#!/usr/bin/env bash
# Builds the launcher and starts it on a demo menu in demo/home, or in an empty directory to
# walk through the setup wizard. Run scripts/demo.sh --help for the choices.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: scripts/demo.sh [--reset | --empty | --help]

Builds build/jxlist and starts it in demo/home on a ready menu of everyday programs
(top, bc, vi, a shell, df, ...). The menu is made only when demo/home holds none, so
changes made in the demo (A or C at the menu) are kept from one start to the next.

  --reset   make demo/home's menu afresh, dropping the changes
  --empty   start in the empty directory demo/empty (emptied first) to walk through
            the setup wizard
  --help    show this help

The demo's files live in demo/ (ignored by git), or in $JX_DEMO_DIR when that is set.
Quit the menu with Q.
USAGE
}

mode=home
case "${1:-}" in
    "") ;;
    --reset) mode=reset ;;
    --empty) mode=empty ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "demo.sh: unknown argument '$1'" >&2
        usage >&2
        exit 2
        ;;
esac
if [ $# -gt 1 ]; then
    echo "demo.sh: one argument at most" >&2
    usage >&2
    exit 2
fi

cd "$(dirname "$0")/.."
root=$PWD
demo=${JX_DEMO_DIR:-$root/demo}
scripts/install-deps.sh --build-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target jxlist

if [ "$mode" = empty ]; then
    rm -rf "$demo/empty"
    mkdir -p "$demo/empty"
    cd "$demo/empty"
    echo "Home directory for the wizard's path question: ${PWD#/}"
    sleep 2
    exec "$root/build/jxlist"
fi

mkdir -p "$demo/home"
cd "$demo/home"
# The menu file in any letter case, as the launcher finds it.
existing=$(find . -maxdepth 1 -type f -iname jxlist.cfg -print -quit)
if [ "$mode" = reset ] || [ -z "$existing" ]; then
    [ -n "$existing" ] && rm -f "$existing"
    home=${PWD#/}
    # 28 lines: name, drive, home directory, 12 program names, 12 directories, root directory.
    lines=(
        "Demo User" "C" "$home"
        "top" "bc" "vi" "sh" "" "df" "uptime" "ps" "free" "id" "who" "date"
        '\usr\bin' "USR/BIN" "usr/bin" "bin" "" "usr/bin" "usr/bin" "usr/bin" "usr/bin" "usr/bin"
        "usr/bin" "usr/bin"
        ""
    )
    : >JXLIST.CFG
    for line in "${lines[@]}"; do
        case "$line" in *,* | " "* | *" ") line="\"$line\"" ;; esac
        printf '%s\r\n' "$line" >>JXLIST.CFG
    done
    echo "demo/home: a fresh demo menu"
else
    echo "demo/home: the menu as last left (scripts/demo.sh --reset makes it afresh)"
fi
exec "$root/build/jxlist"
