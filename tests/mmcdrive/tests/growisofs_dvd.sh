# growisofs writes a session and grows it by another (-Z, then -M) on DVD+RW
# and DVD-RW (the argument: dvdprw, dvdrw or dvdrwro), and dvd+rw-mediainfo
# reads the disc as libburn does. growisofs runs in a private mount namespace
# with mount, umount and eject stubbed on its PATH (the shim also answers in
# their place): it unmounts a drive before writing, and nothing of that may
# reach the machine.
source "$(dirname "$0")/lib.sh"
profile=$1

command -v growisofs >/dev/null && command -v dvd+rw-mediainfo >/dev/null || { echo "SKIP: growisofs or dvd+rw-mediainfo missing"; exit 77; }
unshare -m true 2>/dev/null || { echo "SKIP: no private mount namespace (needs root)"; exit 77; }
mkdir -p "$WORK/bin"
for p in mount umount eject; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/stub-calls"\nexit 0\n' "$p" "$WORK" >"$WORK/bin/$p"
    chmod +x "$WORK/bin/$p"
done
grow() { (cd "$WORK" && PATH="$WORK/bin:$PATH" emu unshare -m growisofs "$@" 2>&1); }

mmcctl insert "$profile" >/dev/null
make_data "$WORK/one" 500
make_data "$WORK/two" 300
out=$(grow -dry-run -Z /dev/sr0 -R -J "$WORK/one") || fail "growisofs -dry-run failed:\n$out"
expect_in "$out" "builtin_dd of=/dev/sr0"
out=$(grow -Z /dev/sr0 -R -J "$WORK/one") || fail "growisofs -Z failed:\n$out"
out=$(grow -M /dev/sr0 -R -J "$WORK/two") || fail "growisofs -M failed:\n$out"
[ ! -e "$WORK/stub-calls" ] || fail "growisofs ran: $(cat "$WORK/stub-calls")"
expect_not_in "$(cut -d' ' -f3- "$STATE/commands.log")" "exec refused"

info=$(emu dvd+rw-mediainfo /dev/sr0 2>&1) || fail "dvd+rw-mediainfo failed:\n$info"
toc=$(emu xorriso -indev /dev/sr0 -toc 2>&1) || fail "-toc failed:\n$toc"
case $profile in
dvdprw) expect_in "$info" "Mounted Media:         1Ah, DVD+RW" ;;
dvdrwro) expect_in "$info" "Mounted Media:         13h, DVD-RW Restricted Overwrite" ;;
dvdrw)
    expect_in "$info" "Mounted Media:         14h, DVD-RW Sequential"
    # Two sessions: dvd+rw-mediainfo's multi-session info and xorriso's agree.
    start2=$(sed -n 's/^ISO session  :   2 , *\([0-9]*\) ,.*/\1/p' <<<"$toc")
    [ -n "$start2" ] || fail "no second session in:\n$toc"
    expect_in "$info" "Multi-session Info:    #2@$start2"
    ;;
esac
size=$(sed -n 's/^READ CAPACITY: *\([0-9]*\)\*2048.*/\1/p' <<<"$info")
[ -n "$size" ] || fail "no READ CAPACITY in:\n$info"
out=$(emu xorriso -md5 on -osirrox on -indev /dev/sr0 -extract / "$WORK/back" 2>&1) || fail "extract failed:\n$out"
cmp "$WORK/one/one0.bin" "$WORK/back/one0.bin" || fail "the first session's file differs"
cmp "$WORK/two/two0.bin" "$WORK/back/two0.bin" || fail "the second session's file differs"
echo "PASS: growisofs and dvd+rw-mediainfo on $profile"
