#!/bin/sh
# The Debian package (what make package builds): made with CPack into a
# scratch folder, its control fields read with dpkg-deb, then unpacked with
# dpkg -x into a scratch root whose layout is checked file by file; the
# unpacked program answers --version.
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$work/out/kestrow_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no $deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrow ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = otherosfs ] || fail "Section: $(field Section)"
depends=$(field Depends)
# From the binary's shared libraries, by their Debian package names, with versions.
for pkg in libisoburn1 libburn4 libisofs6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libc6 libstdc++6 libqt6sql6-sqlite libsqlite3-0 qt6-qpa-plugins; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$pkg\( \|$\)" || fail "Depends lacks $pkg: $depends"
done
echo "$depends" | grep -q 'libisoburn1 (>= ' || fail "Depends has no version for libisoburn1: $depends"
dpkg-deb -f "$deb" Description | sed -n 2p | grep -q 'recordable discs' || fail "no long description"

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/kestrow; do
    [ -x "$root/$f" ] || fail "$f is not an executable"
done
for f in \
    usr/share/kestrow/manual.html \
    usr/share/applications/org.kestrow.kestrow.desktop \
    usr/share/metainfo/org.kestrow.kestrow.metainfo.xml \
    usr/share/man/man1/kestrow.1.gz \
    usr/share/doc/kestrow/copyright \
    usr/share/doc/kestrow/changelog.gz \
    usr/share/icons/hicolor/48x48/apps/kestrow.png \
    usr/share/icons/hicolor/256x256/apps/kestrow.png; do
    [ -f "$root/$f" ] || fail "missing /$f"
done
# Nothing outside /usr, nothing of the build or the tests.
extra=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$extra" ] || fail "outside /usr: $extra"
tests=$(cd "$root" && find . -name 'tst_*' -o -name '*.a' -o -name 'kestrow_shot')
[ -z "$tests" ] || fail "build files in the package: $tests"
# Owned by root, the manual page a manual page, the binary stripped.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' || fail "files not owned by root"
gzip -dc "$root/usr/share/man/man1/kestrow.1.gz" | grep -q '^\.TH KESTROW 1 ' || fail "kestrow.1.gz is not the manual page"
file -L "$root/usr/bin/kestrow" | grep -q 'stripped' && ! file -L "$root/usr/bin/kestrow" | grep -q 'not stripped' || fail "the binary is not stripped"
out=$("$root/usr/bin/kestrow" --version)
[ "$out" = "Kestrow $version" ] || fail "the packaged kestrow --version printed '$out'"
echo "package ok: $(basename "$deb")"
