# wodim (cdrecord's interface on its own SCSI code) and libburn (cdrskin,
# xorriso) see the same CD through the emulated drive: -msinfo, -toc, -atip
# and the write speeds of -prcap. Argument: cdr or cdrw.
source "$(dirname "$0")/lib.sh"
profile=${1:-cdr}

mmcctl insert "$profile" >/dev/null
make_data "$WORK/one" 200
make_data "$WORK/two" 100
burn "$WORK/one" /one >/dev/null || fail "first session failed"
burn "$WORK/two" /two >/dev/null || fail "second session failed"

w=$(emu wodim dev=/dev/sr0 -msinfo 2>/dev/null) || fail "wodim -msinfo failed"
c=$(emu cdrskin dev=/dev/sr0 -msinfo 2>/dev/null) || fail "cdrskin -msinfo failed"
[ -n "$w" ] && [ "$w" = "$c" ] || fail "wodim -msinfo '$w', cdrskin '$c'"

# Track starts and the last lead-out, as "N LBA".
toc_of() { awk '/^track:/ { n = $2; l = $4 } /^track: *[0-9]/ { print n, l } END { print "lout", l }'; }
w=$(emu wodim dev=/dev/sr0 -toc 2>/dev/null | toc_of) || fail "wodim -toc failed"
c=$(emu cdrskin dev=/dev/sr0 -toc 2>/dev/null | toc_of) || fail "cdrskin -toc failed"
[ "$(wc -l <<<"$w")" -eq 3 ] && [ "$w" = "$c" ] || fail "wodim -toc:\n$w\ncdrskin -toc:\n$c"
expect_in "$(emu wodim dev=/dev/sr0 -toc 2>/dev/null)" "mode: 1"

atip_of() { grep -E "Is (not )?erasable|ATIP start of lead (in|out)" | sed 's/^ *//'; }
w=$(emu wodim dev=/dev/sr0 -atip 2>/dev/null | atip_of) || fail "wodim -atip failed"
c=$(emu cdrskin dev=/dev/sr0 -atip 2>/dev/null | atip_of) || fail "cdrskin -atip failed"
[ "$(wc -l <<<"$w")" -eq 3 ] && [ "$w" = "$c" ] || fail "wodim -atip:\n$w\ncdrskin -atip:\n$c"
if [ "$profile" = cdrw ]; then expect_in "$w" "Is erasable"; else expect_in "$w" "Is not erasable"; fi

w=$(emu wodim dev=/dev/sr0 -prcap 2>/dev/null | sed -n 's/^ *Write speed # *[0-9]*: *\([0-9]*\) kB.*/\1/p') ||
    fail "wodim -prcap failed"
c=$(emu xorriso -outdev /dev/sr0 -list_speeds 2>/dev/null | sed -n 's/^Write speed  : *\([0-9]*\)k.*/\1/p') ||
    fail "xorriso -list_speeds failed"
[ -n "$w" ] && [ "$w" = "$c" ] || fail "wodim -prcap write speeds:\n$w\nxorriso -list_speeds:\n$c"
echo "PASS: wodim and libburn agree on $profile"
