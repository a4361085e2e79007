# BLANK on a CD-RW, fast and full: a written disc is blank again and takes a
# new first session (blank and burn in one xorriso run); a CD-R cannot be
# blanked.
source "$(dirname "$0")/lib.sh"

mmcctl insert cdrw >/dev/null
make_data "$WORK/one" 300
make_data "$WORK/two" 200
out=$(burn "$WORK/one" /one) || fail "first burn failed:\n$out"
expect_in "$out" "Media summary: 1 session"
for mode in as_needed all; do
    : >"$STATE/commands.log"
    out=$(emu xorriso -md5 on -outdev /dev/sr0 -blank "$mode" -map "$WORK/two" /two -commit 2>&1) ||
        fail "blank $mode and burn failed:\n$out"
    [ "$mode" = all ] && cdb="a1 10 00 00" || cdb="a1 11 00 00" # BLANK, Immed, whole disc / minimal
    expect_in "$(cut -d' ' -f3- "$STATE/commands.log")" "$cdb"
    [ -n "$(track 1)" ] && [ -z "$(track 2)" ] || fail "after blank $mode and a burn the disc has not exactly one track"
    [ "$(track_field 1 1)" -eq 0 ] || fail "the new first session does not start at block 0"
done
check_readback "$WORK/two=/two"

# A CD-R is not erasable.
mmcctl insert cdr >/dev/null
burn "$WORK/one" /one >/dev/null || fail "burn on CD-R failed"
if out=$(emu xorriso -outdev /dev/sr0 -blank all 2>&1); then
    fail "blanking a CD-R succeeded:\n$out"
fi
expect_not_in "$(cut -d' ' -f3- "$STATE/commands.log" | tail -n 30)" "(full blank)"
echo "PASS: CD-RW blank fast and full"
