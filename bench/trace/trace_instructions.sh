#!/bin/sh
# Host instructions of the call log benchmark's program by callgrind, with
# the log off and on, for each of its three BDOS calls (a call every 100
# 8080 instructions); start-up costs are the same in both.
# Usage: trace_instructions.sh BUILD_DIR [RUNS]
set -e
run=${1:?build directory}/bench/trace/trace_run
runs=${2:-1}
. "$(dirname "$0")/../callgrind.sh"
ir() { callgrind_total "$run" "$1" "$2" "$runs"; }
for function in 12 33 2; do
    off=$(ir "$function" off)
    on=$(ir "$function" on)
    awk -v f="$function" -v off="$off" -v on="$on" 'BEGIN {
        printf "function %s: %d host instructions with the log off, %d on: %.2fx\n", f, off, on, on / off
    }'
done
