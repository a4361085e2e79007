#!/bin/sh
# Runs a test with the emulated burner (tests/mmcdrive) at /dev/sr0 holding a
# blank CD-R, in a fresh state folder removed afterwards. MMCCTL and
# MMCDRIVE_LIB name mmcctl and libmmcdrive.so; the test finds the folder in
# MMCDRIVE_STATE and changes the drive with "$MMCCTL -s $MMCDRIVE_STATE ...".
set -e
state=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-mmcdrive.XXXXXX")
trap 'rm -rf "$state"' EXIT
"$MMCCTL" -s "$state" init
"$MMCCTL" -s "$state" insert cdr
LD_PRELOAD="$MMCDRIVE_LIB" MMCDRIVE_STATE="$state" "$@"
