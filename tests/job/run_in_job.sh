#!/bin/sh
# Runs a program as every process of an MPI job on this machine, with Open
# MPI's session files in a folder of its own: jobs that start and end at the
# same moment (tests run in parallel, other jobs of the same user) otherwise
# create and remove one shared folder tree under each other.
# Usage: run_in_job.sh MPIRUN PROCESSES PROGRAM [ARGUMENTS...]
mpirun=$1
processes=$2
shift 2
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-job.XXXXXX") || exit 1
# More processes than cores is fine for a test: --oversubscribe.
# The launcher's hardware survey leaves the X displays alone: it would
# connect to every display on the machine and end when one goes away.
OMPI_MCA_orte_tmpdir_base=$dir HWLOC_COMPONENTS=-gl "$mpirun" --oversubscribe -np "$processes" "$@"
status=$?
rm -rf "$dir"
exit $status
