# `mmcctl insert PROFILE --sessions 2` (argument: the profile) leaves the disc
# libburn leaves after two burns: xorriso -toc shows sessions SESSION_1 and
# SESSION_2 and no third, the model's tracks and cdrskin -msinfo agree with
# it on sequential media (a CD's second session 11,400 blocks after the
# first, as a burn puts it), the drive's settings set aside for the burns
# come back, and a third session appended by xorriso reads back with the
# files of the first two. With "closed": a closed disc refuses a third
# session, and the profiles that cannot take the sessions are refused.
source "$(dirname "$0")/lib.sh"
profile=$1

toc() { emu xorriso -indev /dev/sr0 -toc 2>&1; }

if [ "$profile" = closed ]; then
    out=$(mmcctl insert cdr --sessions 1 --closed 2>&1) || fail "insert cdr --sessions 1 --closed failed:\n$out"
    out=$(toc) || fail "xorriso -toc failed:\n$out"
    expect_in "$out" "Media status : is written , is closed"
    expect_in "$out" "Media summary: 1 session"
    make_data "$WORK/two" 100
    if out=$(burn "$WORK/two" /two); then fail "a session appended to a closed CD-R:\n$out"; fi
    for refused in "dvdrdl --sessions 2:takes one session only" "dvdprw --sessions 1 --closed:cannot be closed" \
        "bdre unformatted --sessions 1:do not go together" "cdr --closed:give --sessions N"; do
        # shellcheck disable=SC2086 # the words are the arguments
        if out=$(mmcctl insert ${refused%%:*} 2>&1); then fail "insert ${refused%%:*} succeeded:\n$out"; fi
        expect_in "$out" "${refused#*:}"
    done
    # A refused insert leaves the disc in the drive as it was.
    out=$(toc) || fail "xorriso -toc failed:\n$out"
    expect_in "$out" "Media status : is written , is closed"
    echo "PASS: closed disc, refusals"
    exit 0
fi

mmcctl busy on
mmcctl closedelay 2
out=$(mmcctl insert "$profile" --sessions 2 2>&1) || fail "insert $profile --sessions 2 failed:\n$out"
st=$(mmcctl status)
expect_in "$st" "busy 1"
expect_in "$st" "closedelay 2"
expect_in "$st" "mediaevent 2"
mmcctl busy off
mmcctl closedelay 0

out=$(toc) || fail "xorriso -toc failed:\n$out"
expect_in "$out" "Media status : is written , is appendable"
expect_in "$out" "Media summary: 2 sessions"
grep -Eq "^ISO session  :   1 , .*, SESSION_1 *$" <<<"$out" || fail "no first session SESSION_1 in:\n$out"
grep -Eq "^ISO session  :   2 , .*, SESSION_2 *$" <<<"$out" || fail "no second session SESSION_2 in:\n$out"
expect_not_in "$out" "ISO session  :   3"
start2=$(sed -n 's/^ISO session  :   2 , *\([0-9]*\) ,.*/\1/p' <<<"$out")
nwa=$(sed -n 's/^Media nwa    : *\([0-9]*\)s/\1/p' <<<"$out")
if [ -n "$(track 1)" ]; then
    if [ -z "$(track 2)" ] || [ -n "$(track 3)" ]; then fail "not two tracks on the disc"; fi
    [ "$(track_field 2 1)" -eq "$start2" ] || fail "track 2 at $(track_field 2 1), xorriso's session 2 at $start2"
    case $profile in cdr | cdrw)
        end1=$(($(track_field 1 1) + $(track_field 1 3)))
        [ "$start2" -eq $((end1 + 11400)) ] || fail "second session at $start2, expected $((end1 + 11400))"
        ;;
    esac
    ms=$(emu cdrskin dev=/dev/sr0 -msinfo 2>/dev/null) || fail "cdrskin -msinfo failed"
    [ "$ms" = "$start2,$nwa" ] || fail "cdrskin -msinfo $ms, xorriso -toc $start2,$nwa"
fi

make_data "$WORK/three" 200
out=$(burn "$WORK/three" /three) || fail "third session failed:\n$out"
expect_in "$out" "Media summary: 3 sessions"
echo "session 1" >"$WORK/file_1"
echo "session 2" >"$WORK/file_2"
check_readback "$WORK/three=/three" "$WORK/file_1=/file_1" "$WORK/file_2=/file_2"
grep -Eq "^ISO session  :   2 , +$start2 , .*, SESSION_2 *$" <<<"$READBACK" || fail "session 2 moved after appending:\n$READBACK"
expect_in "$READBACK" "ISO session  :   3 ,"
echo "PASS: $profile inserted with two sessions (second at $start2), a third appended"
