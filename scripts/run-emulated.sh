#!/bin/sh
# Starts Kestrow with an emulated optical burner at /dev/sr0 (tests/mmcdrive)
# holding a blank CD-R, in a fresh state folder; under Xvfb when there is no
# display. MMC_PROFILE=dvdprw (or any profile mmcctl names) inserts another
# medium, MMC_SESSIONS=N burns N sessions on it first (mmcctl insert
# --sessions); MMCDRIVE_STATE=DIR keeps the drive in DIR (created if missing, its
# disc kept when it already holds a drive). Other media, the tray, faults:
#   build/bin/mmcctl -s DIR tray open; build/bin/mmcctl -s DIR insert cdrw
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
lib="$build/lib/libmmcdrive.so"
ctl="$build/bin/mmcctl"
bin="$build/bin/kestrow"
for f in "$lib" "$ctl" "$bin"; do
    [ -e "$f" ] || { echo "$f is missing: build first (make)." >&2; exit 1; }
done
state=${MMCDRIVE_STATE:-$(mktemp -d /tmp/kestrow-mmcdrive.XXXXXX)}
if [ ! -e "$state/state" ]; then
    "$ctl" -s "$state" init
    "$ctl" -s "$state" insert "${MMC_PROFILE:-cdr}" ${MMC_SESSIONS:+--sessions "$MMC_SESSIONS"}
fi
echo "Emulated burner /dev/sr0, state folder $state"
echo "  change it with: $ctl -s $state COMMAND (mmcctl without arguments lists them)"
echo "  commands it answered: $state/commands.log"
# Only Kestrow and what it starts see the emulated drive, not the X server.
# No system bus: udisks2 knows the machine's drives, not the emulated one,
# and must not be asked to unmount or mount a real /dev/sr0 on its behalf.
set -- env LD_PRELOAD="$lib" MMCDRIVE_STATE="$state" MMCDRIVE_DEVICE=/dev/sr0 \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/mmcdrive-no-system-bus "$bin"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
    echo "No display found: running Kestrow under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
fi
exec "$@"
