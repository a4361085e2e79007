# Two sessions with xorriso on an appendable DVD or BD profile (the argument,
# as mmcctl names it), read back byte for byte with matching MD5s. On the
# sequential ones cdrskin -msinfo, xorriso -toc and the drive's tracks agree;
# on the overwritable ones libisoburn's emulated sessions start where xorriso
# says. dvdrdl (DVD-R DL without Incremental Streaming) takes one closed
# session Disc At Once and refuses a second. "bdre unformatted" is formatted
# by xorriso's first burn (FORMAT UNIT) before the first session.
source "$(dirname "$0")/lib.sh"
profile=$1

mmcctl insert "$profile" ${2:-} >/dev/null
make_data "$WORK/one" 600 200
make_data "$WORK/two" 300

if [ "$profile" = dvdrdl ]; then
    out=$(emu xorriso -md5 on -dev /dev/sr0 -close on -map "$WORK/one" /one -commit 2>&1) || fail "DAO session failed:\n$out"
    expect_in "$(cut -d' ' -f3- "$STATE/commands.log")" "(disc at once closed)"
    if out=$(burn "$WORK/two" /two); then fail "a second session on a closed DVD-R DL succeeded:\n$out"; fi
    check_readback "$WORK/one=/one"
    expect_in "$READBACK" "Media status : is written , is closed"
    echo "PASS: $profile one session Disc At Once"
    exit 0
fi

out=$(burn "$WORK/one" /one) || fail "first session failed:\n$out"
expect_in "$out" "Media summary: 1 session"
if [ "${2:-}" = unformatted ]; then
    expect_in "$out" "Unformatted BD-RE medium detected"
    expect_in "$(cut -d' ' -f3- "$STATE/commands.log")" "04 11 00 00 00 00 [out 12] -> ok (format type"
fi
out=$(burn "$WORK/two" /two) || fail "second session failed:\n$out"
expect_in "$out" "Media summary: 2 sessions"
check_readback "$WORK/one=/one" "$WORK/two=/two"
out=$READBACK
start2=$(sed -n 's/^ISO session  :   2 , *\([0-9]*\) ,.*/\1/p' <<<"$out")
[ -n "$start2" ] || fail "no second session in:\n$out"
if [ -n "$(track 2)" ]; then
    # Sequential: the second track is where libburn put the second session.
    [ "$(track_field 2 1)" -eq "$start2" ] || fail "track 2 at $(track_field 2 1), xorriso's session 2 at $start2"
    nwa=$(sed -n 's/^Media nwa    : *\([0-9]*\)s/\1/p' <<<"$out")
    ms=$(emu cdrskin dev=/dev/sr0 -msinfo 2>/dev/null) || fail "cdrskin -msinfo failed"
    [ "$ms" = "$start2,$nwa" ] || fail "cdrskin -msinfo $ms, xorriso -toc $start2,$nwa"
fi
echo "PASS: $profile two sessions (second at $start2)"
