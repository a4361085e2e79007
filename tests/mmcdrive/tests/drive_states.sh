# The drive as libburn meets it outside a burn: held by another program
# (three 2 s retries of the exclusive open, then SORRY 0x20001 and FAILURE
# 0x2000a), a mounted disc, the tray opened by eject with the disc still on it
# and the same disc back when it closes, the eject button refused while
# libburn prevents medium removal, START UNIT and "becoming ready" on every
# grab and STOP UNIT on every release.
source "$(dirname "$0")/lib.sh"

mmcctl insert cdr >/dev/null
make_data "$WORK/one" 200
burn "$WORK/one" /one >/dev/null || fail "first session failed"

# The kernel's drive status, as Kestrow reads it each second (no grab).
drive_status() { emu python3 -c 'import os, fcntl; print(fcntl.ioctl(os.open("/dev/sr0", os.O_RDONLY | os.O_NONBLOCK), 0x5326, 0))'; }

# Held elsewhere.
mmcctl busy on
: >"$STATE/commands.log"
if out=$(emu xorriso -abort_on NEVER -dev /dev/sr0 -toc 2>&1); then :; fi
# libburn's messages 0x20001 and 0x2000a.
expect_in "$out" "SORRY : Cannot open busy device '/dev/sr0'"
expect_in "$out" "FAILURE : Cannot access '/dev/sr0' as SG_IO CDROM drive"
tries=$(grep -c "open O_EXCL: EBUSY (busy elsewhere)" "$STATE/commands.log")
[ "$tries" -eq 4 ] || fail "$tries exclusive opens, expected the first and three retries"
mmcctl busy off
out=$(emu xorriso -indev /dev/sr0 -toc 2>&1) || fail "-toc after busy off failed:\n$out"
expect_in "$out" "Media summary: 1 session"

# Mounted: the mount table tells, exclusive opens fail.
mmcctl mount
expect_in "$(emu cat /proc/self/mounts)" "/dev/sr0 /media/mmcdrive iso9660"
if out=$(emu xorriso -abort_on NEVER -dev /dev/sr0 -toc 2>&1); then :; fi
expect_in "$out" "Cannot open busy device '/dev/sr0'"
mmcctl unmount
expect_not_in "$(emu cat /proc/self/mounts)" "/dev/sr0"
# A mount of the machine's own /dev/sr0 (here a tmpfs of that name in a
# private mount namespace) is not the emulated disc: clients do not see it.
if unshare -m true 2>/dev/null; then
    mkdir "$WORK/mnt"
    out=$(unshare -m sh -c 'mount -t tmpfs /dev/sr0 "$1" && grep -c "^/dev/sr0 " /proc/self/mounts &&
        LD_PRELOAD="$MMCDRIVE_LIB" MMCDRIVE_STATE="$2" cat /proc/self/mounts /proc/self/mountinfo' sh "$WORK/mnt" "$STATE")
    [ "$(head -n 1 <<<"$out")" = 1 ] || fail "the tmpfs named /dev/sr0 is not mounted:\n$out"
    expect_not_in "$(tail -n +2 <<<"$out")" "/dev/sr0"
    expect_not_in "$(tail -n +2 <<<"$out")" "$WORK/mnt"
fi

# Eject: the tray opens, the disc stays on it; closing the tray brings it back.
out=$(emu xorriso -outdev /dev/sr0 -eject all 2>&1) || fail "-eject failed:\n$out"
expect_in "$(mmcctl status)" "tray open"
expect_in "$(mmcctl status)" "medium 1"
[ "$(drive_status)" = 2 ] || fail "CDROM_DRIVE_STATUS $(drive_status) with the tray open, expected CDS_TRAY_OPEN"
# libburn loads the tray when it grabs the drive: the same disc is back.
: >"$STATE/commands.log"
out=$(emu xorriso -indev /dev/sr0 -toc 2>&1) || fail "-toc after eject failed:\n$out"
expect_in "$out" "Media summary: 1 session"
expect_in "$(cut -d' ' -f3- "$STATE/commands.log")" "1b 00 00 00 03 00 -> ok (tray closed)"
[ "$(drive_status)" = 4 ] || fail "CDROM_DRIVE_STATUS $(drive_status) with the disc back, expected CDS_DISC_OK"
out=$(emu xorriso -md5 on -indev /dev/sr0 -check_md5_r sorry / -- 2>&1) || fail "check_md5_r failed:\n$out"
expect_in "$out" "File contents and their MD5 checksums match."
mmcctl tray open
mmcctl remove
[ "$(drive_status)" = 2 ] || fail "CDROM_DRIVE_STATUS $(drive_status), expected CDS_TRAY_OPEN"
mmcctl tray close
[ "$(drive_status)" = 1 ] || fail "CDROM_DRIVE_STATUS $(drive_status) without a disc, expected CDS_NO_DISC"
if out=$(emu xorriso -abort_on NEVER -outdev /dev/sr0 -toc 2>&1); then :; fi
expect_in "$out" "Media status : is not present"
mmcctl insert cdr >/dev/null

# The button while libburn holds the drive (PREVENT MEDIUM REMOVAL), and after.
mkfifo "$WORK/in"
emu xorriso -dialog on <"$WORK/in" >"$WORK/dialog.out" 2>&1 &
xorriso_pid=$!
exec 3>"$WORK/in"
echo "-dev /dev/sr0" >&3
for _ in $(seq 300); do
    grep -q "^prevent 1" <(mmcctl status) && break
    sleep 0.1
done
expect_in "$(mmcctl status)" "prevent 1"
if out=$(mmcctl button 2>&1); then fail "the eject button opened a locked tray"; fi
expect_in "$out" "refused: medium removal is prevented"
expect_in "$(mmcctl status)" "tray closed"
echo "-end" >&3
exec 3>&-
wait "$xorriso_pid" || fail "xorriso -dialog failed:\n$(cat "$WORK/dialog.out")"
mmcctl button
expect_in "$(mmcctl status)" "tray open"
mmcctl button
expect_in "$(mmcctl status)" "tray closed"

# Spinning up: the last release stopped the disc; the next grab starts it
# (START UNIT) and waits through "becoming ready", its release stops it again.
emu xorriso -outdev /dev/sr0 -toc >/dev/null 2>&1 || fail "-toc failed"
mmcctl spinup 3
expect_in "$(mmcctl status)" "spinning 0"
: >"$STATE/commands.log"
out=$(emu xorriso -outdev /dev/sr0 -toc 2>&1) || fail "-toc while spinning up failed:\n$out"
expect_in "$out" "Media status : is blank"
log=$(cut -d' ' -f3- "$STATE/commands.log")
[ "$(grep -c -- "-> 2/04/01" <<<"$log")" -ge 3 ] || fail "no \"becoming ready\" while spinning up:\n$log"
expect_in "$log" "1b 01 00 00 01 00 -> ok"
expect_in "$log" "1b 01 00 00 00 00 -> ok (stop)"
echo "PASS: busy, mounted, eject and tray, prevent, spin-up"
