#!/usr/bin/env bash
# Checks what a user gets from a build tree:
#  - cmake --install into a temporary prefix gives bin/jxlist, share/man/man1/jxlist.1 and
#    share/doc/jxlist/README.md; the installed program answers --version and --help;
#  - the manual page renders without a single warning, has its sections, names every
#    option of --help and gives the build's version in its title line;
#  - where lintian is present, the Debian package (scripts/make-deb.sh): its files, its
#    dependencies (or, linked statically, the Built-Using field and the copyright of what it
#    carries), the program and manual page it unpacks, its maintainer scripts (installed,
#    upgraded, removed and purged by dpkg in a scratch root: /usr/bin/jxlist in its
#    /etc/shells exactly while installed), and lintian without an error.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-install.sh BUILD_DIR}

fail() {
    echo "check-install: $*" >&2
    exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- the install tree
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/jxlist share/man/man1/jxlist.1 share/doc/jxlist/README.md; do
    [ -f "$prefix/$file" ] || fail "cmake --install left out $file"
done
[ -x "$prefix/bin/jxlist" ] || fail "bin/jxlist is not executable"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
got=$("$prefix/bin/jxlist" --version | head -n 1)
[ "$got" = "jxlist $version" ] || fail "--version says '$got', the build says $version"
"$prefix/bin/jxlist" --help | grep -q '^Usage: jxlist ' || fail "--help shows no usage"
if "$prefix/bin/jxlist" --help >/dev/full 2>"$scratch/full"; then
    fail "--help into a full disk reported success"
fi
grep -q '^jxlist: ' "$scratch/full" || fail "--help into a full disk said nothing"

# ---- the manual page: not one warning from groff (every warning on) nor from man
check_manual_page() {
    local page=$1 warnings
    warnings=$(zcat -f "$page" | groff -ww -mandoc -z 2>&1) || fail "groff failed on $page"
    [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man warns about $page: $warnings"
    fi
    local text
    text=$(zcat -f "$page" | groff -mandoc -Tutf8 -P-cbou 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" \
        EXAMPLES "SEE ALSO"; do
        grep -qx "$section" <<<"$text" || fail "$page has no section $section"
    done
    local title
    title=$(zcat -f "$page" | grep -m1 '^\.TH ') || fail "$page has no .TH line"
    grep -Fq "\"jxlist $version\"" <<<"$title" ||
        fail "$page says '$title', the build's version is $version"
    for option in $("$prefix/bin/jxlist" --help | grep -o -- '--[a-z]*' | sort -u); do
        grep -q -- "$option" <<<"$text" || fail "$page does not describe $option"
    done
}
check_manual_page "$prefix/share/man/man1/jxlist.1"
echo "install tree and manual page: good"

# ---- the Debian package
if ! command -v lintian >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "no lintian or dpkg-dev here: the Debian package is not checked"
    exit 0
fi
deb=$(scripts/make-deb.sh "$build-deb")
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/jxlist ./usr/share/man/man1/jxlist.1.gz \
    ./usr/share/doc/jxlist/copyright ./usr/share/doc/jxlist/changelog.Debian.gz; do
    grep -qx -- "$file" <<<"$contents" || fail "$deb lacks $file"
done
unpacked=$scratch/unpacked
dpkg-deb --extract "$deb" "$unpacked"
got=$("$unpacked/usr/bin/jxlist" --version | head -n 1)
[ "$got" = "jxlist $version" ] || fail "the packaged program says '$got'"
copyright=$unpacked/usr/share/doc/jxlist/copyright
if readelf --dynamic "$unpacked/usr/bin/jxlist" | grep -q NEEDED; then
    [ -n "$(dpkg-deb --field "$deb" Depends)" ] || fail "$deb has no dependencies"
else
    # Linked statically, it carries the C library and the GCC runtime libraries: the package
    # names their sources and versions, and its copyright file their licences.
    built_using=$(dpkg-deb --field "$deb" Built-Using)
    for source in 'glibc' 'gcc-[0-9]+'; do
        grep -Eq "(^|, )$source \(= [^)]+\)" <<<"$built_using" ||
            fail "$deb is linked statically but its Built-Using ('$built_using') lacks $source"
    done
    for licence in 'LGPL-2.1+' 'GPL-3+ with GCC-exception-3.1 exception'; do
        grep -Fqx "License: $licence" "$copyright" ||
            fail "$deb is linked statically but its copyright file lacks the $licence licence"
    done
    grep -Fq 'GCC RUNTIME LIBRARY EXCEPTION' "$copyright" ||
        fail "the copyright file lacks the GCC Runtime Library Exception"
fi
check_manual_page "$unpacked/usr/share/man/man1/jxlist.1.gz"
grep -q '^License: Expat' "$copyright" ||
    fail "the copyright file names no licence"

# ---- the maintainer scripts: a login shell in /etc/shells while the package is installed
control=$scratch/control
dpkg-deb --control "$deb" "$control"
for script in postinst postrm; do
    [ -f "$control/$script" ] || fail "$deb has no $script"
    [ "$(stat -c %a "$control/$script")" = 755 ] || fail "$deb's $script is not mode 0755"
done
# The package is installed, upgraded and removed for real, by dpkg, in a scratch root. The
# scripts run on this system (chrootless) with DPKG_ROOT naming the scratch root, where
# add-shell and remove-shell edit its etc/shells. This system's /etc/shells is out of their
# reach: the superuser's dpkg runs where /etc is mounted read-only (a mount namespace of its
# own) or, where no namespace can be had, as nobody.
root=$scratch/root
mkdir -p "$root/etc" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" \
    "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
printf '# /etc/shells: valid login shells\n/bin/sh\n/usr/bin/bash\n' >"$root/etc/shells"
cp "$root/etc/shells" "$scratch/shells.before"
cp "$deb" "$scratch/jxlist.deb"
confine=
if [ "$(id -u)" -eq 0 ]; then
    read_only_etc='mount --bind /etc /etc && mount -o remount,bind,ro /etc && [ ! -w /etc ]'
    if unshare --mount sh -c "$read_only_etc" 2>/dev/null; then
        confine=namespace
    else
        confine=nobody
        chmod 755 "$scratch"
        chown -R "$(id -u nobody):$(id -g nobody)" "$root" "$scratch/jxlist.deb"
    fi
fi
scratch_dpkg() {
    local -a dpkg=(env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        dpkg --root="$root" --force-not-root --force-script-chrootless --force-depends
        --log=/dev/null "$@")
    case $confine in
        namespace) unshare --mount sh -c "$read_only_etc"' && exec "$@"' sh "${dpkg[@]}" ;;
        nobody) setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups \
            "${dpkg[@]}" ;;
        *) "${dpkg[@]}" ;;
    esac >"$scratch/dpkg.log" 2>&1 || fail "dpkg $* failed in the scratch root: $(cat "$scratch/dpkg.log")"
}
registered() { grep -cx /usr/bin/jxlist "$root/etc/shells" || true; }
system_shells=$(cksum </etc/shells)
scratch_dpkg --install "$scratch/jxlist.deb"
[ "$(registered)" = 1 ] || fail "after dpkg -i /etc/shells does not name /usr/bin/jxlist once"
# An upgrade: the old postrm has run once the new package is unpacked, its postinst not yet.
scratch_dpkg --unpack "$scratch/jxlist.deb"
[ "$(registered)" = 1 ] || fail "an upgrade took /usr/bin/jxlist out of /etc/shells"
scratch_dpkg --configure jxlist
[ "$(registered)" = 1 ] || fail "after an upgrade /etc/shells does not name /usr/bin/jxlist once"
scratch_dpkg --remove jxlist
cmp -s "$root/etc/shells" "$scratch/shells.before" ||
    fail "after dpkg -r /etc/shells is not as it was: $(cat "$root/etc/shells")"
scratch_dpkg --install "$scratch/jxlist.deb"
scratch_dpkg --purge jxlist
[ "$(registered)" = 0 ] || fail "after dpkg -P /etc/shells still names /usr/bin/jxlist"
[ "$(cksum </etc/shells)" = "$system_shells" ] || fail "the system's /etc/shells changed"
echo "maintainer scripts: /usr/bin/jxlist added to /etc/shells on install, kept on upgrade," \
    "taken out on removal and purge"
echo "lintian (an error fails the check; warnings and notes are shown):"
status=0
lintian --fail-on error --display-info --show-overrides "$deb" >"$scratch/lintian" 2>&1 || status=$?
grep -v '^running with root privileges' "$scratch/lintian" || true
[ "$status" -eq 0 ] || fail "lintian reports an error on $deb"
echo "Debian package $(basename "$deb"): good"
