#!/bin/sh
# Host instructions of the call log benchmark's program by callgrind, with
# the log off and on, for each of its three BDOS calls (a call every 100
# 8080 instructions); start-up costs are the same in both.
# Usage: trace_instructions.sh BUILD_DIR [RUNS]
set -e
run=${1:?build directory}/bench/trace/trace_run
runs=${2:-1}
ir() {
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$run" "$1" "$2" "$runs" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out"
    rm -f "$out"
}
for function in 12 33 2; do
    off=$(ir "$function" off)
    on=$(ir "$function" on)
    awk -v f="$function" -v off="$off" -v on="$on" 'BEGIN {
        printf "function %s: %d host instructions with the log off, %d on: %.2fx\n", f, off, on, on / off
    }'
done
