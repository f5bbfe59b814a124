#!/bin/sh
# System calls of orvell /B running a program that makes 100,000 BDOS 11
# status polls with about 300 instructions of work between them (mode S of
# poll_bench.asm), counted by strace: with standard input from /dev/null,
# from an idle pipe (its writer open, nothing written) and, for comparison,
# from a pipe that holds a line the program never reads. The count is the
# whole process, start and end included.
# Usage: poll_syscalls.sh BUILD_DIR
set -e
build=${1:?build directory}
orvell=$build/orvell
com=$build/bench/console/POLL_BENCH.COM   # cmake --build BUILD_DIR --target console_bench_program
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$com" "$dir/POLLB.COM"
mkfifo "$dir/fifo"
count() {
    out=$dir/strace.out
    (cd "$dir" && ORVELL_DRIVE_A="$dir" strace -f -c -o "$out" "$orvell" /B /C POLLB S >/dev/null) || true
    awk '$NF == "total" { print $4 }' "$out"
}
echo "/dev/null:  $(count </dev/null) system calls"
exec 4<>"$dir/fifo"   # a writer that stays open and writes nothing
echo "idle pipe:  $(count <"$dir/fifo") system calls"
exec 4>&-
echo "a line waiting in a pipe: $(printf 'dir\n' | count) system calls"
