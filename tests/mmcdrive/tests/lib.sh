# Helpers of the emulated drive's tests: a fresh state folder per test, the
# clients run with the shim preloaded, and on failure the drive's state and
# the last commands it answered.
set -euo pipefail
: "${MMCDRIVE_LIB:?built libmmcdrive.so}" "${MMCCTL:?built mmcctl}"

WORK=$(mktemp -d /tmp/mmctest.XXXXXX)
STATE=$WORK/state
trap 'rm -rf "$WORK"' EXIT
"$MMCCTL" -s "$STATE" init
# libburn polls TEST UNIT READY every 0.5 s: the tests' drive spins up at once,
# except in the test of spinning up.
"$MMCCTL" -s "$STATE" spinup 0

mmcctl() { "$MMCCTL" -s "$STATE" "$@"; }

# Runs a client against the emulated drive at /dev/sr0.
emu() { LD_PRELOAD="$MMCDRIVE_LIB" MMCDRIVE_STATE="$STATE" MMCDRIVE_DEVICE=/dev/sr0 timeout 120 "$@"; }

fail()
{
    printf 'FAIL: %b\n' "$*"
    echo "--- drive state:"
    mmcctl status || true
    echo "--- last commands answered:"
    tail -n 60 "$STATE/commands.log" 2>/dev/null || true
    exit 1
}

# expect_in OUTPUT TEXT: TEXT is a line part of OUTPUT.
expect_in() { grep -qF -- "$2" <<<"$1" || fail "expected '$2' in:\n$1"; }
expect_not_in() { ! grep -qF -- "$2" <<<"$1" || fail "did not expect '$2' in:\n$1"; }

# The drive's tracks as "start written size session closed tao damaged".
track() { mmcctl status | awk -v n="$1" '/^track / { if (++i == n) { $1 = ""; print substr($0, 2) } }'; }
track_field() { track "$1" | awk -v f="$2" '{ print $f }'; }

# A folder of random files (sizes in kB) to burn.
make_data()
{
    local dir=$1
    shift
    mkdir -p "$dir"
    local i=0
    for kb in "$@"; do
        head -c $((kb * 1024)) /dev/urandom >"$dir/$(basename "$dir")$i.bin"
        i=$((i + 1))
    done
}

# burn DIR TARGET: xorriso adds DIR as TARGET in a new session, with MD5s.
burn() { emu xorriso -md5 on -dev /dev/sr0 -map "$1" "$2" -commit 2>&1; }

# Every session's files read back equal what was burned, and their MD5s match.
# Arguments: SOURCE=/PATH_ON_DISC pairs, compared byte for byte. The
# xorriso run's output, with -toc and -check_media (one run of xorriso costs
# libburn's waits for the drive), is left in READBACK.
READBACK=
check_readback()
{
    local back=$WORK/back out pair
    local args=(-toc -check_media --)
    rm -rf "$back"
    for pair in "$@"; do
        args+=(-extract "${pair#*=}" "$back${pair#*=}")
    done
    out=$(emu xorriso -md5 on -osirrox on -indev /dev/sr0 -check_md5_r sorry / -- "${args[@]}" 2>&1) ||
        fail "read back failed:\n$out"
    expect_in "$out" "File contents and their MD5 checksums match."
    READBACK=$out
    for pair in "$@"; do
        diff -r "${pair%%=*}" "$back${pair#*=}" >/dev/null || fail "${pair#*=} read back differs from ${pair%%=*}"
    done
}
