#!/usr/bin/env bash
# Checks that scripts/demo.sh keeps a demo menu the user changed and makes it afresh only
# when it is missing or with --reset. Runs the demo in a temporary directory without a
# terminal, so the launcher itself stops at once ("must be a terminal") each time.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-demo: $*" >&2
    exit 1
}
export JX_DEMO_DIR
JX_DEMO_DIR=$(mktemp -d)
trap 'rm -rf "$JX_DEMO_DIR"' EXIT
menu=$JX_DEMO_DIR/home/JXLIST.CFG
demo() { scripts/demo.sh "$@" </dev/null >/dev/null 2>&1 || true; }

scripts/demo.sh --help | grep -q -- '--reset' || fail "--help does not name --reset"

demo
[ -f "$menu" ] || fail "no demo menu was made"
fresh=$(cat "$menu")
[ "$(wc -l <"$menu")" -eq 28 ] || fail "the demo menu is not 28 lines"

printf 'Changed by the user\r\n' >"$menu.new"
tail -n +2 "$menu" >>"$menu.new"
mv "$menu.new" "$menu"
changed=$(cat "$menu")
demo
[ "$(cat "$menu")" = "$changed" ] || fail "a second start lost the user's change"

demo --reset
[ "$(cat "$menu")" = "$fresh" ] || fail "--reset did not make the menu afresh"

# The launcher finds its file in any letter case; so does the demo.
mv "$menu" "$JX_DEMO_DIR/home/jxlist.cfg"
demo
[ ! -e "$menu" ] || fail "the demo made a second menu beside jxlist.cfg"
echo "demo script: good"
