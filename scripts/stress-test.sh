#!/bin/sh
# Runs the test suite of each build folder given, every test repeated until it
# fails (at most STRESS_REPEAT times), at nice 10 while both cores are kept busy
# by load processes of the same priority. Any flaky test fails the run.
#
# usage: scripts/stress-test.sh BUILD_DIR [BUILD_DIR ...]
#   STRESS_REPEAT  repetitions of each test (default 20)
#   STRESS_LOAD    load processes (default: one per core)
#   STRESS_NICE    niceness of the tests and of the load (default 10)
#   CTEST_ENV      environment for ctest (the sanitizers' options)
set -eu
repeat=${STRESS_REPEAT:-20}
load=${STRESS_LOAD:-$(nproc)}
level=${STRESS_NICE:-10}
jobs=$(nproc)

pids=""
stop_load() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    pids=""
}
trap stop_load EXIT INT TERM

i=0
while [ "$i" -lt "$load" ]; do
    nice -n "$level" sh -c 'while :; do :; done' &
    pids="$pids $!"
    i=$((i + 1))
done
echo "stress-test: $load load processes, tests at nice $level, each test up to $repeat times"

for dir in "$@"; do
    echo "stress-test: $dir"
    start=$(date +%s)
    (cd "$dir" && env ${CTEST_ENV:-} nice -n "$level" ctest --output-on-failure -j "$jobs" --repeat "until-fail:$repeat")
    echo "stress-test: $dir passed in $(($(date +%s) - start)) s"
done
