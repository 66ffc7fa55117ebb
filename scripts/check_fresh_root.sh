#!/usr/bin/env bash
# Checks that the README's two commands work on a machine that has never seen the project: makes a minimal
# Debian 12 root, clones the repository's current commit into it (only committed files), and runs inside it
# ./test.sh, then ./run.sh against a virtual display until the main window appears. Prints PASS or FAIL for each
# and for the whole; exits 0 only when both passed.
#
# Run it as root before calling a change of the set-up done. It downloads a whole system and builds everything,
# so it takes half an hour or more; it is not part of ./test.sh.
#
#   scripts/check_fresh_root.sh [--keep] [WORK_FOLDER]
#
# WORK_FOLDER (default: a new folder under /var/tmp) receives the root and check.log, the full output. The root is
# removed at the end unless --keep is given.
set -uo pipefail

keep=false
if [ "${1:-}" = "--keep" ]; then
    keep=true
    shift
fi
repository=$(git -C "$(dirname "$0")" rev-parse --show-toplevel) || exit 1
commit=$(git -C "$repository" rev-parse HEAD) || exit 1
work=${1:-$(mktemp -d /var/tmp/tavelin-fresh-root.XXXXXX)}
mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd -P)
root=$work/root
log=$work/check.log

# shellcheck source=scripts/fresh_root.sh
. "$repository/scripts/fresh_root.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "check_fresh_root: run it as root (it makes a system root and mounts into it)" >&2
    exit 1
fi
if ! git -C "$repository" diff --quiet HEAD; then
    echo "check_fresh_root: note: uncommitted changes are not part of the check, only commit $commit" >&2
fi

# What runs inside the root, from the clone's folder. It writes "NAME PASS|FAIL detail" lines to /root/results.
# shellcheck disable=SC2016
inside='
cd /root/tavelin || exit 1
results=/root/results
: >"$results"
echo "=== ./test.sh"
if ./test.sh; then
    echo "test.sh PASS" >>"$results"
else
    echo "test.sh FAIL (exit status $?)" >>"$results"
fi

echo "=== ./run.sh"
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "run.sh FAIL (Xvfb or xdotool is missing: test.sh did not install them)" >>"$results"
    exit 0
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=":$number"
./run.sh &
run_pid=$!
outcome="run.sh FAIL (no \"Tavelin\" window within 900 s)"
for ((second = 0; second < 900; second++)); do
    if xdotool search --onlyvisible --name "^Tavelin" >/dev/null 2>&1; then
        outcome="run.sh PASS (the \"Tavelin\" window appeared after about $second s)"
        break
    fi
    if ! kill -0 "$run_pid" 2>/dev/null; then
        wait "$run_pid"
        outcome="run.sh FAIL (ended with status $? before its window appeared)"
        break
    fi
    sleep 1
done
echo "$outcome" >>"$results"
kill "$run_pid" 2>/dev/null
wait "$run_pid" 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit 0
'

check() {
    echo "=== $(date -u '+%F %T') UTC: checking commit $commit in a fresh Debian 12 root at $root"
    fresh_root_create "$root" || return 1
    echo "=== cloning the repository's commit $commit into the root"
    git clone --quiet --no-checkout "$repository" "$root/root/tavelin" &&
        git -C "$root/root/tavelin" checkout --quiet --detach "$commit" || return 1
    fresh_root_run "$root" bash -c "$inside"
    echo "=== $(date -u '+%F %T') UTC: done"
}
started=$(date +%s)
check 2>&1 | tee "$log"
minutes=$((($(date +%s) - started + 59) / 60))

echo
echo "Fresh-root check of commit $commit ($minutes min, full output in $log):"
status=0
fresh_root_results "$root/root/results" test.sh run.sh || status=1
if [ "$status" -eq 0 ]; then
    echo "Fresh-root check: PASS"
else
    echo "Fresh-root check: FAIL"
fi

if ! $keep; then
    fresh_root_remove "$root" check_fresh_root
fi
exit "$status"
