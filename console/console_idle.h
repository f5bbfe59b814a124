// Keeps a program that waits for a key by polling the console status in a
// tight loop from keeping a host core busy, without slowing down a program
// that works between its polls.
//
// The rule looks at what the program does, not at host timings: a poll is
// part of a waiting run when the program did little since its previous poll
// and made no other system call in between (a program that reads a file or
// writes the screen between polls is working). Little work is measured in
// the unit the running interpreter counts: the 8080 counts the control
// transfers it takes (a waiting loop takes four or five: the call, the jump
// to the entry, the return, the jump back; an interpreter checking for
// Ctrl-C between statements loops and calls dozens of times), the Z80 the
// instructions it executes (a handful against hundreds). Once such a run
// holds many polls and has gone on for a while, a poll waits for input with
// a timeout that grows from 1 ms to 20 ms while nothing comes; a key ends
// the wait the moment it arrives, and the rule drops back to no waiting at
// once when a key comes or the program does anything else. Pure: the caller passes the counts and the clock.
#pragma once

#include <cstdint>
#include <optional>

namespace orvell {

// What the running program has done so far, as the machine counts it. A
// count the running interpreter does not keep stays as it is.
struct ProgramWork {
    uint64_t transfers = 0;      // control transfers taken (8080: jumps, calls, returns, RST, PCHL)
    uint64_t instructions = 0;   // instructions executed (Z80)
    uint64_t traps = 0;          // system calls (BDOS, BIOS), this poll's own included
};

class IdlePoll {
public:
    // A waiting loop takes at most this many control transfers, or executes
    // at most this many instructions, between polls (room for a loop that
    // polls through a subroutine or two of its own, or counts a little).
    static constexpr uint64_t FewTransfers = 12;
    static constexpr uint64_t FewInstructions = 100;
    // Waiting starts after so many such polls in a row, and RunSpanNs of
    // wall time more of them.
    static constexpr uint32_t RunBeforeWaiting = 1000;
    static constexpr int64_t RunSpanNs = 1'000'000;
    static constexpr int FirstWaitMs = 1;
    static constexpr int LongestWaitMs = 20;

    // Before a poll that has nothing queued: the timeout the poll may wait
    // for input (0: none). now gives the time in nanoseconds; it is asked
    // only once a run is long, so that a working program's poll reads no
    // clock.
    int Timeout(const ProgramWork& work, int64_t (*now)()) { return Step(work) ? WaitMs(now) : 0; }
    // The two halves of Timeout, for a caller that must know about every
    // poll (also one that finds a key queued). Step: whether this poll
    // belongs to a waiting loop (little work and no other system call since
    // the previous poll). WaitMs: after a Step that said so, the timeout.
    bool Step(const ProgramWork& work);
    int WaitMs(int64_t (*now)());
    // After that poll: whether input came.
    void Polled(bool gotInput) {
        if (gotInput) Reset();
    }
    // A key was read or waited for: the run is over.
    void Reset();

    uint32_t Run() const { return run_; }

private:
    bool havePrevious_ = false;
    ProgramWork previous_;
    uint32_t run_ = 0;
    int64_t runStart_ = 0;
    bool started_ = false;   // runStart_ holds this run's first clock reading
    int waitMs_ = 0;
};

// /B with standard input that is no terminal: the piped text is all there
// long before the program asks for it, and a program that polls the status
// between statements would take (and drop) the next line's bytes. So a
// status poll shows a key only to a program that waits for one, or when the
// key is Ctrl-C (a break the program is to see).
enum class PipedPoll {
    Key,         // report the queued key
    NoKey,       // report none (the key stays queued for the next read)
    EndOfText,   // input ended and the program waits: report Ctrl-Z
};
// waiting: IdlePoll::Step for this poll; next: the queued key, if any;
// ended: the input is at its end; longWait: the waiting run is long enough
// that the idle rule would let the poll wait (WaitMs > 0).
PipedPoll AnswerPipedPoll(bool waiting, std::optional<uint8_t> next, bool ended, bool longWait);

}  // namespace orvell
