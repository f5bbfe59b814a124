// COPY of a 64 MiB file, run in this process on the real host layer,
// against the host's cp copying the same file in the same directory.
//
//   bench_copy [directory] [runs]
//
// The directory (default: a new one below $TMPDIR or /tmp) becomes drive A:.
// Each run deletes the destinations first, then times COPY and cp
// alternately; the medians and their ratio are printed.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bdos/bdos.h"
#include "ccp/filecmd_commands.h"
#include "ccp/state.h"
#include "host/drives.h"

// A 64 MiB source file is written, its directory is mapped through ORVELL_DRIVE_A and InitDrives,
// and the resulting map is handed to the command processor, because TimeCopy calls CopyCommand
// directly. TimeCopy and TimeCp each make one copy of that source and return seconds. A first pair
// is discarded, then the measured pairs fill two vectors that Median reduces. The exit status
// follows the comparison of COPY's last output with its source; the ratio is only printed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// 67,108,864 bytes, a whole number of the 1 MiB blocks of WriteSource, so its loop ends exactly at
// this size.
constexpr size_t FileSize = size_t{64} << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes a copy because sorting reorders it. The vector must not be empty: main ensures at least
// one run. With 15 values the result is values[7]; with 4 it is the mean of values[1] and
// values[2].
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool WriteSource(const std::string& path) {
    std::vector<char> block(1 << 20);
    // The i / 4099 term shifts the pattern every 4,099 bytes, so it does not simply repeat every
    // 256.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t done = 0; done < FileSize; done += block.size()) {
        // done >> 20 is the block number, 0 to 63, so a block copied to the wrong place shows up
        // in SameContent.
        block[0] = static_cast<char>(done >> 20);   // no two blocks alike
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(out);
}

bool SameContent(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        // Files of different length give different counts at the latest in the block where the
        // shorter one ends. After 64 equal full blocks, the 65th read yields 0 on both sides and
        // ends the comparison.
        if (x.gcount() != y.gcount()) return false;
        if (x.gcount() == 0) return true;
        if (!std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    }
}

double TimeCopy() {
    auto start = Clock::now();
    orvell::CommandResult result = orvell::CopyCommand("SOURCE.DAT ORVELL.DAT");
    // The clock stops before the result is checked, so checking and resetting the slots are not
    // part of the figure.
    double elapsed = Seconds(Clock::now() - start);
    if (result.kind != orvell::CommandResult::Kind::Success || result.count.value_or(0) != 1) {
        std::fprintf(stderr, "COPY failed (message %u)\n", result.message);
        std::exit(1);
    }
    orvell::TheCommandProcessor().fileSlot1 = orvell::TheCommandProcessor().fileSlot2 = 0;
    return elapsed;
}

// The time covers starting the process and waiting for its end as well as the copying, whereas
// COPY needs no new process.
double TimeCp(const std::string& dir) {
    std::string source = dir + "/SOURCE.DAT", target = dir + "/CP.DAT";
    char* argv[] = {const_cast<char*>("cp"), source.data(), target.data(), nullptr};
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) {
        std::perror("cp");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = Seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    bool own = false;
    if (argc > 1) {
        dir = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the X's in place, so the pattern must be writable, and dir takes the
        // name only afterwards. An empty TMPDIR counts as unset.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvell-bench-copy-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = pattern;
        own = true;
    }
    // Text that is not a number gives 0 from atoi and is raised to 1, which keeps Median's input
    // from being empty.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    if (!WriteSource(dir + "/SOURCE.DAT")) {
        std::fprintf(stderr, "cannot write %s/SOURCE.DAT\n", dir.c_str());
        return 1;
    }
    // Removed before InitDrives, so that no inherited drive variable stays beside the one set
    // next.
    for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv((std::string("ORVELL_DRIVE_") + letter).c_str());
    setenv("ORVELL_DRIVE_A", dir.c_str(), 1);
    if (orvell::host::InitDrives() != 0) {
        std::fprintf(stderr, "cannot map %s as drive A:\n", dir.c_str());
        return 1;
    }
    orvell::CommandState& state = orvell::TheCommandProcessor();
    state.driveMap = orvell::host::DriveMap();
    // COPY's file names carry no drive letter, so the current drive has to be A:, number 1.
    state.currentDrive = 1;

    std::vector<double> copyTimes, cpTimes;
    TimeCopy();   // warms the page cache and the code
    TimeCp(dir);
    for (int run = 0; run < runs; ++run) {
        // Deleting happens outside both timed spans, so neither figure pays for releasing the old
        // 64 MiB.
        unlink((dir + "/ORVELL.DAT").c_str());
        unlink((dir + "/CP.DAT").c_str());
        copyTimes.push_back(TimeCopy());
        cpTimes.push_back(TimeCp(dir));
    }
    // Covers the last run only, as each earlier copy was deleted by the run after it.
    bool same = SameContent(dir + "/SOURCE.DAT", dir + "/ORVELL.DAT");

    const double copy = Median(copyTimes), cp = Median(cpTimes);
    std::printf("file size          %zu bytes (64 MiB), %d runs, directory %s\n", FileSize, runs, dir.c_str());
    std::printf("COPY (in-process)  median %8.2f ms  (min %.2f, max %.2f)\n", copy * 1e3,
                *std::min_element(copyTimes.begin(), copyTimes.end()) * 1e3,
                *std::max_element(copyTimes.begin(), copyTimes.end()) * 1e3);
    std::printf("cp                 median %8.2f ms  (min %.2f, max %.2f)\n", cp * 1e3,
                *std::min_element(cpTimes.begin(), cpTimes.end()) * 1e3,
                *std::max_element(cpTimes.begin(), cpTimes.end()) * 1e3);
    std::printf("ratio COPY / cp    %.2f  (target: at most 1.50)\n", copy / cp);
    std::printf("copy identical     %s\n", same ? "yes" : "NO");

    // Only a directory made here is removed, files first because rmdir needs it empty. In a
    // directory named by the caller the three files stay.
    if (own) {
        for (const char* name : {"/SOURCE.DAT", "/ORVELL.DAT", "/CP.DAT"}) unlink((dir + name).c_str());
        rmdir(dir.c_str());
    }
    return same ? 0 : 1;
}
