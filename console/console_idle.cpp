/*
 * Step compares a poll's work counts with those of the poll before and continues or ends the run;
 * WaitMs turns a long run into a growing timeout, and AnswerPipedPoll, which holds no state, takes
 * both results as arguments.
 */
#include "console/console_idle.h"

namespace orvell {

bool IdlePoll::Step(const ProgramWork& work) {
    const bool waitingLoop = havePrevious_ && work.transfers - previous_.transfers <= FewTransfers &&
                             work.instructions - previous_.instructions <= FewInstructions &&
                             work.traps - previous_.traps <= 1;
    previous_ = work;
    havePrevious_ = true;
    if (!waitingLoop) {
        run_ = 0;
        waitMs_ = 0;
        started_ = false;
        return false;
    }
    // Stops at the maximum, because a wrap to 0 would put a long run below RunBeforeWaiting again.
    if (run_ < UINT32_MAX) ++run_;
    return true;
}

int IdlePoll::WaitMs(int64_t (*now)()) {
    if (run_ < RunBeforeWaiting) return 0;
    const int64_t t = now();
    if (!started_) {
        runStart_ = t;
        started_ = true;
    }
    if (t - runStart_ < RunSpanNs) return 0;
    // Doubles up to the cap: 1, 2, 4, 8, 16, then 20, since 32 exceeds LongestWaitMs.
    waitMs_ = waitMs_ == 0 ? FirstWaitMs : waitMs_ * 2 > LongestWaitMs ? LongestWaitMs : waitMs_ * 2;
    return waitMs_;
}

void IdlePoll::Reset() {
    havePrevious_ = false;
    started_ = false;
    run_ = 0;
    waitMs_ = 0;
}

PipedPoll AnswerPipedPoll(bool waiting, std::optional<uint8_t> next, bool ended, bool longWait) {
    constexpr uint8_t CtrlC = 0x03;
    if (next) return waiting || *next == CtrlC ? PipedPoll::Key : PipedPoll::NoKey;
    return ended && waiting && longWait ? PipedPoll::EndOfText : PipedPoll::NoKey;
}

}  // namespace orvell
