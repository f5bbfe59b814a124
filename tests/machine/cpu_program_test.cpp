// Assembled 8080 programs: routines whose results are known, and an endless
// loop stopped from outside by a real signal.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/machine/cpu_fixture.h"
#include "tests/support/pty_session.h"

namespace orvell::test {
namespace {

class ProgramTest : public CpuTest {
protected:
    void LoadProgram(const std::string& name) {
        Load(0x0100, AsmProgram(name));
        Regs().PC = 0x0100;
        Regs().SP = 0xFDFE;
    }
};

uint16_t Crc16(const std::string& text) {
    uint16_t crc = 0xFFFF;
    for (unsigned char ch : text) {
        crc ^= uint16_t(ch << 8);
        for (int i = 0; i < 8; ++i) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST_F(ProgramTest, RoutinesComputeTheirResults) {
    LoadProgram("CPU_ROUTINES");
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped) << "did not finish: " << Describe(Regs());
    ASSERT_EQ(Regs().PC, 0x0103) << Describe(Regs());   // the final HLT

    EXPECT_EQ(PeekWord(0x2000), uint16_t(1234u * 5678u));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Peek(uint16_t(0x2002 + i)), 0x99) << "BCD sum byte " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Peek(uint16_t(0x2006 + i)), 0x00) << "BCD overflow byte " << i;
    EXPECT_EQ(Peek(0x200A), 1) << "BCD carry out";
    EXPECT_EQ(Peek(0x200B), 7) << "two calls through RST 1";
    EXPECT_EQ(PeekWord(0x200C), Crc16("123456789"));
    EXPECT_EQ(PeekWord(0x200C), 0x29B1);
    EXPECT_EQ(PeekWord(0x200E), 0x1234) << "XTHL";
    EXPECT_EQ(PeekWord(0x2010), 0x5678) << "XTHL";
    EXPECT_EQ(Peek(0x2012), 0xFF) << "sign of 80h";
    EXPECT_EQ(Peek(0x2013), 0x00) << "sign of 0";
    EXPECT_EQ(Peek(0x2014), 0x01) << "sign of 7Fh";

    std::vector<uint8_t> sorted = {0x5A, 0x03, 0xFF, 0x80, 0x7F, 0x00, 0x5A, 0x10,
                                   0xC3, 0x01, 0x99, 0x42, 0xFE, 0x20, 0x08, 0x7E};
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(Peek(uint16_t(0x2100 + i)), sorted[i]) << "sorted " << i;

    uint16_t x = 0, y = 1;
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(PeekWord(uint16_t(0x2200 + 2 * i)), x) << "fib " << i;
        uint16_t z = uint16_t(x + y);
        x = y;
        y = z;
    }
    EXPECT_EQ(Regs().SP, 0x8000) << "balanced stack";
}

// Signal plumbing for the break tests. The handlers run on the main thread
// in the middle of the interpreter.
std::atomic<int> gSignals{0};
uint16_t gPlantAt = 0;

void BreakSignal(int) {
    gSignals.fetch_add(1, std::memory_order_relaxed);
    RequestBreakStop();
}
void PlantSignal(int) {
    gSignals.fetch_add(1, std::memory_order_relaxed);
    TheMachine().memory[gPlantAt] = 0x76;
}

class SignalScope {
public:
    SignalScope(int sig, void (*handler)(int)) : sig_(sig) {
        struct sigaction sa = {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &old_);
        gSignals = 0;
    }
    ~SignalScope() { sigaction(sig_, &old_, nullptr); }
private:
    int sig_;
    struct sigaction old_ = {};
};

void ArmTimer(int milliseconds) {
    itimerval t = {};
    t.it_value.tv_sec = milliseconds / 1000;
    t.it_value.tv_usec = (milliseconds % 1000) * 1000;
    setitimer(ITIMER_REAL, &t, nullptr);
}

// The loop is INX H / INX D / JMP: at a stop HL and DE tell which
// instruction comes next.
void ExpectConsistentSpinStop(const CpuRegisters& r) {
    switch (r.PC) {
    case 0x0100: EXPECT_EQ(r.HL(), r.DE()) << Describe(r); break;
    case 0x0101: EXPECT_EQ(r.HL(), uint16_t(r.DE() + 1)) << Describe(r); break;
    case 0x0102: EXPECT_EQ(r.HL(), r.DE()) << Describe(r); break;
    default: ADD_FAILURE() << "stopped outside the loop: " << Describe(r);
    }
}

TEST_F(ProgramTest, TimerSignalStopsTheLoopAndItResumes) {
    SignalScope scope(SIGALRM, BreakSignal);
    LoadProgram("CPU_SPIN");
    for (int round = 0; round < 3; ++round) {
        ArmTimer(30);
        ASSERT_EQ(RunCpu(M()), CpuStop::BreakStop);
        // Each run went on until its own signal: the request of the last
        // round did not survive into this one.
        EXPECT_EQ(gSignals.load(), round + 1);
        EXPECT_FALSE(M().Test(RunFlag::Running));
        ExpectConsistentSpinStop(Regs());
        EXPECT_EQ(Regs().SP, 0xFDFE);
    }
}

TEST_F(ProgramTest, SignalFromAnotherThreadStopsTheLoop) {
    SignalScope scope(SIGUSR1, BreakSignal);
    LoadProgram("CPU_SPIN");
    pthread_t mainThread = pthread_self();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done.load()) {
            pthread_kill(mainThread, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    CpuStop stop = RunCpu(M());
    done = true;
    sender.join();
    sched_yield();   // the return to user space delivers any signal still pending
    ASSERT_EQ(stop, CpuStop::BreakStop);
    ExpectConsistentSpinStop(Regs());
    // Requests that arrived after the stop are void for the next run.
    Poke(Regs().PC, {0x76});
    CpuRegisters before = Regs();
    EXPECT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_TRUE(SameRegisters(Regs(), before)) << Describe(Regs());
}

TEST_F(ProgramTest, HltWrittenFromOutsideStopsTheLoopAtItsAddress) {
    SignalScope scope(SIGALRM, PlantSignal);
    LoadProgram("CPU_SPIN");
    gPlantAt = 0x0102;   // the JMP
    ArmTimer(30);
    ASSERT_EQ(RunCpu(M()), CpuStop::Stopped);
    EXPECT_EQ(gSignals.load(), 1);
    EXPECT_EQ(Regs().PC, 0x0102);
    EXPECT_EQ(Regs().HL(), Regs().DE());
}

}  // namespace
}  // namespace orvell::test
