# BLANK on a CD-RW, fast and full: a written disc is blank again and takes a
# new first session; a CD-R cannot be blanked.
source "$(dirname "$0")/lib.sh"

mmcctl insert cdrw >/dev/null
make_data "$WORK/one" 300
for mode in as_needed all; do
    out=$(burn "$WORK/one" /one) || fail "burn before blank ($mode) failed:\n$out"
    expect_in "$out" "Media summary: 1 session"
    out=$(emu xorriso -outdev /dev/sr0 -blank "$mode" 2>&1) || fail "blank $mode failed:\n$out"
    expect_in "$out" "Media status : is blank"
    [ -z "$(track 1)" ] || fail "tracks left after blank $mode"
done
log=$(cut -d' ' -f3- "$STATE/commands.log")
expect_in "$log" "a1 11 00 00" # BLANK, Immed, minimal
expect_in "$log" "a1 10 00 00" # BLANK, Immed, whole disc
out=$(burn "$WORK/one" /one) || fail "burn after blank failed:\n$out"
check_readback "$WORK/one=/one"

# A CD-R is not erasable.
mmcctl insert cdr >/dev/null
burn "$WORK/one" /one >/dev/null || fail "burn on CD-R failed"
if out=$(emu xorriso -outdev /dev/sr0 -blank all 2>&1); then
    fail "blanking a CD-R succeeded:\n$out"
fi
expect_not_in "$(cut -d' ' -f3- "$STATE/commands.log" | tail -n 30)" "(full blank)"
echo "PASS: CD-RW blank fast and full"
