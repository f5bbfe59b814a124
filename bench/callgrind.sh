# Sourced by the benchmark scripts: callgrind_total PROGRAM [ARG...] runs
# the program under callgrind and prints its total host instructions (the
# program's own output is dropped).
callgrind_total() {
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
    sed -n 's/^summary: *//p' "$out"
    rm -f "$out"
}
