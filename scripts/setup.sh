#!/bin/sh
# Installs the Debian packages a make target needs that are not installed
# yet: those of scripts/deps.txt (building and running), and of each further
# list named on the command line: "test" (deps-test.txt), "lint"
# (deps-lint.txt), "clang" (deps-clang.txt, the sanitizer and fuzzing
# toolchain). Quiet and quick when nothing is missing; uses sudo when not
# run as root.
set -e
here=$(dirname "$0")
lists="$here/deps.txt"
for extra in "$@"; do
    if [ ! -f "$here/deps-$extra.txt" ]; then
        echo "setup.sh: no package list $here/deps-$extra.txt" >&2
        exit 2
    fi
    lists="$lists $here/deps-$extra.txt"
done
missing=""
for pkg in $(cat $lists | grep -v '^#'); do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done
[ -z "$missing" ] && exit 0
echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing
