#include "console/console_idle.h"

namespace orvell {

void IdlePoll::RecentMinimum::Add(int64_t sample) {
    if (sample < 0) sample = 0;
    if (current < 0 || sample < current) current = sample;
    if (++count == Window) {
        previous = current;
        current = -1;
        count = 0;
    }
}

int64_t IdlePoll::RecentMinimum::Value() const {
    if (previous < 0) return current;
    if (current < 0) return previous;
    return current < previous ? current : previous;
}

int IdlePoll::Timeout(int64_t nowNs) {
    if (lastEnd_ >= 0) between_.Add(nowNs - lastEnd_);
    start_ = nowNs;
    int64_t between = between_.Value(), cost = pollCost_.Value();
    bool spinning = between >= 0 && cost >= 0 && between * SpinRatio < cost;
    return emptyRun_ >= RunBeforeWaiting && spinning ? WaitMs : 0;
}

void IdlePoll::Polled(int64_t nowNs, bool gotInput, int timeoutMs) {
    if (gotInput) {
        Reset();
        return;
    }
    if (emptyRun_ < UINT32_MAX) ++emptyRun_;
    if (timeoutMs == 0) pollCost_.Add(nowNs - start_);
    lastEnd_ = nowNs;
}

void IdlePoll::Reset() {
    emptyRun_ = 0;
    lastEnd_ = -1;
}

}  // namespace orvell
