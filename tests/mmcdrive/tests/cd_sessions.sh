# Two sessions on a blank CD (argument: cdr or cdrw) as libburn writes them on a
# drive: the first Session At Once (cue sheet, 150-block pregap from block
# -150, closed by SYNCHRONIZE CACHE), the second Track At Once (closed by
# CLOSE TRACK/SESSION function 2), the next writable address 11,400 blocks
# after the first session and 6,900 after the second, two unreadable run-out
# blocks after the TAO track. xorriso, cdrskin and the drive's state agree.
source "$(dirname "$0")/lib.sh"
profile=${1:-cdr}

mmcctl insert "$profile" >/dev/null
make_data "$WORK/one" 700 300
make_data "$WORK/two" 400

out=$(burn "$WORK/one" /one) || fail "first session failed:\n$out"
expect_in "$out" "Media summary: 1 session"
log=$(cut -d' ' -f3- "$STATE/commands.log")
expect_in "$log" "write type 2 multi 3"          # MODE SELECT page 05: SAO, next session allowed
expect_in "$log" "5d 00 00 00 00 00 00 00 20 00" # SEND CUE SHEET
expect_in "$log" "2a 00 ff ff ff 6a"             # the pregap written from block -150
grep -A1 "^2a 00 00 00 0" <<<"$log" | grep -q "^35 " || fail "no SYNCHRONIZE CACHE after the last WRITE"
end1=$(($(track_field 1 1) + $(track_field 1 3)))

# Closing the session takes the drive a while: libburn waits through "long
# write in progress".
mmcctl closedelay 2
: >"$STATE/commands.log"
out=$(burn "$WORK/two" /two) || fail "second session failed:\n$out"
expect_in "$out" "Media summary: 2 sessions"
log=$(cut -d' ' -f3- "$STATE/commands.log")
expect_in "$log" "write type 1 multi 3"        # TAO
expect_in "$log" "5b 01 02 00 00 00 00 00 00 00" # CLOSE TRACK/SESSION, Immed, function 2
grep -A2 "^5b 01 02" <<<"$log" | grep -q -- "-> 2/04/08" || fail "no \"long write in progress\" after CLOSE SESSION"
start2=$(track_field 2 1)
[ "$start2" -eq $((end1 + 11400)) ] || fail "second session at $start2, expected $((end1 + 11400))"
written2=$(track_field 2 2)
nwa=$((start2 + written2 + 2 + 6900))

# A new process reads the disc the state folder keeps.
out=$(emu cdrskin dev=/dev/sr0 -msinfo 2>/dev/null) || fail "cdrskin -msinfo failed"
expect_in "$out" "$start2,$nwa"
check_readback "$WORK/one=/one" "$WORK/two=/two"
out=$READBACK
expect_in "$out" "ISO session  :   2 ,     $start2 ,"
expect_in "$out" "Media nwa    : ${nwa}s"
expect_in "$out" "$(printf 'Media region : %10d , %10d , 0 off_track' "$end1" 11400)"
expect_in "$out" "$(printf 'Media region : %10d , %10d , 0 tao_end' $((start2 + written2)) 2)"
expect_not_in "$out" "md5_mismatch"
# libburn never reads the run-out blocks; a block read of the node does, and
# fails as the drive answers (5/64/00), while the track's last block reads.
runout=$((start2 + written2))
emu dd if=/dev/sr0 of=/dev/null bs=2048 skip=$((runout - 1)) count=1 2>/dev/null || fail "the TAO track's last block does not read"
if emu dd if=/dev/sr0 of=/dev/null bs=2048 skip=$runout count=1 2>/dev/null; then fail "a run-out block reads"; fi
expect_in "$(tail -n 1 "$STATE/commands.log")" "pread 2048 bytes at $((runout * 2048)) -> 5/64/00: EIO"
echo "PASS: $profile two sessions, msinfo $start2,$nwa"
