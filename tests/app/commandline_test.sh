#!/bin/sh
# The installed program's command line, run as a user would: no display, a
# fresh home. --version and --help print and exit 0 without opening a window
# (there is no display to open one on) and without creating any file; an
# unknown option exits 2 with a message on standard error.
set -u
kestrow=$1
version=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" LANG=C.UTF-8 "$kestrow" "$@" >"$home/out" 2>"$home/err"
    status=$?
}

run --version
[ "$status" = 0 ] || fail "--version exited $status: $(cat "$home/err")"
[ "$(cat "$home/out")" = "Kestrow $version" ] || fail "--version printed '$(cat "$home/out")'"
[ -s "$home/err" ] && fail "--version wrote to standard error: $(cat "$home/err")"

run --help
[ "$status" = 0 ] || fail "--help exited $status"
head -n 1 "$home/out" | grep -qx 'Usage: kestrow \[options\]' || fail "--help printed: $(cat "$home/out")"

run --burn-everything
[ "$status" = 2 ] || fail "an unknown option exited $status"
[ -s "$home/out" ] && fail "an unknown option wrote to standard output"
grep -qx "kestrow: Unknown option 'burn-everything'." "$home/err" || fail "an unknown option said: $(cat "$home/err")"

run a-file.iso
[ "$status" = 2 ] || fail "an argument exited $status"

# Nothing was written: no settings, no database, no disc image.
left=$(cd "$home" && find . -mindepth 1 ! -name out ! -name err)
[ -z "$left" ] || fail "files were created: $left"
echo "command line ok"
