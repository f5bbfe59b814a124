// Keeps a program that polls the keyboard in a tight loop from keeping a
// host core busy. After a run of empty polls, and only while the program
// does next to nothing between two polls (less than an eighth of what one
// poll of the terminal costs: a few dozen 8080 instructions), a poll waits a
// few milliseconds for input instead of returning at once; a key ends the
// wait the moment it arrives. A program that computes between its polls (an
// interpreter checking for Ctrl-C at every statement, say) is not slowed
// down. Both times are taken as the least of the recent samples, so that a
// stray slow poll or a preempted loop does not decide.
// Pure: the caller passes the time in nanoseconds.
#pragma once

#include <cstdint>

namespace orvell {

class IdlePoll {
public:
    static constexpr uint32_t RunBeforeWaiting = 100;
    static constexpr int WaitMs = 5;
    // Spinning: the time between two polls times this is less than a poll's cost.
    static constexpr int64_t SpinRatio = 8;

    // Before a poll that has nothing queued: the timeout for the poll
    // (0 or WaitMs).
    int Timeout(int64_t nowNs);
    // After that poll: whether a byte came, and the timeout it used.
    void Polled(int64_t nowNs, bool gotInput, int timeoutMs);
    // A key was read or waited for: the run of empty polls is over.
    void Reset();

    uint32_t EmptyRun() const { return emptyRun_; }

private:
    // The least sample of the last one to two windows of Window samples.
    struct RecentMinimum {
        static constexpr int Window = 32;
        int64_t previous = -1, current = -1;
        int count = 0;
        void Add(int64_t sample);
        int64_t Value() const;   // -1 while nothing was added
    };

    uint32_t emptyRun_ = 0;
    RecentMinimum between_;    // from the end of one poll to the start of the next
    RecentMinimum pollCost_;   // a poll that does not wait
    int64_t lastEnd_ = -1;
    int64_t start_ = 0;
};

}  // namespace orvell
