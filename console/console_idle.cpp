/*
 * Compares a poll's work counts with those saved at the previous poll, counts consecutive
 * near-idle polls in run_, and turns a long enough run into a growing timeout.
 */
#include "console/console_idle.h"

namespace orvell {

int IdlePoll::Timeout(const ProgramWork& work, int64_t (*now)()) {
    const bool waitingLoop = havePrevious_ && work.transfers - previous_.transfers <= FewTransfers &&
                             work.instructions - previous_.instructions <= FewInstructions &&
                             work.traps - previous_.traps <= 1;
    previous_ = work;
    havePrevious_ = true;
    if (!waitingLoop) {
        run_ = 0;
        waitMs_ = 0;
        return 0;
    }
    // Stops at the maximum, as a wrap to 0 would restart the run.
    if (run_ < UINT32_MAX) ++run_;
    if (run_ < RunBeforeWaiting) return 0;
    const int64_t t = now();
    if (run_ == RunBeforeWaiting) runStart_ = t;
    if (t - runStart_ < RunSpanNs) return 0;
    // Successive waits are 1, 2, 4, 8, 16, then 20 ms.
    waitMs_ = waitMs_ == 0 ? FirstWaitMs : waitMs_ * 2 > LongestWaitMs ? LongestWaitMs : waitMs_ * 2;
    return waitMs_;
}

void IdlePoll::Reset() {
    havePrevious_ = false;
    run_ = 0;
    waitMs_ = 0;
}

}  // namespace orvell
