# Faults of the drive and the disc, each with what libburn and xorriso make
# of it (the argument names the fault):
#   write      a WRITE fails with 3/0C/00: the burn ends FATAL, the disc is not
#              left with a session
#   streaming  SET STREAMING refused on a DVD: libburn says so (SORRY), sets
#              the speed with SET CD SPEED instead and the burn goes on
#   cdspeed    SET CD SPEED refused on a CD: libburn notes it and burns at the
#              drive's speed
#   remove     the disc taken out in the middle of a burn: FATAL, medium not present
#   damage     the last track damaged: its end does not read, and the disc
#              takes no further session
source "$(dirname "$0")/lib.sh"
make_data "$WORK/one" 700 200
make_data "$WORK/two" 100
log() { cut -d' ' -f3- "$STATE/commands.log"; }

case $1 in
write)
    mmcctl insert cdr >/dev/null
    mmcctl fault write 300
    if out=$(burn "$WORK/one" /one); then fail "the burn succeeded despite a write error:\n$out"; fi
    expect_in "$out" "FATAL : SCSI error on write("
    expect_in "$out" "[3 0C 00] Medium error. Write error."
    expect_in "$out" "FAILURE : libburn indicates failure with writing."
    expect_in "$(log)" "-> 3/0C/00 (write error injected)"
    ;;
streaming)
    mmcctl insert dvdpr >/dev/null
    mmcctl fault streaming on
    # xorriso ends with the exit value of a SORRY, the burn itself succeeds.
    out=$(burn "$WORK/one" /one) || true
    expect_in "$out" "Writing to '/dev/sr0' completed successfully."
    expect_in "$out" "SORRY : SCSI error on set_streaming("
    expect_in "$out" "[5 20 00] Illegal request. Invalid command operation code."
    grep -A1 "SET STREAMING refused" <<<"$(log)" | grep -q "^bb " || fail "no SET CD SPEED after the refused SET STREAMING"
    check_readback "$WORK/one=/one"
    ;;
cdspeed)
    mmcctl insert cdr >/dev/null
    mmcctl fault cdspeed on
    out=$(emu xorriso -report_about ALL -md5 on -dev /dev/sr0 -speed 16 -map "$WORK/one" /one -commit 2>&1) ||
        fail "the burn failed:\n$out"
    expect_in "$out" "SCSI error condition on command BBh SET CD SPEED: [5 24 00]"
    check_readback "$WORK/one=/one"
    ;;
remove)
    mmcctl insert cdr >/dev/null
    mmcctl fault remove 300
    if out=$(burn "$WORK/one" /one); then fail "the burn succeeded without a disc:\n$out"; fi
    expect_in "$out" "FATAL : SCSI error on write("
    expect_in "$out" "[2 3A 02] Drive not ready. Medium not present, tray open."
    expect_in "$(mmcctl status)" "medium 0"
    ;;
damage)
    mmcctl insert cdr >/dev/null
    burn "$WORK/one" /one >/dev/null || fail "first session failed"
    mmcctl fault damage
    if out=$(burn "$WORK/two" /two); then fail "a session was appended after a damaged track:\n$out"; fi
    expect_in "$out" "Media status : is written , is appendable , but next track is damaged"
    expect_in "$out" "FAILURE : Cannot determine next writeable address"
    if out=$(emu xorriso -indev /dev/sr0 -check_media -- 2>&1); then :; fi
    # The last 16 blocks of the damaged track do not read.
    end=$(($(track_field 1 1) + $(track_field 1 2)))
    expect_in "$out" "$(printf 'Media region : %10d , %10d , - unreadable' $((end - 16)) 16)"
    [ "$(track 2)" = "" ] || fail "a second track was written"
    ;;
*)
    fail "unknown fault $1"
    ;;
esac
echo "PASS: fault $1"
