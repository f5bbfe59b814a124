// The idle rule of the programs' status polls, with the times and counts
// passed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_idle.h"

namespace orvell {
namespace {

// One stretch of a program's life: n empty polls, each `transfers` control
// transfers (as the 8080 counts) or `instructions` instructions (as the Z80
// counts) after the previous one, `traps` system calls apart (1: the poll
// alone), `gapNs` of wall time apart (a poll that waits adds its timeout).
struct Stretch {
    int n;
    uint64_t transfers;
    uint64_t instructions;
    uint64_t traps;
    int64_t gapNs;
};

// Which count the running interpreter keeps; the other one stays still.
enum class Counts { Transfers, Instructions };
constexpr Counts BothInterpreters[] = {Counts::Transfers, Counts::Instructions};
const char* Name(Counts c) { return c == Counts::Transfers ? "8080: transfers" : "Z80: instructions"; }

int64_t now = 0;
int clockReads = 0;
int64_t Now() {
    ++clockReads;
    return now;
}

struct Driver {
    explicit Driver(Counts c) : counts(c) {
        now = 5'000'000'000;
        clockReads = 0;
    }
    Counts counts;
    IdlePoll rule;
    ProgramWork work;
    // The timeouts of the stretch.
    std::vector<int> Run(const Stretch& s) {
        std::vector<int> timeouts;
        for (int i = 0; i < s.n; ++i) {
            if (counts == Counts::Transfers)
                work.transfers += s.transfers;
            else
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
    constexpr uint64_t T = IdlePoll::FewTransfers, I = IdlePoll::FewInstructions;
    const Case cases[] = {
        // Tight loops of BDOS 11, BDOS 6 and the BIOS status entry (call,
        // jump to the entry, return, jump back), on a fast and on a slow
        // host: the same counts, other times.
        {"tight loop, fast host", {Many, 4, 6, 1, 40}, -1},
        {"tight loop, slow host", {Many, 4, 6, 1, 4'000}, -1},
        {"a waiting loop with a small delay count", {Many, 10, 90, 1, 200}, -1},
        {"a waiting loop at the limit", {Many, T, I, 1, 200}, -1},
        // Programs that work between polls never wait, however fast: the
        // loops of the polling benchmark (23 and 248 rounds of an
        // 8-instruction loop between polls), and just over the limit.
        {"200 instructions between polls", {Many, 26, 200, 1, 40}, 0},
        {"2,000 instructions between polls", {Many, 251, 2000, 1, 400}, 0},
        {"just over the limit", {Many, T + 1, I + 1, 1, 40}, 0},
        // Another system call between polls (a record read, a character
        // written) is work too.
        {"a file read between polls", {Many, 4, 10, 2, 2'000}, 0},
        // A short burst of polling: many polls, but not for long.
        {"a short burst of polls", {int(IdlePoll::RunBeforeWaiting) - 1, 4, 6, 1, 100'000}, 0},
        {"a burst shorter than the run span", {5000, 4, 6, 1, 100}, -2},
    };
    for (Counts counts : BothInterpreters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(counts)) + ", " + c.name);
            Driver d(counts);
            auto timeouts = d.Run(c.stretch);
            if (c.waits == -2) {
                EXPECT_EQ(Waits(timeouts), 0);
            } else if (c.waits >= 0) {
                EXPECT_EQ(Waits(timeouts), c.waits);
                EXPECT_EQ(clockReads, 0) << "a working program's polls read no clock";
            } else {
                // Poll k (from 0) is the k-th of the run; the span is counted
                // from poll RunBeforeWaiting on.
                int64_t first =
                    IdlePoll::RunBeforeWaiting + (IdlePoll::RunSpanNs + c.stretch.gapNs - 1) / c.stretch.gapNs;
                EXPECT_EQ(Waits(timeouts), c.stretch.n - int(first));
                EXPECT_EQ(timeouts[size_t(first)], IdlePoll::FirstWaitMs);
            }
        }
    }
}

TEST(IdleRule, TheWaitGrowsToTwentyMillisecondsAndDropsAtOnce) {
    for (Counts counts : BothInterpreters) {
        SCOPED_TRACE(Name(counts));
        Driver d(counts);
        // Polls a millisecond apart: the one after the run's 1,000th waits.
        auto timeouts = d.Run({int(IdlePoll::RunBeforeWaiting) + 8, 4, 6, 1, 1'000'000});
        EXPECT_EQ(Waits(timeouts), 7);
        EXPECT_EQ(std::vector<int>(timeouts.end() - 7, timeouts.end()), (std::vector<int>{1, 2, 4, 8, 16, 20, 20}));
        // The program computes once: no wait, and the run starts over.
        EXPECT_EQ(d.Run({1, 60, 500, 1, 40}), std::vector<int>{0});
        EXPECT_EQ(Waits(d.Run({int(IdlePoll::RunBeforeWaiting), 4, 6, 1, 1'000'000})), 0);
        EXPECT_EQ(d.Run({1, 4, 6, 1, 1'000'000}), std::vector<int>{1}) << "waits begin short again";
        // A key: the next poll does not wait.
        d.rule.Polled(true);
        EXPECT_EQ(d.Run({1, 4, 6, 1, 40}), std::vector<int>{0});
        EXPECT_EQ(d.rule.Run(), 0u);
        // Reset (a key was read) likewise.
        d.Run({int(IdlePoll::RunBeforeWaiting) + 3, 4, 6, 1, 40'000});
        d.rule.Reset();
        EXPECT_EQ(d.Run({1, 4, 6, 1, 40}), std::vector<int>{0});
    }
}

// What a status poll with piped input reports.
TEST(IdleRule, PipedPollAnswers) {
    struct Case {
        bool waiting;
        std::optional<uint8_t> next;
        bool ended, longWait;
        PipedPoll answer;
    };
    const Case cases[] = {
        {true, 'A', false, false, PipedPoll::Key},         // a waiting program gets its key at once
        {false, 'A', false, false, PipedPoll::NoKey},      // a working one does not see it
        {false, 0x03, false, false, PipedPoll::Key},       // ... unless it is Ctrl-C
        {false, 0x03, true, true, PipedPoll::Key},
        {true, std::nullopt, false, true, PipedPoll::NoKey},
        {true, std::nullopt, true, false, PipedPoll::NoKey},     // the end, a short run of polls
        {true, std::nullopt, true, true, PipedPoll::EndOfText},  // the end, a program that only polls
        {false, std::nullopt, true, true, PipedPoll::NoKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerPipedPoll(c.waiting, c.next, c.ended, c.longWait), c.answer)
            << c.waiting << " " << (c.next ? int(*c.next) : -1) << " " << c.ended << " " << c.longWait;
}

}  // namespace
}  // namespace orvell
