#!/bin/sh
# Host instructions per emulated instruction on a mix, by callgrind: the
# difference between two runs of cpu_mix_run (R1 and R2 rounds) divided by
# the difference in emulated instructions (as cpu_mix_run reports them), so
# start-up costs drop out.
# Usage: host_instructions.sh BUILD_DIR [R1 R2 [interp | z80 | z80-8080]]
set -e
run=${1:?build directory}/bench/cpu/cpu_mix_run
r1=${2:-2000}
r2=${3:-4000}
mode=${4:-8080}
# Prints the host instructions and the emulated instructions of one run.
ir() {
    out=$(mktemp)
    emulated=$(valgrind --tool=callgrind --callgrind-out-file="$out" "$run" "$1" "$mode" 2>/dev/null |
               sed -n 's/ emulated instructions$//p')
    echo "$(sed -n 's/^summary: *//p' "$out") $emulated"
    rm -f "$out"
}
set -- $(ir "$r1") $(ir "$r2")
awk -v i1="$1" -v e1="$2" -v i2="$3" -v e2="$4" -v r1="$r1" -v r2="$r2" -v mode="$mode" 'BEGIN {
    printf "%s mix: host instructions: %d (%d rounds), %d (%d rounds)\n", mode, i1, r1, i2, r2
    printf "host instructions per emulated instruction: %.2f\n", (i2 - i1) / (e2 - e1)
}'
