#!/bin/bash
# How the multigrid solve of tavelin-batch scales over MPI processes: the
# copper sheets with holes of bench/make_sheet.py, each size solved with
# `mpirun -np N tavelin-batch --solver amg` for every N, each case REPEATS
# times. Prints, per case, the medians of the time to solution (the run's
# elapsed_s in the JSON summary: check, solve and report), of the whole
# job's wall time (MPI start and image reading included), and of the largest
# and smallest peak resident memory of a rank (peak_memory_bytes_per_rank),
# with the speed-up and the memory against one process.
#
#   bench/mpi_scaling.sh [-b TAVELIN_BATCH] [-s "2048 4096"] [-n "1 2 4"] [-r 3]
#
# More processes than processor cores run oversubscribed (they share the
# cores); the output says so for every such case.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
batch="$here/../build/release/tavelin-batch"
sizes="2048 4096"
processes="1 2 4"
repeats=3
while getopts "b:s:n:r:h" option; do
    case $option in
    b) batch=$OPTARG ;;
    s) sizes=$OPTARG ;;
    n) processes=$OPTARG ;;
    r) repeats=$OPTARG ;;
    *)
        sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
        exit 64
        ;;
    esac
done
if [[ ! -x $batch ]]; then
    echo "Error! $batch is not an executable: build tavelin-batch or give -b" >&2
    exit 66
fi
if ! command -v mpirun >/dev/null; then
    echo "Error! mpirun is not installed (Debian: openmpi-bin)" >&2
    exit 69
fi
if ! [[ $repeats =~ ^[1-9][0-9]*$ ]]; then
    echo "Error! -r takes a whole number of at least 1, not \"$repeats\"" >&2
    exit 64
fi

# Open MPI's launcher refuses root unless told that it is meant.
if [[ $(id -u) == 0 ]]; then
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-mpi-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
export OMPI_MCA_orte_tmpdir_base="$work"
# mpirun's hardware survey would connect to every X display on the machine.
export HWLOC_COMPONENTS=-gl
cores=$(nproc)

echo "tavelin-batch --solver amg under mpirun on $(hostname): $cores processor cores, medians of $repeats"
printf '%-11s %5s %14s %12s %18s %18s %9s %9s\n' "sheet" "ranks" "solution [s]" "wall [s]" \
    "peak max [MB]" "peak min [MB]" "speed-up" "memory"
for size in $sizes; do
    sheet="$work/sheet-$size.png"
    python3 "$here/make_sheet.py" "$size" "$sheet"
    base_time=""
    base_memory=""
    for n in $processes; do
        results="$work/results-$size-$n.txt"
        : >"$results"
        for ((k = 1; k <= repeats; ++k)); do
            json="$work/run-$size-$n-$k.json"
            start=$(date +%s.%N)
            if ! mpirun --oversubscribe -np "$n" "$batch" "$sheet" --solver amg --quiet --json "$json"; then
                echo "Error! The run of the $size x $size sheet on $n processes failed" >&2
                exit 70
            fi
            end=$(date +%s.%N)
            python3 - "$json" "$start" "$end" >>"$results" <<'EOF'
import json, sys
summary = json.load(open(sys.argv[1]))
peaks = [p for p in summary["peak_memory_bytes_per_rank"] if p is not None]
print(summary["elapsed_s"], float(sys.argv[3]) - float(sys.argv[2]), max(peaks), min(peaks))
EOF
        done
        read -r solution wall peak_max peak_min < <(python3 - "$results" <<'EOF'
import statistics, sys
columns = list(zip(*(map(float, line.split()) for line in open(sys.argv[1]))))
print(*(statistics.median(column) for column in columns))
EOF
        )
        base_time=${base_time:-$solution}
        base_memory=${base_memory:-$peak_max}
        note=""
        if ((n > cores)); then note="  (oversubscribed: $n processes on $cores cores)"; fi
        python3 - "$size" "$n" "$solution" "$wall" "$peak_max" "$peak_min" "$base_time" "$base_memory" "$note" <<'EOF'
import sys
size, n, solution, wall, peak_max, peak_min, base_time, base_memory, note = sys.argv[1:]
print("%-11s %5s %14.2f %12.2f %18.0f %18.0f %8.2fx %8.0f%%%s" % (
    size + "^2", n, float(solution), float(wall), float(peak_max) / 1e6, float(peak_min) / 1e6,
    float(base_time) / float(solution), 100 * float(peak_max) / float(base_memory), note))
EOF
    done
done
echo "speed-up: the time to solution of the first count of processes over this one; memory: the largest peak of a rank against the first count's"
