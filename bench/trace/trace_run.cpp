// One run of the call log benchmark's program, for host instruction counts
// under callgrind (trace_instructions.sh).
// Usage: trace_run 12|33|2 off|on [runs, default 1]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "trace_program.h"

// Runs the benchmark program a given number of times with one function number and the log on or
// off, ending with 0, with 1 at the first run that fails, or with 2 for bad arguments.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: trace_run 12|33|2 off|on [runs]\n");
        return 2;
    }
    const int function = std::atoi(argv[1]);
    if (function != 12 && function != 33 && function != 2) {
        std::fprintf(stderr, "trace_run: function 12, 33 or 2, not %s\n", argv[1]);
        return 2;
    }
    const bool logged = std::strcmp(argv[2], "on") == 0;
    if (!logged && std::strcmp(argv[2], "off") != 0) {
        std::fprintf(stderr, "trace_run: on or off, not %s\n", argv[2]);
        return 2;
    }
    // A count that atoi reads as 0 or less gives no runs: the bench is still set up and torn down,
    // and the status is 0.
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    orvell::bench::TraceBench bench;
    for (int i = 0; i < runs; ++i) {
        if (!bench.Run(uint8_t(function), logged)) {
            std::fprintf(stderr, "trace_run: the program did not end\n");
            return 1;
        }
    }
    return 0;
}
