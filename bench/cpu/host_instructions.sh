#!/bin/sh
# Host instructions per emulated instruction on a mix, by callgrind: the
# difference between two runs of cpu_mix_run (R1 and R2 rounds) divided by
# the difference in emulated instructions, so start-up costs drop out.
# Usage: host_instructions.sh BUILD_DIR [R1 R2 [z80]]
set -e
run=${1:?build directory}/bench/cpu/cpu_mix_run
r1=${2:-2000}
r2=${3:-4000}
mode=${4:-8080}
per_round=989
[ "$mode" = z80 ] && per_round=557
ir() {
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$run" "$1" "$mode" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out"
    rm -f "$out"
}
i1=$(ir "$r1")
i2=$(ir "$r2")
awk -v i1="$i1" -v i2="$i2" -v r1="$r1" -v r2="$r2" -v per="$per_round" -v mode="$mode" 'BEGIN {
    e = (r2 - r1) * per
    printf "%s mix: host instructions: %d (%d rounds), %d (%d rounds)\n", mode, i1, r1, i2, r2
    printf "host instructions per emulated instruction: %.2f\n", (i2 - i1) / e
}'
