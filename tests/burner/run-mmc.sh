#!/bin/sh
# run-mmc.sh MMCDRIVE_LIB MMCCTL [--insert PROFILE] TEST [ARGS]: runs a test
# program against a fresh emulated burner (tests/mmcdrive): a new state folder
# made by `mmcctl init` (with a blank disc of PROFILE in it when asked), the
# drive's library preloaded into the program alone (not
# into this shell or run-isolated.sh), MMCCTL and MMCDRIVE_STATE in its
# environment so that it can change the disc. The folder is removed
# afterwards unless the test failed: its commands.log then says what the
# drive was asked.
set -e
lib=$1 mmcctl=$2
shift 2
profile=
if [ "$1" = "--insert" ]; then
    profile=$2
    shift 2
fi
state=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-mmc.XXXXXX")
"$mmcctl" -s "$state" init >/dev/null
[ -z "$profile" ] || "$mmcctl" -s "$state" insert "$profile" >/dev/null
status=0
"$(dirname "$0")/../run-isolated.sh" env LD_PRELOAD="$lib" MMCDRIVE_STATE="$state" MMCCTL="$mmcctl" MMCDRIVE_LIB="$lib" "$@" || status=$?
if [ "$status" -eq 0 ]; then
    rm -rf "$state"
else
    echo "the emulated drive's state and commands.log are kept in $state" >&2
fi
exit "$status"
