# Sourced: a minimal Debian 12 system in a folder, and commands run inside it with chroot.
# Needs root (or CAP_SYS_ADMIN and CAP_SYS_CHROOT), mmdebstrap and util-linux's unshare.
#
#   . scripts/fresh_root.sh
#   fresh_root_create /var/tmp/root
#   fresh_root_run /var/tmp/root bash -c 'apt-get update && apt-get install -y hello'
#
# shellcheck shell=bash

# fresh_root_create DIR
# Makes a minimal Debian 12 (bookworm) system in DIR, which must be missing or empty: apt and the essential
# packages, nothing of what this machine has installed. The machine's name resolution is copied in, so apt-get
# works inside.
fresh_root_create() {
    local dir=${1:?fresh_root_create: no folder given}
    if [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
        echo "fresh_root_create: $dir is not empty" >&2
        return 1
    fi
    mmdebstrap --variant=apt --mode=root bookworm "$dir" || return 1
    # resolv.conf may be a link into a folder the root does not have: copy what it points to.
    rm -f "$dir/etc/resolv.conf"
    cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
}

# fresh_root_run DIR COMMAND [ARGUMENT...]
# Runs COMMAND inside the root DIR (through chroot, as root, in a clean environment with HOME=/root) with /proc,
# /sys, /dev, /dev/pts and /dev/shm mounted, and returns COMMAND's exit status. The mounts live in a mount
# namespace of their own and the command in a PID namespace of its own: the host never sees the mounts, and when
# COMMAND ends, or this function is interrupted or killed, every process still running inside is ended and every
# mount goes away with the namespace. Extra variables for the command: FRESH_ROOT_ENV=(NAME=VALUE ...).
fresh_root_run() {
    local dir=${1:?fresh_root_run: no folder given}
    shift
    if [ $# -eq 0 ]; then
        echo "fresh_root_run: no command given" >&2
        return 2
    fi
    if [ ! -x "$dir/bin/sh" ]; then
        echo "fresh_root_run: $dir holds no system" >&2
        return 1
    fi
    dir=$(cd "$dir" && pwd -P)
    local environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
                       "TERM=${TERM:-dumb}" "${FRESH_ROOT_ENV[@]}")
    # --kill-child: if unshare itself ends, the namespace's first process is killed, and with it the namespace.
    unshare --mount --propagation private --pid --fork --kill-child -- bash -c '
        root=$1
        shift
        mounted=()
        unmount_all() {
            local status=$?
            # End what the command left running (a server started in the background), then unmount in reverse.
            kill -KILL -1 2>/dev/null
            wait 2>/dev/null
            local i
            for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
                umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}"
            done
            return "$status"
        }
        trap unmount_all EXIT
        trap "exit 130" INT
        trap "exit 143" TERM
        mount_in() {
            local target=$root/$1
            shift
            mkdir -p "$target" && mount "$@" "$target" && mounted+=("$target")
        }
        mount_in proc -t proc proc &&
            mount_in sys -t sysfs sysfs &&
            mount_in dev --bind /dev &&
            mount_in dev/pts --bind /dev/pts &&
            mount_in dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs || exit 1
        # Not exec: this shell is the first process of the namespace and must outlive the command to clean up.
        chroot "$root" /usr/bin/env -i "$@"
    ' fresh-root "$dir" "${environment[@]}" "$@"
}

# fresh_root_results RESULTS NAME...
# Prints the line "NAME PASS|FAIL detail" of each NAME from the RESULTS file that a check inside a root wrote (a
# NAME without a line did not run); returns 0 only when every NAME passed.
fresh_root_results() {
    local results=${1:?fresh_root_results: no results file given}
    shift
    local name line status=0
    for name in "$@"; do
        line=$(grep "^$name " "$results" 2>/dev/null)
        if [ -z "$line" ]; then
            line="$name FAIL (did not run: see the log)"
        fi
        echo "  $line"
        case $line in
        "$name PASS"*) ;;
        *) status=1 ;;
        esac
    done
    return "$status"
}

# fresh_root_remove DIR PROGRAM
# Deletes the root DIR unless anything is still mounted below it (then PROGRAM says so and leaves it in place).
fresh_root_remove() {
    local dir=${1:?fresh_root_remove: no folder given} program=${2:-fresh_root_remove}
    [ -d "$dir" ] || return 0
    # The mounts lived in a namespace of their own; refuse to delete anything that is still mounted all the same.
    if grep -q " $dir/" /proc/self/mountinfo; then
        echo "$program: something is still mounted below $dir; left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir"
}
