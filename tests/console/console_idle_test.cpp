// The idle rule of the programs' status polls, with the times and counts
// passed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_idle.h"

namespace orvell {
namespace {

// One stretch of a program's life: n empty polls, each `instructions`
// after the previous one, `traps` system calls apart (1: the poll alone),
// `gapNs` of wall time apart (a poll that waits adds its timeout).
struct Stretch {
    int n;
    uint64_t instructions;
    uint64_t traps;
    int64_t gapNs;
};

int64_t now = 0;
int clockReads = 0;
int64_t Now() {
    ++clockReads;
    return now;
}

struct Driver {
    Driver() {
        now = 5'000'000'000;
        clockReads = 0;
    }
    IdlePoll rule;
    ProgramWork work;
    // The timeouts of the stretch.
    std::vector<int> Run(const Stretch& s) {
        std::vector<int> timeouts;
        for (int i = 0; i < s.n; ++i) {
            work.instructions += s.instructions;
            work.traps += s.traps;
            now += s.gapNs;
            int t = rule.Timeout(work, Now);
            timeouts.push_back(t);
            now += int64_t(t) * 1'000'000;
            rule.Polled(false);
        }
        return timeouts;
    }
};

int Waits(const std::vector<int>& timeouts) {
    int n = 0;
    for (int t : timeouts) n += t > 0;
    return n;
}

TEST(IdleRule, WhoWaits) {
    constexpr int Many = 100'000;
    struct Case {
        const char* name;
        Stretch stretch;
        int waits;   // -1: every poll from the moment the run is long enough;
                     // -2: none, though the run was long enough to read the clock
    };
    const Case cases[] = {
        // Tight loops of BDOS 11, BDOS 6 and the BIOS status entry, on a fast
        // and on a slow host: the same counts, other times.
        {"tight loop, fast host", {Many, 6, 1, 40}, -1},
        {"tight loop, slow host", {Many, 6, 1, 4'000}, -1},
        {"a waiting loop with a small delay count", {Many, 90, 1, 200}, -1},
        // Programs that work between polls never wait, however fast.
        {"200 instructions between polls", {Many, 200, 1, 40}, 0},
        {"2,000 instructions between polls", {Many, 2000, 1, 400}, 0},
        // Another system call between polls (a record read, a character
        // written) is work too.
        {"a file read between polls", {Many, 10, 2, 2'000}, 0},
        // A short burst of polling: many polls, but not for long.
        {"a short burst of polls", {int(IdlePoll::RunBeforeWaiting) - 1, 6, 1, 100'000}, 0},
        {"a burst shorter than the run span", {5000, 6, 1, 100}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d;
        auto timeouts = d.Run(c.stretch);
        if (c.waits == -2) {
            EXPECT_EQ(Waits(timeouts), 0);
        } else if (c.waits >= 0) {
            EXPECT_EQ(Waits(timeouts), c.waits);
            EXPECT_EQ(clockReads, 0) << "a working program's polls read no clock";
        } else {
            // Poll k (from 0) is the k-th of the run; the span is counted
            // from poll RunBeforeWaiting on.
            int64_t first = IdlePoll::RunBeforeWaiting + (IdlePoll::RunSpanNs + c.stretch.gapNs - 1) / c.stretch.gapNs;
            EXPECT_EQ(Waits(timeouts), c.stretch.n - int(first));
            EXPECT_EQ(timeouts[size_t(first)], IdlePoll::FirstWaitMs);
        }
    }
}

TEST(IdleRule, TheWaitGrowsToTwentyMillisecondsAndDropsAtOnce) {
    Driver d;
    // Polls a millisecond apart: the one after the run's 1,000th waits.
    auto timeouts = d.Run({int(IdlePoll::RunBeforeWaiting) + 8, 6, 1, 1'000'000});
    EXPECT_EQ(Waits(timeouts), 7);
    EXPECT_EQ(std::vector<int>(timeouts.end() - 7, timeouts.end()), (std::vector<int>{1, 2, 4, 8, 16, 20, 20}));
    // The program computes once: no wait, and the run starts over.
    EXPECT_EQ(d.Run({1, 500, 1, 40}), std::vector<int>{0});
    EXPECT_EQ(Waits(d.Run({int(IdlePoll::RunBeforeWaiting), 6, 1, 1'000'000})), 0);
    EXPECT_EQ(d.Run({1, 6, 1, 1'000'000}), std::vector<int>{1}) << "waits begin short again";
    // A key: the next poll does not wait.
    d.rule.Polled(true);
    EXPECT_EQ(d.Run({1, 6, 1, 40}), std::vector<int>{0});
    EXPECT_EQ(d.rule.Run(), 0u);
    // Reset (a key was read) likewise.
    d.Run({int(IdlePoll::RunBeforeWaiting) + 3, 6, 1, 40'000});
    d.rule.Reset();
    EXPECT_EQ(d.Run({1, 6, 1, 40}), std::vector<int>{0});
}

}  // namespace
}  // namespace orvell
