#!/usr/bin/env bash
# Checks the Debian package on a machine that has never seen the project: makes a minimal Debian 12 root,
# installs the .deb there with apt (so every dependency comes from the archive), and inside it runs
#   - tavelin --version and tavelin-batch --version,
#   - a batch run of the installed example from another folder, without a display,
#   - tavelin /usr/share/doc/tavelin/examples/neck.png under a virtual display, whose screen is saved.
# Prints PASS or FAIL for each and for the whole; exits 0 only when all passed. The screenshot lands in
# WORK_FOLDER/screenshot.png; the test counts the example's copper pixels in it.
#
# Run it as root (it makes a system root and mounts into it). It downloads a whole system, so it takes some
# minutes; it is not part of ./test.sh.
#
#   scripts/check_package_fresh_root.sh [--keep] [DEB [WORK_FOLDER]]
#
# DEB defaults to the newest build/package/tavelin_*.deb (made by scripts/package.sh). WORK_FOLDER (default: a
# new folder under /var/tmp) receives the root, check.log (the full output) and the screenshot. The root is
# removed at the end unless --keep is given.
set -uo pipefail

keep=false
if [ "${1:-}" = "--keep" ]; then
    keep=true
    shift
fi
repository=$(cd "$(dirname "$0")/.." && pwd -P)
deb=${1:-$(ls -t "$repository"/build/package/tavelin_*.deb 2>/dev/null | head -n 1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "check_package_fresh_root: no package: run scripts/package.sh first, or name the .deb" >&2
    exit 1
fi
deb=$(cd "$(dirname "$deb")" && pwd -P)/$(basename "$deb")
work=${2:-$(mktemp -d /var/tmp/tavelin-package-root.XXXXXX)}
mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd -P)
root=$work/root
log=$work/check.log

# shellcheck source=scripts/fresh_root.sh
. "$repository/scripts/fresh_root.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "check_package_fresh_root: run it as root (it makes a system root and mounts into it)" >&2
    exit 1
fi
if ! command -v convert >/dev/null; then
    echo "check_package_fresh_root: ImageMagick's convert is needed to read the screenshot" >&2
    exit 1
fi

# What runs inside the root. It writes "NAME PASS|FAIL detail" lines to /root/results.
# shellcheck disable=SC2016
inside='
results=/root/results
: >"$results"
result() { echo "$1 $2" >>"$results"; echo "--- $1 $2"; }
export DEBIAN_FRONTEND=noninteractive
echo "=== apt-get install ./$(basename "$DEB")"
apt-get update -qq && apt-get install -y --no-install-recommends "$DEB" || {
    result install "FAIL (apt-get could not install the package)"
    exit 0
}
result install "PASS"

echo "=== versions"
for program in tavelin tavelin-batch; do
    if out=$(cd / && "$program" --version) && [ "$out" = "$program $VERSION" ]; then
        result "$program--version" "PASS ($out)"
    else
        result "$program--version" "FAIL (printed: $out)"
    fi
done

echo "=== batch run of the installed example"
examples=/usr/share/doc/tavelin/examples
mkdir -p /tmp/elsewhere && cd /tmp/elsewhere || exit 1
tavelin-batch "$examples/neck.png" --config "$examples/neck.cfg" --json neck.json --image neck-current.png
status=$?
resistance=$(grep -o "\"resistance_ohm\": *[^,}]*" neck.json 2>/dev/null)
if [ "$status" -eq 0 ] && grep -q "\"converged\": *true" neck.json && [ -s neck-current.png ] &&
    [ -n "$resistance" ] && ! grep -q "\"resistance_ohm\": *null" neck.json; then
    result batch "PASS (exit 0, $resistance)"
else
    result batch "FAIL (exit $status)"
fi

echo "=== tavelin $examples/neck.png under Xvfb"
apt-get install -y --no-install-recommends xvfb xauth xdotool x11-apps >/dev/null || {
    result window "FAIL (the display tools could not be installed)"
    exit 0
}
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$fifo"
rm -f "$fifo"
export DISPLAY=":$number"
cd /tmp/elsewhere || exit 1
tavelin "$examples/neck.png" >tavelin.out 2>&1 &
window_pid=$!
outcome="FAIL (no \"Tavelin\" window within 120 s)"
for ((second = 0; second < 120; second++)); do
    if xdotool search --onlyvisible --name "^Tavelin" >/dev/null 2>&1; then
        # Time to load and draw the image.
        sleep 5
        xwd -root -silent >/root/screen.xwd
        outcome="PASS (window after about $second s; screen saved)"
        break
    fi
    if ! kill -0 "$window_pid" 2>/dev/null; then
        wait "$window_pid"
        outcome="FAIL (tavelin ended with status $? before its window appeared: $(cat tavelin.out))"
        break
    fi
    sleep 1
done
result window "$outcome"
kill "$window_pid" 2>/dev/null
wait "$window_pid" 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit 0
'

version=$(dpkg-deb --field "$deb" Version)
check() {
    echo "=== $(date -u '+%F %T') UTC: installing $deb ($version) in a fresh Debian 12 root at $root"
    fresh_root_create "$root" || return 1
    cp "$deb" "$root/root/" || return 1
    FRESH_ROOT_ENV=("DEB=/root/$(basename "$deb")" "VERSION=${version%-*}")
    fresh_root_run "$root" bash -c "$inside"
    echo "=== $(date -u '+%F %T') UTC: done"
}
started=$(date +%s)
check 2>&1 | tee "$log"
minutes=$((($(date +%s) - started + 59) / 60))

# The example's copper is pure red (255,0,0); the window draws nothing else in that colour.
copper=0
if [ -s "$root/root/screen.xwd" ] && convert "xwd:$root/root/screen.xwd" "$work/screenshot.png"; then
    copper=$(convert "$work/screenshot.png" -fill black +opaque "#FF0000" -fill white -opaque "#FF0000" \
        -format "%[fx:round(mean*w*h)]" info:)
fi

echo
echo "Package check of $(basename "$deb") in a fresh Debian 12 root ($minutes min, full output in $log):"
status=0
fresh_root_results "$root/root/results" install tavelin--version tavelin-batch--version batch window || status=1
if [ "${copper:-0}" -gt 0 ]; then
    echo "  image PASS ($copper copper pixels of the example on the screen, $work/screenshot.png)"
else
    echo "  image FAIL (no copper pixel of the example on the screen)"
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "Package check: PASS"
else
    echo "Package check: FAIL"
fi

if ! $keep; then
    fresh_root_remove "$root" check_package_fresh_root
fi
exit "$status"
