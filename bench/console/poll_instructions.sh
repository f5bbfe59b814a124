#!/bin/sh
# Host instructions of a computing program with BDOS 11 polls, by callgrind,
# with the idle wait of polling programs on and off: the difference is what
# the idle rule costs such a program (start-up costs are the same in both).
# Usage: poll_instructions.sh BUILD_DIR [ROUNDS]
set -e
run=${1:?build directory}/bench/console/console_poll_run
rounds=${2:-1}
. "$(dirname "$0")/../callgrind.sh"
ir() { callgrind_total "$run" "$1" "$2" "$rounds"; }
for between in 200 2000; do
    off=$(ir "$between" off)
    on=$(ir "$between" on)
    awk -v n="$between" -v off="$off" -v on="$on" 'BEGIN {
        printf "%s instructions per poll: %d host instructions with the idle wait off, %d on: %+.2f%%\n",
               n, off, on, 100 * (on - off) / off
    }'
done
